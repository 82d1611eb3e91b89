/*
 * Builds the URL, date, content type and signature of one PUT, sends it and folds the outcome into
 * an OssPutResult. OssPutObjectFromFile turns down a bad address first and an unreadable file
 * second, before anything is signed or sent. The date, content type and token that are signed must
 * be the very strings sent as headers, because the server computes the signature again from what
 * it receives. Failures come back in the result's status and error fields.
 */
#include "platform/cloud_storage/CloudStorage.h"

#include "platform/base/HttpTransport.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

namespace {

constexpr std::size_t kErrorBodyCap = 64 * 1024;

std::string Base64(const unsigned char* data, std::size_t size) {
    // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
    // writes. A 20-byte SHA-1 digest needs 4 * 7 + 1 = 29, and the resize to the returned 28 drops
    // the NUL.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::string HttpDate() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    // Fixed English names keep the date independent of the process locale, which strftime would
    // follow.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string ContentTypeFor(const std::string& key) {
    // The last dot of the whole key counts, even one in a folder name: "a.b/c" gives "b/c", which
    // matches no type and ends as application/octet-stream.
    std::size_t dot = key.rfind('.');
    std::string ext = dot == std::string::npos ? "" : key.substr(dot + 1);
    if (strcasecmp(ext.c_str(), "zip") == 0) return "application/zip";
    if (strcasecmp(ext.c_str(), "jpg") == 0 || strcasecmp(ext.c_str(), "jpeg") == 0) return "image/jpeg";
    if (strcasecmp(ext.c_str(), "txt") == 0 || strcasecmp(ext.c_str(), "log") == 0) return "text/plain";
    return "application/octet-stream";
}

// An opening bracket marks an IPv6 literal; otherwise only digits and dots pass, so
// "127.example.com" is a name.
bool IsAddressHost(const std::string& host) {
    if (host == "localhost" || (!host.empty() && host[0] == '[')) return true;
    for (char c : host)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') return false;
    return !host.empty();
}

// Splits the endpoint into scheme and host[:port]; the scheme is https
// unless the endpoint names http:// on a loopback address.
bool SplitEndpoint(const std::string& endpoint, std::string& scheme, std::string& hostPort, std::string& host) {
    std::string rest = endpoint;
    scheme = "https";
    // rfind with position 0 is a prefix test. An endpoint without a scheme passes both tests and
    // keeps https.
    if (rest.rfind("https://", 0) == 0) {
        rest = rest.substr(8);
    } else if (rest.rfind("http://", 0) == 0) {
        rest = rest.substr(7);
        scheme = "http";
    }
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    // Trailing slashes are gone by now, so a slash still present means a path, which is refused.
    if (rest.empty() || rest.find('/') != std::string::npos) return false;
    hostPort = rest;
    // The colons of "[::1]:9000" are part of the address, so the host ends at the bracket. Without
    // a closing bracket npos + 1 wraps to 0, the host is empty and the endpoint is refused.
    if (rest[0] == '[') {
        host = rest.substr(0, rest.find(']') + 1);
    } else {
        host = rest.substr(0, rest.find(':'));
    }
    if (scheme == "http" && !yp::base::IsLoopbackHost(host)) scheme = "https";
    return !host.empty();
}

// Text of the first element called name below parent, depth first.
const tinyxml2::XMLElement* FindDescendant(const tinyxml2::XMLElement* parent, const char* name) {
    // An element is tested before its children, and its children before its next sibling, so the
    // match is the first in document order. The pointer belongs to the parsed document and must
    // not outlive it.
    for (const tinyxml2::XMLElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (std::strcmp(e->Name(), name) == 0) return e;
        if (const tinyxml2::XMLElement* found = FindDescendant(e, name)) return found;
    }
    return nullptr;
}

std::string ChildText(const tinyxml2::XMLElement* parent, const char* name) {
    const tinyxml2::XMLElement* node = FindDescendant(parent, name);
    // GetText gives null for an element without text, so a missing element and an empty one both
    // read as "".
    const char* text = node ? node->GetText() : nullptr;
    return text ? text : "";
}

}  // namespace

bool OssIoInitialize() { return yp::base::HttpGlobalInit(); }

void OssIoDeinitialize() {}

