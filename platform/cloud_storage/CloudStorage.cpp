#include "platform/cloud_storage/CloudStorage.h"

#include <curl/curl.h>
#include <mxml.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <strings.h>

namespace {

constexpr std::size_t kErrorBodyCap = 64 * 1024;

std::string Base64(const unsigned char* data, std::size_t size) {
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::string HttpDate() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string ContentTypeFor(const std::string& key) {
    std::size_t dot = key.rfind('.');
    std::string ext = dot == std::string::npos ? "" : key.substr(dot + 1);
    if (strcasecmp(ext.c_str(), "zip") == 0) return "application/zip";
    if (strcasecmp(ext.c_str(), "jpg") == 0 || strcasecmp(ext.c_str(), "jpeg") == 0) return "image/jpeg";
    if (strcasecmp(ext.c_str(), "txt") == 0 || strcasecmp(ext.c_str(), "log") == 0) return "text/plain";
    return "application/octet-stream";
}

bool IsLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

bool IsAddressHost(const std::string& host) {
    if (host == "localhost" || (!host.empty() && host[0] == '[')) return true;
    for (char c : host)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') return false;
    return !host.empty();
}

// Splits the endpoint into scheme and host[:port]; the scheme is https
// unless the endpoint names http:// on a loopback host.
bool SplitEndpoint(const std::string& endpoint, std::string& scheme, std::string& hostPort, std::string& host) {
    std::string rest = endpoint;
    scheme = "https";
    if (rest.rfind("https://", 0) == 0) {
        rest = rest.substr(8);
    } else if (rest.rfind("http://", 0) == 0) {
        rest = rest.substr(7);
        scheme = "http";
    }
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    if (rest.empty() || rest.find('/') != std::string::npos) return false;
    hostPort = rest;
    if (rest[0] == '[') {
        host = rest.substr(0, rest.find(']') + 1);
    } else {
        host = rest.substr(0, rest.find(':'));
    }
    if (scheme == "http" && !IsLoopbackHost(host)) scheme = "https";
    return !host.empty();
}

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (body->size() < kErrorBodyCap) body->append(data, std::min(n, kErrorBodyCap - body->size()));  // the head only
    return n;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
    auto* requestId = static_cast<std::string*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    const char name[] = "x-oss-request-id:";
    if (line.size() > sizeof(name) - 1 && strncasecmp(line.c_str(), name, sizeof(name) - 1) == 0) {
        std::string value = line.substr(sizeof(name) - 1);
        std::size_t b = value.find_first_not_of(" \t");
        std::size_t e = value.find_last_not_of(" \t\r\n");
        *requestId = b == std::string::npos ? "" : value.substr(b, e - b + 1);
    }
    return n;
}

std::string ChildText(mxml_node_t* tree, const char* name) {
    mxml_node_t* node = mxmlFindElement(tree, tree, name, nullptr, nullptr, MXML_DESCEND);
    if (!node) return "";
    std::string text;
    for (mxml_node_t* child = mxmlGetFirstChild(node); child; child = mxmlGetNextSibling(child)) {
        if (const char* opaque = mxmlGetOpaque(child)) text += opaque;
    }
    return text;
}

}  // namespace

bool OssIoInitialize() { return curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; }

void OssIoDeinitialize() { curl_global_cleanup(); }

std::string OssStringToSign(const std::string& verb, const std::string& contentMd5, const std::string& contentType,
                            const std::string& date, const std::map<std::string, std::string>& ossHeaders,
                            const std::string& resource) {
    std::string text = verb + "\n" + contentMd5 + "\n" + contentType + "\n" + date + "\n";
    for (const auto& [name, value] : ossHeaders) text += name + ":" + value + "\n";
    return text + resource;
}

std::string OssSignature(const std::string& secret, const std::string& stringToSign) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
              reinterpret_cast<const unsigned char*>(stringToSign.data()), stringToSign.size(), digest, &length))
        return "";
    return Base64(digest, length);
}

