#pragma once
// A small HTTP/1.1 server for tests: listens on 127.0.0.1 only, serves one
// connection at a time on its own thread (in the order their requests
// start; an idle one holds up none of the others), answers every request
// through a handler and closes the connection after each answer.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace yp::testing {

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;
    std::string query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The value of a header (case-insensitive name), "" when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

struct HttpResponse {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool sendContentLength = true;  // false: the body ends with the connection
    long declaredLength = -1;       // a Content-Length other than the body's
    std::size_t chunkSize = 0;      // send the body in pieces of this size...
    int chunkDelayMs = 0;           // ...with this pause between them
    int delayMs = 0;                // wait before answering
};

class TestHttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // port 0: one the system picks; another: that port (a page that could
    // not be reached comes up there).
    explicit TestHttpServer(Handler handler, int port = 0);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int Port() const { return m_port; }
    std::string BaseUrl() const;  // "http://127.0.0.1:PORT"
    std::vector<HttpRequest> Requests() const;
    std::size_t RequestCount() const;
    void Stop();

private:
    void Run();
    void Serve(int fd);
    bool Pause(int ms);

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<HttpRequest> m_requests;
    std::thread m_thread;
};

// A loopback port nobody listens on (connections are refused): bound, not
// listening, so no other program takes it until Release(), after which a
// TestHttpServer may listen on it. Port() is 0 when none could be had.
class ClosedLoopbackPort {
public:
    ClosedLoopbackPort();
    ~ClosedLoopbackPort();
    ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
    ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;
    int Port() const { return m_port; }
    void Release();

private:
    int m_fd = -1;
    int m_port = 0;
};

// Percent-decoding of a form or query value ("+" is a space).
std::string FormDecode(const std::string& text);
// The fields of an "a=1&b=2" text, decoded.
std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& text);
std::string FormValue(const std::string& form, const std::string& key);

}  // namespace yp::testing