std::string OssStringToSign(const std::string& verb, const std::string& contentMd5, const std::string& contentType,
                            const std::string& date, const std::map<std::string, std::string>& ossHeaders,
                            const std::string& resource) {
    // An empty field still keeps its newline; leaving it out would shift the later fields and
    // change the signature.
    std::string text = verb + "\n" + contentMd5 + "\n" + contentType + "\n" + date + "\n";
    // The map iterates in name order, which gives the headers one fixed order whatever order they
    // were added in.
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
        // isalnum follows the locale and may accept bytes above 0x7F; the extra test keeps those
        // encoded. Byte 0xC3 becomes "%C3" from its high half 12 and low half 3.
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

bool ParseOssErrorBody(const std::string& xml, OssPutResult& result) {
    if (xml.empty() || xml.size() > kErrorBodyCap) return false;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) return false;
    const tinyxml2::XMLElement* root = doc.RootElement();
    // The Error element may be the root or sit anywhere below another root.
    if (root && std::strcmp(root->Name(), "Error") != 0) root = FindDescendant(root, "Error");
    if (!root) return false;
    result.errorCode = ChildText(root, "Code");
    result.errorMessage = ChildText(root, "Message");
    // An id already taken from the reply header survives when the body has none, while code and
    // message are overwritten even with "".
    std::string id = ChildText(root, "RequestId");
    if (!id.empty()) result.requestId = id;
    return true;
}

std::string OssObjectUrl(const std::string& endpoint, const std::string& bucket, const std::string& objectKey) {
    std::string scheme, hostPort, host;
    if (bucket.empty() || objectKey.empty() || !SplitEndpoint(endpoint, scheme, hostPort, host)) return "";
    const std::string key = OssEncodeKey(objectKey);
    // A bucket can be put before a host name as a subdomain but not before an IP address, so there
    // it opens the path.
    return IsAddressHost(host) ? scheme + "://" + hostPort + "/" + bucket + "/" + key
                               : scheme + "://" + bucket + "." + hostPort + "/" + key;
}

OssPutResult OssPutObjectFromFile(const OssPutRequest& request, const OssCredentials& credentials) {
    OssPutResult result;
    const std::string url = OssObjectUrl(request.endpoint, request.bucket, request.objectKey);
    if (url.empty()) {
        result.status = -2;
        result.errorCode = "InvalidArgument";
        result.errorMessage = "bad endpoint, bucket or object key";
        return result;
    }
    // Zeroed so that after a failed stat the folder test reads mode 0 and errno supplies the
    // message. For a folder stat succeeds and sets no error, hence EISDIR.
    struct stat st {};
    if (::stat(request.filePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(request.filePath.c_str(), R_OK)) {
        result.status = -1;
        result.errorCode = "OpenFileFail";
        result.errorMessage = std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
        return result;
    }

    // Read once and used twice: a second reading could fall in the next second and break the
    // signature.
    const std::string date = HttpDate();
    const std::string contentType = ContentTypeFor(request.objectKey);
    std::map<std::string, std::string> ossHeaders;
    if (!credentials.securityToken.empty()) ossHeaders["x-oss-security-token"] = credentials.securityToken;
    // The signed resource holds the raw key while the URL holds the encoded one: "a b" is signed
    // as it stands and sent as "a%20b". The bucket is in it even when the URL carries it in the
    // host name.
    const std::string resource = "/" + request.bucket + "/" + request.objectKey;
    const std::string signature =
        OssSignature(credentials.accessKeySecret, OssStringToSign("PUT", "", contentType, date, ossHeaders, resource));

    yp::base::HttpExchange put;
    put.url = url;
    put.method = yp::base::HttpMethod::kPut;
    put.uploadFile = request.filePath;
    put.headers = {"Date: " + date, "Content-Type: " + contentType};
    for (const auto& [name, value] : ossHeaders) put.headers.push_back(name + ": " + value);
    put.headers.push_back("Authorization: OSS " + credentials.accessKeyId + ":" + signature);
    put.limits.connectTimeoutMs = request.connectTimeout * 1000;
    put.limits.totalTimeoutMs = request.totalTimeout * 1000;
    put.limits.lowSpeedBytesPerSecond = request.speedLimit;
    put.limits.lowSpeedSeconds = request.speedTime;
    // The same limit as ParseOssErrorBody has, so a body kept within it is not refused there for
    // its size.
    put.limits.maxBodyBytes = kErrorBodyCap;
    yp::base::HttpReply reply;
    yp::base::PerformHttpExchange(put, reply);
    result.requestId = reply.Header("x-oss-request-id");
    // The status decides, also when the error body passed its cap.
    if (reply.status > 0 && (reply.curlCode == 0 || reply.tooLarge)) {
        result.status = reply.status;
        // The body is parsed only for a non-2xx status. If it is no error document, the status
        // number makes the message and the header's request id stays.
        if (!result.Ok() && !ParseOssErrorBody(reply.body, result)) {
            result.errorCode = "UnknownError";
            result.errorMessage = "HTTP status " + std::to_string(result.status);
        }
    } else {
        // Negated so that it cannot pass for an HTTP status: curl code 7 becomes -7. The error
        // code tells it from the local -1 and -2.
        result.status = -static_cast<long>(reply.curlCode);
        result.errorCode = "HttpIoError";
        result.errorMessage = reply.error;
    }
    return result;
}