std::string OssEncodeKey(const std::string& key) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : key) {
        if ((std::isalnum(c) && c < 0x80) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

static void QuietXmlErrors(const char*) {}

bool ParseOssErrorBody(const std::string& xml, OssPutResult& result) {
    mxmlSetErrorCallback(QuietXmlErrors);
    if (xml.empty() || xml.size() > kErrorBodyCap) return false;
    // Parsed under a node of our own, so that a document that fails half-way
    // is freed with it.
    mxml_node_t* tree = mxmlNewElement(MXML_NO_PARENT, "reply");
    if (!tree) return false;
    if (!mxmlLoadString(tree, xml.c_str(), MXML_OPAQUE_CALLBACK)) {
        mxmlDelete(tree);
        return false;
    }
    mxml_node_t* root = mxmlFindElement(tree, tree, "Error", nullptr, nullptr, MXML_DESCEND);
    bool ok = root != nullptr;
    if (ok) {
        result.errorCode = ChildText(root, "Code");
        result.errorMessage = ChildText(root, "Message");
        std::string id = ChildText(root, "RequestId");
        if (!id.empty()) result.requestId = id;
    }
    mxmlDelete(tree);
    return ok;
}

OssPutResult OssPutObjectFromFile(const OssPutRequest& request, const OssCredentials& credentials) {
    OssPutResult result;
    std::string scheme, hostPort, host;
    if (request.bucket.empty() || request.objectKey.empty() ||
        !SplitEndpoint(request.endpoint, scheme, hostPort, host)) {
        result.status = -2;
        result.errorCode = "InvalidArgument";
        result.errorMessage = "bad endpoint, bucket or object key";
        return result;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(request.filePath.c_str(), "rb"), &std::fclose);
    if (!file) {
        result.status = -1;
        result.errorCode = "OpenFileFail";
        result.errorMessage = std::strerror(errno);
        return result;
    }
    std::fseek(file.get(), 0, SEEK_END);
    const long size = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    if (size < 0) {
        result.status = -1;
        result.errorCode = "OpenFileFail";
        return result;
    }

    const std::string key = OssEncodeKey(request.objectKey);
    const std::string url = IsAddressHost(host) ? scheme + "://" + hostPort + "/" + request.bucket + "/" + key
                                                : scheme + "://" + request.bucket + "." + hostPort + "/" + key;
    const std::string date = HttpDate();
    const std::string contentType = ContentTypeFor(request.objectKey);
    std::map<std::string, std::string> ossHeaders;
    if (!credentials.securityToken.empty()) ossHeaders["x-oss-security-token"] = credentials.securityToken;
    const std::string resource = "/" + request.bucket + "/" + request.objectKey;
    const std::string signature =
        OssSignature(credentials.accessKeySecret, OssStringToSign("PUT", "", contentType, date, ossHeaders, resource));

    CURL* curl = curl_easy_init();
    if (!curl) {
        result.status = -CURLE_FAILED_INIT;
        result.errorCode = "HttpIoError";
        result.errorMessage = curl_easy_strerror(CURLE_FAILED_INIT);
        return result;
    }
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Date: " + date).c_str());
    headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
    for (const auto& [name, value] : ossHeaders) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    headers = curl_slist_append(headers, ("Authorization: OSS " + credentials.accessKeyId + ":" + signature).c_str());
    headers = curl_slist_append(headers, "Expect:");
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READDATA, file.get());
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.requestId);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.connectTimeout);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, request.speedLimit);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.speedTime);
    if (request.totalTimeout > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.totalTimeout);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caBundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.caBundle.c_str());
    CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) {
        result.status = -static_cast<long>(rc);
        result.errorCode = "HttpIoError";
        result.errorMessage = curl_easy_strerror(rc);
    } else {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
        if (!result.Ok() && !ParseOssErrorBody(body, result)) {
            result.errorCode = "UnknownError";
            result.errorMessage = "HTTP status " + std::to_string(result.status);
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}
