/*
 * Runs a single blocking HTTP request through libcurl and prepares texts for the log.
 * PerformHttpExchange normalizes the address, sets up a fresh curl handle and passes a Transfer
 * record to OnHeader and OnBody, which fill the reply or feed the caller's sink. HeadersReady asks
 * onHeaders once, either at the first body bytes or after the transfer when the body was empty.
 * RedactForLog stands apart from this: it sends a copy of the text through four in-place cutters
 * in turn.
 */
#include "online/HttpTransport.h"

#include "core/InstallSettings.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <mutex>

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
    // An IPv6 literal contains colons, so it is cut at its bracket, not at the first colon.
    // Without a closing bracket, npos + 1 wraps to 0 and the host is empty.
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
    // User information before the host (user@host) is refused; an @ further on, in the path or
    // query, is allowed.
    if (rest.substr(0, rest.find_first_of("/?#")).find('@') != std::string::npos) return false;
    if (scheme != "http" || !IsLoopbackHost(host)) scheme = "https";
    normalized = scheme + "://" + rest;
    return true;
}

namespace {

// State the curl callbacks of one exchange share. It owns nothing and lives on the stack of
// PerformHttpExchange, so it is valid only during that call.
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
    // The size is tested before appending, so the text can pass 65536 by one header line. Later
    // lines are dropped but still count as consumed, since another return value would end the
    // transfer.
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
    // Returning a count other than n makes curl_easy_perform fail with CURLE_WRITE_ERROR; the
    // refusals below rely on that.
    if (!HeadersReady(t)) return 0;
    if (t->request->sink) {
        if (!t->request->sink(data, n)) {
            t->aborted = true;
            return 0;
        }
        return n;
    }
    // Tested before appending, so a body of exactly maxBodyBytes fits and one byte more sets
    // tooLarge. Bodies passed to a sink do not reach this limit.
    if (t->reply->body.size() + n > t->request->limits.maxBodyBytes) {
        t->reply->tooLarge = true;
        return 0;
    }
    // An exception must not travel through libcurl's C frames, so running out of memory here ends
    // the transfer as a write error.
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
    // An empty Expect header stops libcurl from sending "Expect: 100-continue" and waiting for an
    // answer before larger POST bodies.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect comes back as its 3xx status, which Ok() does not accept; the new address is not
    // contacted here.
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
        // libcurl keeps this pointer without copying, so request.body must stay unchanged until
        // the transfer ends; the explicit size lets it contain zero bytes.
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
    // onHeaders can refuse an empty reply only after curl has reported success, so the result is
    // turned into a write error by hand.
    if (rc == CURLE_OK && t.aborted) rc = CURLE_WRITE_ERROR;
    if (reply.status == 0) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.curlCode = rc;
    reply.error = curl_easy_strerror(rc);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK;
}

namespace {

bool IsLocalChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool IsDomainChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }

// "name": "value" -> "name": "***" for every listed member name.
void CutJsonMembers(std::string& text) {
    static const char* names[] = {"\"password\"",      "\"token\"",           "\"AccessKeySecret\"",
                                  "\"SecurityToken\"", "\"accessKeySecret\"", "\"securityToken\""};
    for (const char* name : names) {
        const std::size_t nameLength = std::strlen(name);
        for (std::size_t pos = text.find(name); pos != std::string::npos; pos = text.find(name, pos + 1)) {
            std::size_t i = pos + nameLength;
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            if (i >= text.size() || text[i] != ':') continue;
            ++i;
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            if (i >= text.size() || text[i] != '"') continue;
            // Backslash pairs are skipped whole, so in "ab\"cd" the inner quote does not end the
            // value. A backslash as the last character pushes end one past the text, which is why
            // it is clamped afterwards.
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            if (end > text.size()) end = text.size();
            text.replace(i + 1, end - i - 1, "***");
        }
    }
}

// password=... and token=... form or query fields.
void CutFormFields(std::string& text) {
    static const char* names[] = {"password=", "token="};
    for (const char* name : names) {
        const std::size_t nameLength = std::strlen(name);
        for (std::size_t pos = text.find(name); pos != std::string::npos; pos = text.find(name, pos + 1)) {
            // The name counts only at the start of the text or after & or ?, so mytoken= is left
            // alone while &token= is cut.
            if (pos != 0 && text[pos - 1] != '&' && text[pos - 1] != '?') continue;
            const std::size_t from = pos + nameLength;
            std::size_t end = text.find_first_of("& \r\n\"", from);
            if (end == std::string::npos) end = text.size();
            text.replace(from, end - from, "***");
        }
    }
}

void CutTokenHeader(std::string& text) {
    for (std::size_t pos = text.find("T-ID:"); pos != std::string::npos; pos = text.find("T-ID:", pos + 1)) {
        std::size_t from = pos + 5;
        while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) ++from;
        std::size_t end = text.find_first_of("\r\n", from);
        if (end == std::string::npos) end = text.size();
        text.replace(from, end - from, "***");
    }
}

void MaskEmails(std::string& text) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        std::size_t begin = at;
        while (begin > 0 && IsLocalChar(text[begin - 1])) --begin;
        std::size_t end = at + 1;
        while (end < text.size() && IsDomainChar(text[end])) ++end;
        while (end > at + 1 && (text[end - 1] == '.' || text[end - 1] == '-')) --end;
        const std::string domain = text.substr(at + 1, end - at - 1);
        const std::size_t dot = domain.find('.');
        if (begin == at || dot == std::string::npos || dot == 0) continue;
        const std::string masked = std::string(1, text[begin]) + "***@***";
        text.replace(begin, end - begin, masked);
        // The text may have become shorter, so the search resumes right after the mask; going on
        // from the old position could jump over an address that follows closely.
        at = begin + masked.size() - 1;
    }
}

}  // namespace

std::string RedactForLog(const std::string& text) {
    // Past 65536 bytes only the size is given, so a 70000-byte text becomes "(70000 bytes)".
    if (text.size() > 65536) return "(" + std::to_string(text.size()) + " bytes)";
    std::string out = text;
    CutJsonMembers(out);
    CutFormFields(out);
    CutTokenHeader(out);
    MaskEmails(out);
    return out;
}
