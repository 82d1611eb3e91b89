#pragma once
// The one libcurl exchange behind every client of the online services:
// address check (https everywhere, plain http only to loopback hosts),
// certificate and host-name checks on, connect and total time-outs, a cap
// on the reply body, success judged by the numeric status.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct HttpLimits {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;           // 0: none (downloads bound by the speed limit)
    long lowSpeedBytesPerSecond = 1;       // below this...
    long lowSpeedSeconds = 30;             // ...for this long ends the transfer
    std::size_t maxBodyBytes = 16u << 20;  // reply bodies kept in memory
};

// The CA bundle for the server check ([Install] CaBundle; "" the system's).
std::string HttpCaBundle();

// An https address, or http to 127.0.0.0/8, ::1 or localhost. A bare
// "host/path" becomes https; http to any other host is upgraded to https.
// false for other schemes or an address without a host.
bool NormalizeServiceUrl(const std::string& url, std::string& normalized);
bool IsLoopbackHost(const std::string& host);
// The host of an address ("" when none), without port.
std::string UrlHost(const std::string& url);
std::string UrlScheme(const std::string& url);

struct HttpExchange {
    std::string url;
    bool post = false;
    std::string body;
    std::vector<std::string> headers;  // "Name: value" lines
    HttpLimits limits;
    // Receives the body instead of the reply when set; false aborts.
    std::function<bool(const char* data, std::size_t size)> sink;
    // Called once the status and headers are known, before the first byte
    // of the body; false aborts.
    std::function<bool(long status, long long contentLength)> onHeaders;
};

struct HttpReply {
    int curlCode = 0;  // 0: a reply arrived
    long status = 0;   // HTTP status (0 when none)
    std::string body;  // when no sink was given
    std::string headerText;
    std::string error;      // libcurl's text for curlCode
    bool tooLarge = false;  // the body passed maxBodyBytes
    bool Ok() const { return curlCode == 0 && (status == 200 || status == 201); }
};

// Runs the exchange; false when the address was refused or no reply came.
bool PerformHttpExchange(const HttpExchange& request, HttpReply& reply);

// Log form of a request or reply text: values of password, token and access
// secret fields cut out (JSON members and form fields), e-mail addresses masked.
std::string RedactForLog(const std::string& text);
