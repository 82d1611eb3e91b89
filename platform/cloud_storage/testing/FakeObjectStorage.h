#pragma once
// A stand-in of the object storage for tests: accepts a PUT of
// "/BUCKET/KEY" (path style) only when its Authorization header carries the
// HMAC-SHA1 signature the storage service computes for the given
// credentials, and answers the service's XML error otherwise.
#include "testing/TestHttpServer.h"

#include <map>
#include <mutex>
#include <string>

namespace yp::testing {

class FakeObjectStorage {
public:
    FakeObjectStorage(std::string bucket, std::string accessKeyId, std::string accessKeySecret,
                      std::string securityToken);
    std::string Endpoint() const { return m_server.BaseUrl(); }
    std::map<std::string, std::string> Objects() const;
    std::size_t PutCount() const { return m_server.RequestCount(); }
    std::vector<HttpRequest> Requests() const { return m_server.Requests(); }
    void Stop() { m_server.Stop(); }
    int Port() const { return m_server.Port(); }

private:
    HttpResponse Handle(const HttpRequest& request);

    std::string m_bucket, m_id, m_secret, m_token;
    mutable std::mutex m_lock;
    std::map<std::string, std::string> m_objects;
    TestHttpServer m_server;
};

}  // namespace yp::testing
