/*
 * Checks each PUT by computing its signature from the received headers and stores the body under
 * the decoded key. Handle is the server's callback, and m_lock guards m_objects between it and a
 * test that reads Objects. The bucket and credentials are set in the constructor and only read
 * afterwards.
 */
#include "platform/cloud_storage/testing/FakeObjectStorage.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace yp::testing {

namespace {

// The service's check, written out independently of the client.
std::string ExpectedAuthorization(const HttpRequest& req, const std::string& id, const std::string& secret,
                                  const std::string& resource) {
    // The client sends no Content-MD5, so that line has to come out empty for the signatures to
    // agree.
    std::string text = req.method + "\n" + req.Header("Content-MD5") + "\n" + req.Header("Content-Type") + "\n" +
                       req.Header("Date") + "\n";
    if (req.HasHeader("x-oss-security-token"))
        text += "x-oss-security-token:" + req.Header("x-oss-security-token") + "\n";
    text += resource;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
    // A 20-byte digest takes 28 characters and a NUL, well within 64.
    unsigned char b64[64];
    int n = EVP_EncodeBlock(b64, digest, static_cast<int>(length));
    return "OSS " + id + ":" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n));
}

}  // namespace

// The handler captures this, so m_server is declared last: it is built after the members Handle
// uses and destroyed before them.
FakeObjectStorage::FakeObjectStorage(std::string bucket, std::string accessKeyId, std::string accessKeySecret,
                                     std::string securityToken)
    : m_bucket(std::move(bucket)),
      m_id(std::move(accessKeyId)),
      m_secret(std::move(accessKeySecret)),
      m_token(std::move(securityToken)),
      m_server([this](const HttpRequest& req) { return Handle(req); }) {}

std::map<std::string, std::string> FakeObjectStorage::Objects() const {
    // The copy is made under the lock, so the caller can walk it without holding one.
    std::lock_guard<std::mutex> lock(m_lock);
    return m_objects;
}

HttpResponse FakeObjectStorage::Handle(const HttpRequest& req) {
    HttpResponse res;
    res.headers.push_back({"x-oss-request-id", "REQ-1"});
    const std::string prefix = "/" + m_bucket + "/";
    if (req.method != "PUT" || req.path.rfind(prefix, 0) != 0) {
        res.status = 400;
        res.reason = "Bad Request";
        return res;
    }
    // Decoded before the check because the client signs the raw key: "a%20b" must be signed as "a
    // b".
    const std::string key = FormDecode(req.path.substr(prefix.size()));
    if (req.Header("x-oss-security-token") != m_token ||
        req.Header("Authorization") != ExpectedAuthorization(req, m_id, m_secret, prefix + key)) {
        res.status = 403;
        res.reason = "Forbidden";
        res.body =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>SignatureDoesNotMatch</Code>"
            "<Message>The request signature we calculated does not match.</Message>"
            "<RequestId>REQ-403</RequestId></Error>";
        return res;
    }
    // Taken only for the store; refused requests leave the objects alone.
    std::lock_guard<std::mutex> lock(m_lock);
    m_objects[key] = req.body;
    return res;
}

}  // namespace yp::testing
