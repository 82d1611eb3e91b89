#include "online/OnlineGlobals.h"

#include "core/Globals.h"
#include "core/InstallSettings.h"
#include "core/SystemHelpers.h"

std::string g_strAccountServiceBase;
std::string g_strSignInServiceBase;
std::string g_strUserPhotoBase;
std::string g_strAccountPagesBase;
std::string g_strStorageEndpoint;

int g_nAccountRequestKind = 0;
std::map<std::string, std::string> g_mapAccountInfo;
std::string g_strPageScript;

std::atomic<int> g_bNetworkOnline{1};

namespace {

// "https://host[:port]" of a full address.
std::string SchemeAndHost(const std::string& url) {
    std::size_t p = url.find("://");
    if (p == std::string::npos) return "";
    std::size_t slash = url.find('/', p + 3);
    return slash == std::string::npos ? url : url.substr(0, slash);
}

int RealNetworkTest() { return GetInternetConnectivity() == 0 ? 1 : 0; }

}  // namespace

int (*g_pfnNetworkTest)() = RealNetworkTest;

void LoadOnlineServiceSettings() {
    g_strAccountServiceBase = InstallSetting("AccountServiceBase", SchemeAndHost(g_strUserInfoUrl));
    g_strSignInServiceBase = InstallSetting("SignInServiceBase", SchemeAndHost(g_strLoginUrl));
    g_strUserPhotoBase = InstallSetting("UserPhotoBase", g_strAccountServiceBase + "/");
    g_strAccountPagesBase = InstallSetting("AccountPagesBase", g_strAccountServiceBase + "/");
    g_strStorageEndpoint = InstallSetting("StorageEndpoint", "");
}

int CheckNetworkConnectionStatus() {
    int online = g_pfnNetworkTest ? g_pfnNetworkTest() : 0;
    g_bNetworkOnline = online ? 1 : 0;
    return g_bNetworkOnline;
}
