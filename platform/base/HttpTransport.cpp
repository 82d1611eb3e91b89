/*
 * Runs one blocking HTTP request through a fresh libcurl handle and fills the caller's reply. The
 * address is normalized first, then the options and the body are set, and libcurl calls back into
 * the static functions while the transfer runs. Those callbacks share one Transfer, which ties the
 * request, the reply and the count of body bytes together. The size cap and the caller's onHeaders
 * are applied once, before any body byte is passed on. A callback stops the transfer through its
 * return value and leaves the reason in the reply's flags.
 */
#include "platform/base/HttpTransport.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

namespace yp::base {
namespace {

constexpr std::size_t kHeaderTextCap = 64 * 1024;

struct Transfer {
    const HttpExchange* request;
    HttpReply* reply;
    CURL* curl;
    std::size_t maxBody;
    // Never exceeds maxBody; OnBody relies on this for its subtraction.
    std::size_t received = 0;
    bool headersSeen = false;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // A line that would pass the cap is dropped whole, but n is still returned, since any other
    // count would make libcurl fail the transfer.
    if (t->reply->headerText.size() + n <= kHeaderTextCap) t->reply->headerText.append(data, n);
    return n;
}

bool Abort(Transfer* t) {
    t->reply->aborted = true;
    return false;
}

// Runs its checks once, from the first OnBody call or, for a reply without a body, after
// curl_easy_perform. False means the transfer has to end.
bool HeadersReady(Transfer* t) {
    if (t->headersSeen) return true;
    t->headersSeen = true;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->reply->status);
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // An unknown length is -1; without the test for > 0 the cast would turn it into a huge number
    // and refuse the reply.
    if (length > 0 && static_cast<unsigned long long>(length) > t->maxBody) {
        t->reply->tooLarge = true;
        return false;
    }
    if (t->request->onHeaders && !t->request->onHeaders(t->reply->status, static_cast<long long>(length)))
        return Abort(t);
    return true;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!HeadersReady(t)) return 0;
    // Written as a subtraction so that the sum cannot overflow. With a cap of 10000 and 8000
    // received, 2000 are left, and a piece of 3000 is refused whole.
    if (n > t->maxBody - t->received) {
        t->reply->tooLarge = true;
        return 0;
    }
    t->received += n;
    // Returning 0 for a piece that is not empty makes libcurl end with CURLE_WRITE_ERROR.
    if (t->request->sink) return t->request->sink(data, n) ? n : (Abort(t), 0);
    // No exception may pass through libcurl's C frames. Running out of memory ends the transfer
    // with neither tooLarge nor aborted set.
    try {
        t->reply->body.append(data, n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // A result other than 0 ends the transfer with CURLE_ABORTED_BY_CALLBACK.
    if (t->request->keepGoing && !t->request->keepGoing()) return Abort(t), 1;
    return 0;
}

size_t ReadFromFile(char* buffer, size_t size, size_t count, void* user) {
    auto* file = static_cast<std::FILE*>(user);
    const size_t n = std::fread(buffer, size, count, file);
    // A short count alone could mean the end of the file, so a read error is reported apart from
    // it.
    return std::ferror(file) ? CURL_READFUNC_ABORT : n;
}

long OrDefault(long value, long fallback) { return value > 0 ? value : fallback; }

// Owns all that one exchange allocates, so every early return releases it. It must not be copied,
// or both copies would free the same handles.
struct Easy {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    curl_mime* form = nullptr;
    std::FILE* upload = nullptr;
    ~Easy() {
        if (upload) std::fclose(upload);
        curl_mime_free(form);
        curl_slist_free_all(headers);
        if (curl) curl_easy_cleanup(curl);
    }
};

// Sets the method and its body. Whatever it opens or creates is stored in easy at once, so a
// failure halfway leaks nothing.
CURLcode SetBody(const HttpExchange& request, Easy& easy) {
    CURL* curl = easy.curl;
    switch (request.method) {
        case HttpMethod::kGet:
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            return CURLE_OK;
        case HttpMethod::kPost:
            if (request.form.empty()) {
                curl_easy_setopt(curl, CURLOPT_POST, 1L);
                // libcurl keeps this pointer without copying the bytes, so the request must stay
                // unchanged until the transfer ends. The explicit size lets the body hold NUL
                // bytes.
                curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
                return CURLE_OK;
            }
            easy.form = curl_mime_init(curl);
            if (!easy.form) return CURLE_OUT_OF_MEMORY;
            for (const HttpFormField& field : request.form) {
                curl_mimepart* part = curl_mime_addpart(easy.form);
                if (!part) return CURLE_OUT_OF_MEMORY;
                curl_mime_name(part, field.name.c_str());
                // A field with a filePath ignores its value. An unreadable file fails here, before
                // anything is sent.
                const CURLcode rc = field.filePath.empty()
                                        ? curl_mime_data(part, field.value.data(), field.value.size())
                                        : curl_mime_filedata(part, field.filePath.c_str());
                if (rc != CURLE_OK) return rc;
            }
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, easy.form);
            return CURLE_OK;
        case HttpMethod::kPut: {
            // The "e" opens the file close-on-exec, so a child process does not inherit it.
            easy.upload = std::fopen(request.uploadFile.c_str(), "rbe");
            if (!easy.upload) return CURLE_READ_ERROR;
            if (std::fseek(easy.upload, 0, SEEK_END) != 0) return CURLE_READ_ERROR;
            // The position at the end is the size to announce; the seek back to the start is
            // needed because ReadFromFile reads from the current position.
            const long size = std::ftell(easy.upload);
            if (size < 0 || std::fseek(easy.upload, 0, SEEK_SET) != 0) return CURLE_READ_ERROR;
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadFromFile);
            curl_easy_setopt(curl, CURLOPT_READDATA, easy.upload);
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
            return CURLE_OK;
        }
    }
    return CURLE_BAD_FUNCTION_ARGUMENT;
}

