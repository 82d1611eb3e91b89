// The CA file setting of the HTTP exchange. It lives in yp_base, so that the
// settings reader can set it without linking libcurl.
#include "platform/base/HttpTransport.h"

#include <mutex>

namespace yp::base {
namespace {

std::mutex g_lock;
std::string g_caBundle;

}  // namespace

void SetHttpCaBundle(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_caBundle = path;
}

std::string HttpCaBundle() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_caBundle;
}

}  // namespace yp::base
