// The address policy of the HTTP exchange. Addresses are read by libcurl's
// own parser, so the host checked here is the host the transfer connects to.
#include "platform/base/HttpTransport.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <memory>

namespace yp::base {
namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// An absent part and an empty one both come back as ""; libcurl's string is copied so that it can
// be freed here.
std::string Part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return "";
    std::string out = text;
    curl_free(text);
    return out;
}

// Unlike Part, this tells a part that is present but empty from one that is absent.
bool HasPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    const bool has = curl_url_get(url, part, &text, 0) == CURLUE_OK;
    curl_free(text);
    return has;
}

// Parsed as libcurl reads it; a bare "host/path" gets https.
Url Parse(const std::string& url) {
    if (url.empty() || url.find_first_of(" \t\r\n") != std::string::npos) return nullptr;
    const std::size_t authority = url.find("://");
    if (authority != std::string::npos && url.find('/', authority + 3) == authority + 3) return nullptr;  // no host
    Url u(curl_url());
    // Unknown schemes parse here too, so NormalizeServiceUrl has to do the scheme check itself.
    if (!u ||
        curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_DEFAULT_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return nullptr;
    return u;
}

}  // namespace

bool IsLoopbackHost(const std::string& host) {
    if (host.size() == 9 && strncasecmp(host.c_str(), "localhost", 9) == 0) return true;
    std::string literal = host;
    if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']')
        literal = literal.substr(1, literal.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, literal.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, literal.c_str(), &v6) == 1) return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
    return false;
}

// Works on the text alone: case is kept, and a bare "host/path" gives "".
std::string UrlScheme(const std::string& url) {
    const std::size_t p = url.find("://");
    return p == std::string::npos ? "" : url.substr(0, p);
}

std::string UrlHost(const std::string& url) {
    Url u = Parse(url);
    return u ? Part(u.get(), CURLUPART_HOST) : "";
}

bool NormalizeServiceUrl(const std::string& url, std::string& normalized) {
    Url u = Parse(url);
    if (!u) return false;
    std::string scheme = Part(u.get(), CURLUPART_SCHEME);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return false;
    if (Part(u.get(), CURLUPART_HOST).empty() || HasPart(u.get(), CURLUPART_USER) ||
        HasPart(u.get(), CURLUPART_PASSWORD))
        return false;
    if (scheme == "http" && !IsLoopbackHost(Part(u.get(), CURLUPART_HOST))) {
        if (curl_url_set(u.get(), CURLUPART_SCHEME, "https", 0) != CURLUE_OK) return false;
    }
    std::string out = Part(u.get(), CURLUPART_URL);
    if (out.empty()) return false;
    // Written on success only; after a false return the caller's string is unchanged.
    normalized = out;
    return true;
}

}  // namespace yp::base