// For failures before the transfer starts; returns false so that callers can return its result
// directly.
bool Fail(HttpReply& reply, CURLcode code) {
    reply.curlCode = code;
    reply.error = curl_easy_strerror(code);
    return false;
}

}  // namespace

bool HttpGlobalInit() {
    static std::once_flag once;
    static bool ok = false;
    // The result is kept, so a failed set-up is not tried again and each later call returns false
    // too.
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; });
    return ok;
}

std::string HttpReply::Header(const std::string& name) const {
    std::string value;
    std::size_t pos = 0;
    while (pos < headerText.size()) {
        std::size_t end = headerText.find('\n', pos);
        if (end == std::string::npos) end = headerText.size();
        const std::string line = headerText.substr(pos, end - pos);
        pos = end + 1;
        // The length test comes first, so the index is in range; the colon test keeps a name from
        // matching a longer one that starts with it.
        if (line.size() <= name.size() || line[name.size()] != ':' ||
            strncasecmp(line.c_str(), name.c_str(), name.size()) != 0)
            continue;
        const std::size_t b = line.find_first_not_of(" \t", name.size() + 1);
        const std::size_t e = line.find_last_not_of(" \t\r");
        // For "X-A:  v \r" b and e are both 6, which gives "v". For "X-A:\r" b is 4 and e is 3,
        // which gives "".
        value = b == std::string::npos || e < b ? "" : line.substr(b, e - b + 1);
    }
    return value;
}

bool PerformHttpExchange(const HttpExchange& request, HttpReply& reply) {
    // A reply may be reused; without this, header text and body would be appended to those of the
    // last exchange.
    reply = HttpReply{};
    std::string url;
    if (!NormalizeServiceUrl(request.url, url)) return Fail(reply, CURLE_URL_MALFORMAT);
    if (!HttpGlobalInit()) return Fail(reply, CURLE_FAILED_INIT);
    Easy easy;
    if (!easy.curl) return Fail(reply, CURLE_FAILED_INIT);
    CURL* curl = easy.curl;
    const HttpLimits& limits = request.limits;
    const HttpLimits defaults;
    Transfer t{&request, &reply, curl, limits.maxBodyBytes > 0 ? limits.maxBodyBytes : defaults.maxBodyBytes};

    for (const std::string& line : request.headers) {
        // On failure the old list stays valid and in easy.headers, so it is still freed.
        curl_slist* grown = curl_slist_append(easy.headers, line.c_str());
        if (!grown) return Fail(reply, CURLE_OUT_OF_MEMORY);
        easy.headers = grown;
    }
    // A name with nothing after the colon removes libcurl's own header, so an upload does not wait
    // for a "100 Continue". A failed append is tolerated.
    if (curl_slist* grown = curl_slist_append(easy.headers, "Expect:")) easy.headers = grown;

    // One protocol: https, or http for a loopback address.
    const char* protocol = UrlScheme(url) == "http" ? "http" : "https";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocol);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocol);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for time-outs, which is needed in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate matches the host name.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca = HttpCaBundle();
    if (!ca.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, OrDefault(limits.connectTimeoutMs, defaults.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, OrDefault(limits.totalTimeoutMs, defaults.totalTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT,
                     OrDefault(limits.lowSpeedBytesPerSecond, defaults.lowSpeedBytesPerSecond));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, OrDefault(limits.lowSpeedSeconds, defaults.lowSpeedSeconds));
    if (const CURLcode rc = SetBody(request, easy); rc != CURLE_OK) return Fail(reply, rc);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.headers);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // A streamed body (a download to a file) in fewer, larger pieces.
    if (request.sink) curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);
    if (request.keepGoing) {
        // Progress calls are off by default; without this OnProgress would never run.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    }

    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

    CURLcode rc = curl_easy_perform(curl);
    // The checks still have to run then, so onHeaders can refuse such a reply too, with the same
    // code as a refusal in OnBody.
    if (rc == CURLE_OK && !HeadersReady(&t)) rc = CURLE_WRITE_ERROR;  // an empty body calls no write callback
    // HeadersReady may not have run, for example when the connection broke after the headers; the
    // status is then fetched here.
    if (reply.status == 0) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.curlCode = rc;
    reply.error = rc != CURLE_OK && errorText[0] ? errorText : curl_easy_strerror(rc);
    return rc == CURLE_OK;
}

}  // namespace yp::base
