#pragma once
// The one HTTP exchange of the suite (libcurl). Every transfer goes through
// the same address policy: https with the server's certificate and host name
// checked, plain http only to a loopback address (a literal 127.0.0.0/8 or
// ::1 address, or "localhost"), no other protocol, no redirects. Every
// transfer has a connect, a total and a low-speed time-out and a cap on the
// reply body; a limit of 0 or less takes the default.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace yp::base {

struct HttpLimits {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    long lowSpeedBytesPerSecond = 1;       // slower than this...
    long lowSpeedSeconds = 30;             // ...for this long ends the transfer
    std::size_t maxBodyBytes = 16u << 20;  // the reply body, in memory or through the sink
};

// Total time of a transfer of big files (downloads and uploads), which the
// low-speed limit ends sooner when it stalls.
inline constexpr long kLongTransferMs = 2L * 60 * 60 * 1000;

// A literal 127.0.0.0/8 or ::1 address (bracketed or not), or "localhost".
bool IsLoopbackHost(const std::string& host);
// The address as the transfer will use it: https, or http to a loopback
// host; http to any other host becomes https, and a bare "host/path" gets
// https. False for other schemes, an address without a host, with user
// information or with white space.
bool NormalizeServiceUrl(const std::string& url, std::string& normalized);
// The host of an address ("" when none), without port; an IPv6 address keeps
// its brackets.
std::string UrlHost(const std::string& url);
std::string UrlScheme(const std::string& url);

// The CA file for the server check ("" the system's store), for every
// transfer of this process.
void SetHttpCaBundle(const std::string& path);
std::string HttpCaBundle();

enum class HttpMethod { kGet, kPost, kPut };

// One field of a multipart form: a value, or a file streamed from disk.
struct HttpFormField {
    std::string name;
    std::string value;
    std::string filePath;  // set: the field is this file
};

struct HttpExchange {
    std::string url;
    HttpMethod method = HttpMethod::kGet;
    std::string body;                  // kPost without form fields
    std::vector<HttpFormField> form;   // kPost: a multipart form instead of body
    std::string uploadFile;            // kPut: the file sent as the body
    std::vector<std::string> headers;  // "Name: value" lines
    HttpLimits limits;
    // Receives the reply body instead of HttpReply::body; false aborts.
    std::function<bool(const char* data, std::size_t size)> sink;
    // Called once the status and headers are known, before the first byte of
    // the body; false aborts.
    std::function<bool(long status, long long contentLength)> onHeaders;
    // Asked while the transfer runs (also while it waits); false aborts.
    std::function<bool()> keepGoing;
};

struct HttpReply {
    int curlCode = 0;  // 0: a whole reply arrived
    long status = 0;   // HTTP status (0 when none)
    std::string body;  // when no sink was given
    std::string headerText;
    std::string error;      // the transfer's error text (libcurl's detail, or its text of curlCode)
    bool tooLarge = false;  // the body passed maxBodyBytes (announced or sent)
    bool aborted = false;   // a callback of the request ended it
    bool Ok() const { return curlCode == 0 && (status == 200 || status == 201); }
    // The value of the last header of that name (case-insensitive), "" when absent.
    std::string Header(const std::string& name) const;
};

// Runs the exchange; false when the address was refused or no whole reply came.
bool PerformHttpExchange(const HttpExchange& request, HttpReply& reply);

// libcurl's global set-up, done once (every exchange does it itself).
bool HttpGlobalInit();

}  // namespace yp::base
