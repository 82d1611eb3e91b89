/*
 * Sends real puts to a local storage server that computes each signature again, so address,
 * headers, signing and reply handling are tested together. The last three tests call the helper
 * functions directly with fixed strings. Each server test makes its own StorageServer and
 * therefore starts with no objects and no counted requests.
 */
#include "platform/cloud_storage/CloudStorage.h"

#include "platform/cloud_storage/testing/FakeObjectStorage.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

namespace {

struct StorageServer {
    // These must stay declared before server, whose initializer reads them; members are
    // initialized in declaration order.
    std::string id = "STS.ID1", secret = "s3cr3t", token = "tok+/=";
    yp::testing::FakeObjectStorage server{"tramby-resource", id, secret, token};
};

// Limits and timeouts keep their defaults; a test changes the returned request for its special
// case.
OssPutRequest PutOf(const StorageServer& s, const std::string& key, const std::string& file) {
    OssPutRequest r;
    r.endpoint = s.server.Endpoint();
    r.bucket = "tramby-resource";
    r.objectKey = key;
    r.filePath = file;
    return r;
}

}  // namespace

TEST(CloudStorage, SignedPutStoresTheFile) {
    ASSERT_TRUE(OssIoInitialize());
    StorageServer s;
    auto dir = yp::testing::MakeTempDir();
    std::string payload(200000, 'x');
    // Since 7 is odd, i * 7 runs through all 256 byte values before repeating, zero and line
    // breaks included, so a body cut or changed as text would not compare equal.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
    yp::testing::WriteFile(dir / "r.zip", payload);
    // The space in the key makes the signed and the sent form differ, so this put passes only if
    // both sides sign the raw key.
    OssPutResult r = OssPutObjectFromFile(PutOf(s, "client-failure-file/a b/r.zip", (dir / "r.zip").string()),
                                          {s.id, s.secret, s.token});
    EXPECT_TRUE(r.Ok()) << r.status << " " << r.errorCode;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.requestId, "REQ-1");
    // The count comes first because operator[] on a missing key would add an empty object to the
    // returned copy.
    ASSERT_EQ(s.server.Objects().count("client-failure-file/a b/r.zip"), 1u);
    EXPECT_EQ(s.server.Objects()["client-failure-file/a b/r.zip"], payload);
    auto reqs = s.server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].Header("Content-Type"), "application/zip");
    EXPECT_EQ(reqs[0].path, "/tramby-resource/client-failure-file/a%20b/r.zip");
    OssIoDeinitialize();
}

TEST(CloudStorage, RejectedPutCarriesTheServiceError) {
    StorageServer s;
    auto dir = yp::testing::MakeTempDir();
    yp::testing::WriteFile(dir / "f.txt", "hello");
    // Only the secret is wrong, so the refusal comes from the signature and not from the token.
    OssPutResult r = OssPutObjectFromFile(PutOf(s, "k.txt", (dir / "f.txt").string()), {s.id, "expired", s.token});
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.errorCode, "SignatureDoesNotMatch");
    EXPECT_EQ(r.errorMessage, "The request signature we calculated does not match.");
    // The server's header says REQ-1 and its body REQ-403; the body's id has to win.
    EXPECT_EQ(r.requestId, "REQ-403");
    EXPECT_TRUE(s.server.Objects().empty());
}

TEST(CloudStorage, LocalAndTransportFailures) {
    StorageServer s;
    OssPutResult missing = OssPutObjectFromFile(PutOf(s, "k", "/nonexistent/file"), {s.id, s.secret, s.token});
    EXPECT_EQ(missing.status, -1);
    EXPECT_FALSE(missing.Ok());
    auto dir = yp::testing::MakeTempDir();
    yp::testing::WriteFile(dir / "f", "x");
    OssPutRequest bad = PutOf(s, "", (dir / "f").string());
    // The empty key is refused before file or credentials are looked at, so empty credentials will
    // do.
    EXPECT_EQ(OssPutObjectFromFile(bad, {}).status, -2);
    EXPECT_EQ(OssPutObjectFromFile(PutOf(s, "k", dir.string()), {s.id, s.secret, s.token}).status, -1);  // a folder
    // The port is noted while the server runs; after Stop the put meets a port where this server
    // no longer listens.
    int port = s.server.Port();
    s.server.Stop();
    OssPutRequest closed = PutOf(s, "k", (dir / "f").string());
    closed.endpoint = "http://127.0.0.1:" + std::to_string(port);
    OssPutResult r = OssPutObjectFromFile(closed, {s.id, s.secret, s.token});
    EXPECT_LT(r.status, 0);
    EXPECT_EQ(r.errorCode, "HttpIoError");
    // Covers all four puts above: none may have reached the server.
    EXPECT_EQ(s.server.PutCount(), 0u);
}

