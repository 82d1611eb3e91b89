/*
 * Answers HTTP requests on a loopback socket from one background thread and keeps a copy of each
 * request for the test to inspect. Run accepts connections and polls them until bytes arrive,
 * Serve then parses one request, records it, calls the handler and sends the reply. The test's
 * thread and the server thread share the recorded requests under one mutex, and a stop flag with a
 * condition variable cuts pauses short. The form helpers at the end work on plain text and need no
 * server.
 */
#include "testing/TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace yp::testing {

std::string HttpRequest::Header(const std::string& name) const {
    // Headers keep the order they were sent in, so a repeated name yields its first value.
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return "";
}

bool HttpRequest::HasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return strcasecmp(h.first.c_str(), name.c_str()) == 0; });
}

TestHttpServer::TestHttpServer(Handler handler, int port) : m_handler(std::move(handler)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) throw std::runtime_error("socket");
    const int reuse = 1;
    // A port named by the caller may still have old connections in TIME_WAIT, which would make
    // bind fail without this option.
    if (port) ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(m_listen, 16) != 0)
        throw std::runtime_error("bind");
    // With port 0 the kernel has chosen the port during bind, so the real number has to be read
    // back from the socket.
    socklen_t len = sizeof(addr);
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // Started last, because Run uses the listening socket as soon as the thread exists.
    m_thread = std::thread([this] { Run(); });
}

TestHttpServer::~TestHttpServer() { Stop(); }

// The thread is joined before the socket is closed, so Run never polls a closed descriptor. A
// second call, such as the destructor's after an explicit Stop, finds nothing to join or close.
void TestHttpServer::Stop() {
    m_stop = true;
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    if (m_listen >= 0) ::close(m_listen);
    m_listen = -1;
}

ClosedLoopbackPort::ClosedLoopbackPort() {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        m_port = ntohs(addr.sin_port);
    else
        Release();
}

ClosedLoopbackPort::~ClosedLoopbackPort() { Release(); }

// The port number is kept after the socket closes, so Port() can still be passed to a
// TestHttpServer afterwards.
void ClosedLoopbackPort::Release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

std::string TestHttpServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::vector<HttpRequest> TestHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

std::size_t TestHttpServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests.size();
}

