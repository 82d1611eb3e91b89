#pragma once
// Our object-storage client: one object put from a file with temporary
// credentials (access key id, secret, security token), signed the storage
// service's way (HMAC-SHA1 over the canonical request text). The file is
// streamed from disk through the base library's HTTP exchange (its address
// policy, certificate checks and CA setting). Nothing is logged here; the
// caller logs the result.
#include <map>
#include <string>

struct OssCredentials {
    std::string accessKeyId;
    std::string accessKeySecret;
    std::string securityToken;
};

struct OssPutRequest {
    // Host name of the regional endpoint ("oss-xx.example.com"), optionally
    // with a scheme and port. An address or "localhost" is served path-style
    // ("/bucket/key"), a host name bucket-first ("bucket.endpoint"). Plain
    // http:// is kept only for loopback addresses; all others use https.
    std::string endpoint;
    std::string bucket;
    std::string objectKey;
    std::string filePath;
    long speedLimit = 50;      // bytes per second...
    long speedTime = 5;        // ...for this many seconds ends a stalled put
    long connectTimeout = 5;   // seconds
    long totalTimeout = 7200;  // seconds
};

struct OssPutResult {
    // HTTP status of the reply; negative for a transfer that got none
    // (-1 the file cannot be read, -2 a bad request, otherwise -curl code).
    long status = 0;
    std::string errorCode;
    std::string errorMessage;
    std::string requestId;
    bool Ok() const { return status > 0 && status / 100 == 2; }
};

// The transfer layer around puts: set up once per process; the end leaves it
// for the other transfers of the process.
bool OssIoInitialize();
void OssIoDeinitialize();

OssPutResult OssPutObjectFromFile(const OssPutRequest& request, const OssCredentials& credentials);

// Pieces of the signature, shared with the tests' storage server.
// ossHeaders: lower-case "x-oss-" names and their values.
std::string OssStringToSign(const std::string& verb, const std::string& contentMd5, const std::string& contentType,
                            const std::string& date, const std::map<std::string, std::string>& ossHeaders,
                            const std::string& resource);
// Base64 of HMAC-SHA1(secret, text).
std::string OssSignature(const std::string& secret, const std::string& stringToSign);
// Reads Code, Message and RequestId of the service's XML error body; false
// when the text is not such a document.
bool ParseOssErrorBody(const std::string& xml, OssPutResult& result);
// The address a put goes to ("" for a bad endpoint, bucket or key).
std::string OssObjectUrl(const std::string& endpoint, const std::string& bucket, const std::string& objectKey);
// Percent-encoding of an object key for the request path ("/" kept).
std::string OssEncodeKey(const std::string& key);