TEST(CloudStorage, PlainHttpOnlyToLoopbackAddresses) {
    // Bucket "b" and key "k x" show both forms: addresses and localhost get "/b/k%20x", names get
    // "b." before the host. An endpoint with a path gives no URL.
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:9000", "http://127.0.0.1:9000/b/k%20x"},
        {"http://[::1]:9000/", "http://[::1]:9000/b/k%20x"},
        {"http://localhost:9000", "http://localhost:9000/b/k%20x"},
        {"oss-x.example.com", "https://b.oss-x.example.com/k%20x"},
        {"http://oss-x.example.com", "https://b.oss-x.example.com/k%20x"},
        // A name that starts like a loopback address is a name: a signed put to it never goes in the clear.
        {"http://127.example.com:9000", "https://b.127.example.com:9000/k%20x"},
        {"http://127.0.0.1.example.com", "https://b.127.0.0.1.example.com/k%20x"},
        {"http://a.example/path", ""},
    };
    for (const auto& [endpoint, url] : cases) EXPECT_EQ(OssObjectUrl(endpoint, "b", "k x"), url) << endpoint;
    EXPECT_EQ(OssObjectUrl("127.0.0.1", "", "k"), "");
    EXPECT_EQ(OssObjectUrl("127.0.0.1", "b", ""), "");
}

TEST(CloudStorage, ErrorBodyParser) {
    OssPutResult r;
    EXPECT_TRUE(ParseOssErrorBody("<Error><Code>AccessDenied</Code><Message>m &amp; n</Message></Error>", r));
    EXPECT_EQ(r.errorCode, "AccessDenied");
    EXPECT_EQ(r.errorMessage, "m & n");
    EXPECT_FALSE(ParseOssErrorBody("", r));
    EXPECT_FALSE(ParseOssErrorBody("<Other/>", r));
    EXPECT_FALSE(ParseOssErrorBody("not xml <", r));
    // Closing tags that match nothing open; an error below another root.
    EXPECT_FALSE(ParseOssErrorBody("x</reply>Id</Code><Error><Code>A</Code></Error", r));
    // A fresh result, so the values checked below cannot be left over from the first parse.
    OssPutResult nested;
    EXPECT_TRUE(
        ParseOssErrorBody("<?xml version=\"1.0\"?><Reply><Error><Code>B</Code><RequestId>7</RequestId>"
                          "</Error></Reply>",
                          nested));
    EXPECT_EQ(nested.errorCode, "B");
    EXPECT_EQ(nested.requestId, "7");
}

TEST(CloudStorage, SignaturePieces) {
    // The empty MD5 shows as the blank line after PUT, and the resource ends the text without a
    // newline.
    EXPECT_EQ(OssStringToSign("PUT", "", "text/plain", "D", {{"x-oss-a", "1"}, {"x-oss-b", "2"}}, "/b/k"),
              "PUT\n\ntext/plain\nD\nx-oss-a:1\nx-oss-b:2\n/b/k");
    // HMAC-SHA1 test vector of RFC 2202 (key "Jefe").
    EXPECT_EQ(OssSignature("Jefe", "what do ya want for nothing?"), "7/zfauXrL6LSdBbV8YTfnCWafHk=");
    // The accented letter is two UTF-8 bytes and each is encoded by itself; slash and dot stay.
    EXPECT_EQ(OssEncodeKey("a/b c+\xC3\xA9.zip"), "a/b%20c%2B%C3%A9.zip");
}
