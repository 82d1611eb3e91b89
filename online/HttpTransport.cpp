#include "online/HttpTransport.h"

#include "core/InstallSettings.h"

#include <curl/curl.h>

#include <mutex>
#include <regex>

std::string HttpCaBundle() { return InstallSetting("CaBundle", ""); }

bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1" || host == "[::1]") return true;
    if (host.rfind("127.", 0) != 0) return false;
    for (char c : host)
        if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string UrlScheme(const std::string& url) {
    std::size_t p = url.find("://");
    return p == std::string::npos ? "" : url.substr(0, p);
}

std::string UrlHost(const std::string& url) {
    std::size_t p = url.find("://");
    std::string rest = p == std::string::npos ? url : url.substr(p + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    std::size_t at = rest.rfind('@');
    if (at != std::string::npos) rest = rest.substr(at + 1);
    if (!rest.empty() && rest[0] == '[') return rest.substr(0, rest.find(']') + 1);
    return rest.substr(0, rest.find(':'));
}

bool NormalizeServiceUrl(const std::string& url, std::string& normalized) {
    std::string scheme = UrlScheme(url);
    std::string rest = scheme.empty() ? url : url.substr(scheme.size() + 3);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!scheme.empty() && scheme != "http" && scheme != "https") return false;
    const std::string host = UrlHost(rest);
    if (host.empty() || rest.find_first_of(" \r\n\t") != std::string::npos) return false;
    if (rest.substr(0, rest.find_first_of("/?#")).find('@') != std::string::npos) return false;
    if (scheme != "http" || !IsLoopbackHost(host)) scheme = "https";
    normalized = scheme + "://" + rest;
    return true;
}

namespace {

struct Transfer {
    const HttpExchange* request;
    HttpReply* reply;
    CURL* curl;
    bool headersSeen = false;
    bool aborted = false;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->reply->headerText.size() < 65536) t->reply->headerText.append(data, n);
    return n;
}

bool HeadersReady(Transfer* t) {
    if (t->headersSeen) return true;
    t->headersSeen = true;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->reply->status);
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (t->request->onHeaders && !t->request->onHeaders(t->reply->status, static_cast<long long>(length))) {
        t->aborted = true;
        return false;
    }
    return true;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!HeadersReady(t)) return 0;
    if (t->request->sink) {
        if (!t->request->sink(data, n)) {
            t->aborted = true;
            return 0;
        }
        return n;
    }
    if (t->reply->body.size() + n > t->request->limits.maxBodyBytes) {
        t->reply->tooLarge = true;
        return 0;
    }
    try {
        t->reply->body.append(data, n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return n;
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

}  // namespace

bool PerformHttpExchange(const HttpExchange& request, HttpReply& reply) {
    reply = HttpReply{};
    std::string url;
    if (!NormalizeServiceUrl(request.url, url)) {
        reply.curlCode = CURLE_URL_MALFORMAT;
        reply.error = curl_easy_strerror(CURLE_URL_MALFORMAT);
        return false;
    }
    GlobalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        reply.curlCode = CURLE_FAILED_INIT;
        reply.error = curl_easy_strerror(CURLE_FAILED_INIT);
        return false;
    }
    Transfer t{&request, &reply, curl};
    curl_slist* headers = nullptr;
    for (const std::string& line : request.headers) headers = curl_slist_append(headers, line.c_str());
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca = HttpCaBundle();
    if (!ca.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.limits.connectTimeoutMs);
    if (request.limits.totalTimeoutMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.limits.totalTimeoutMs);
    if (request.limits.lowSpeedSeconds > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, request.limits.lowSpeedBytesPerSecond);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.limits.lowSpeedSeconds);
    }
    if (request.post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) HeadersReady(&t);  // an empty body calls no write callback
    if (rc == CURLE_OK && t.aborted) rc = CURLE_WRITE_ERROR;
    if (reply.status == 0) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.curlCode = rc;
    reply.error = curl_easy_strerror(rc);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK;
}

std::string RedactForLog(const std::string& text) {
    static const std::regex jsonSecret(
        R"re(("(?:password|token|AccessKeySecret|SecurityToken|accessKeySecret|securityToken)"\s*:\s*)"(?:[^"\\]|\\.)*")re");
    static const std::regex formSecret(R"re((^|[&?])(password|token)=[^&]*)re");
    static const std::regex headerSecret(R"re((T-ID:\s*)[^\r\n]*)re");
    static const std::regex email(R"re(([A-Za-z0-9._%+-])[A-Za-z0-9._%+-]*@([A-Za-z0-9-]+\.)+[A-Za-z]{2,})re");
    if (text.size() > 65536) return "(" + std::to_string(text.size()) + " bytes)";
    std::string out = std::regex_replace(text, jsonSecret, "$1\"***\"");
    out = std::regex_replace(out, formSecret, "$1$2=***");
    out = std::regex_replace(out, headerSecret, "$1***");
    out = std::regex_replace(out, email, "$1***@***");
    return out;
}