// Returns true when the whole time passed and false when the server is stopping. The wait gives up
// the mutex, so Requests() is not held up by a pause.
bool TestHttpServer::Pause(int ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

void TestHttpServer::Run() {
    // Accepted connections wait until their request starts, then are served
    // one at a time: one that sends nothing (a browser's preconnect) holds
    // up none of the others and is closed after 5 s.
    struct Waiting {
        int fd;
        std::chrono::steady_clock::time_point since;
    };
    std::vector<Waiting> waiting;
    std::vector<pollfd> polled;
    while (!m_stop) {
        // Slot 0 is the listening socket, so the connection at waiting[i] is found at polled[i +
        // 1].
        polled.assign(1, pollfd{m_listen, POLLIN, 0});
        for (const Waiting& w : waiting) polled.push_back(pollfd{w.fd, POLLIN, 0});
        // The 50 ms timeout bounds how long an idle server takes to notice the stop flag or an
        // expired connection.
        if (::poll(polled.data(), polled.size(), 50) < 0) continue;
        const auto now = std::chrono::steady_clock::now();
        std::vector<Waiting> still;
        for (std::size_t i = 0; i < waiting.size() && !m_stop; ++i) {
            // Hang-ups and errors count as ready too; Serve then gets nothing from recv and
            // returns, and the connection is closed.
            const bool ready = polled[i + 1].revents != 0;
            if (!ready && now - waiting[i].since < std::chrono::seconds(5)) {
                still.push_back(waiting[i]);
                continue;
            }
            if (ready) Serve(waiting[i].fd);
            ::close(waiting[i].fd);
        }
        waiting.swap(still);
        if (!(polled[0].revents & POLLIN)) continue;
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Limits each single recv or send to 5 s, so a client that falls silent halfway through
        // does not block the only serving thread for good.
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
        waiting.push_back(Waiting{fd, now});
    }
    for (const Waiting& w : waiting) ::close(w.fd);
}

namespace {

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns writing to a closed
// connection into an error return instead of a SIGPIPE that would end the test process.
bool SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    std::size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

}  // namespace

void TestHttpServer::Serve(int fd) {
    std::string data;
    char buf[8192];
    std::size_t headEnd;
    // The head may arrive in several pieces, and the last piece may already hold the start of the
    // body, which goes into rest below.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        // The size is checked before appending, so a head without an end is given up once more
        // than 1 MiB has been collected.
        if (n <= 0 || data.size() > (1u << 20)) return;
        data.append(buf, static_cast<std::size_t>(n));
    }
    HttpRequest req;
    std::string head = data.substr(0, headEnd);
    std::string rest = data.substr(headEnd + 4);
    std::size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    // The target lies between the first and last space: "GET /a?x=1 HTTP/1.1" has them at 3 and
    // 10, giving the 6 characters "/a?x=1", then path "/a" and query "x=1". A line without two
    // spaces gets no answer.
    std::size_t sp1 = requestLine.find(' ');
    std::size_t sp2 = requestLine.rfind(' ');
    if (sp1 == std::string::npos || sp2 <= sp1) return;
    req.method = requestLine.substr(0, sp1);
    req.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t q = req.target.find('?');
    req.path = req.target.substr(0, q);
    if (q != std::string::npos) req.query = req.target.substr(q + 1);
    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        std::size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        std::string line = head.substr(pos, e - pos);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos) req.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
        pos = e + 2;
    }
    // A client that sent this header may hold its body back until it sees the interim reply, so it
    // must go out before the body is read.
    if (strcasecmp(req.Header("Expect").c_str(), "100-continue") == 0 && !SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
        return;
    if (strcasecmp(req.Header("Transfer-Encoding").c_str(), "chunked") == 0) {
        for (;;) {
            std::size_t e;
            while ((e = rest.find("\r\n")) == std::string::npos) {
                ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
                if (n <= 0) return;
                rest.append(buf, static_cast<std::size_t>(n));
            }
            std::size_t size = std::stoul(rest.substr(0, e), nullptr, 16);
            // A chunk is its hex size, a line end, the data and another line end: "5", then
            // "hello", needs 1 + 2 + 5 + 2 = 10 bytes. Exactly those are erased, so bytes of the
            // next chunk that came along stay in rest. Size 0 ends the body.
            while (rest.size() < e + 2 + size + 2) {
                ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
                if (n <= 0) return;
                rest.append(buf, static_cast<std::size_t>(n));
            }
            req.body += rest.substr(e + 2, size);
            rest.erase(0, e + 2 + size + 2);
            if (size == 0) break;
        }
    } else {
        std::size_t length = req.HasHeader("Content-Length") ? std::stoul(req.Header("Content-Length")) : 0;
        while (rest.size() < length) {
            ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
            if (n <= 0) return;
            rest.append(buf, static_cast<std::size_t>(n));
        }
        req.body = rest.substr(0, length);
    }
    {
        // Recorded before the handler runs, so a count taken there includes the current request.
        // The lock ends with this block, because a handler calling Requests() would otherwise
        // deadlock.
        std::lock_guard<std::mutex> lock(m_lock);
        m_requests.push_back(req);
    }
    HttpResponse res = m_handler(req);
    if (res.delayMs > 0 && !Pause(res.delayMs)) return;
    std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + res.reason + "\r\n";
    for (const auto& [key, value] : res.headers) out += key + ": " + value + "\r\n";
    if (res.sendContentLength)
        out +=
            "Content-Length: " +
            std::to_string(res.declaredLength >= 0 ? static_cast<std::size_t>(res.declaredLength) : res.body.size()) +
            "\r\n";
    out += "Connection: close\r\n\r\n";
    // Cleared only after the head was built, so a HEAD reply still announces the length of the
    // body it leaves out.
    if (req.method == "HEAD") res.body.clear();
    if (!SendAll(fd, out)) return;
    if (res.chunkSize == 0) {
        SendAll(fd, res.body);
        return;
    }
    // These are plain pieces of the body, not chunked transfer encoding: 10 bytes with chunkSize 4
    // go out as 4, 4 and 2, with the pause before the second and third.
    for (std::size_t off = 0; off < res.body.size(); off += res.chunkSize) {
        if (off > 0 && res.chunkDelayMs > 0 && !Pause(res.chunkDelayMs)) return;
        if (!SendAll(fd, res.body.substr(off, res.chunkSize))) return;
    }
}

std::string FormDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() + 0 && isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // For "%41" the two digits give 0x41, "A", and the index skips them. An incomplete
            // escape such as "%4" at the end is copied unchanged.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t pos = 0;
    // The <= lets a trailing "&" produce one last empty field: in "a=1&" pos becomes 4, the text's
    // length. Empty text gives no fields.
    while (pos <= text.size() && !text.empty()) {
        std::size_t amp = text.find('&', pos);
        std::string item = text.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        std::size_t eq = item.find('=');
        // Split first and decoded afterwards, so an encoded "&" or "=" stays part of its value.
        fields.emplace_back(FormDecode(item.substr(0, eq)),
                            eq == std::string::npos ? "" : FormDecode(item.substr(eq + 1)));
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return fields;
}

std::string FormValue(const std::string& form, const std::string& key) {
    for (const auto& [k, v] : ParseForm(form))
        if (k == key) return v;
    return "";
}

}  // namespace yp::testing
