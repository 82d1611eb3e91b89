/*
 * Holds the values the online parts share and the helpers that keep them consistent. An account
 * map crosses threads through a single slot: the request's thread fills it, the interface thread
 * empties it. Sign-in flags sit in one JSON document behind a lock of its own. Service addresses
 * come from installation settings, with fallbacks built from addresses loaded earlier, and the
 * online test runs through a replaceable function pointer.
 */
#include "online/OnlineGlobals.h"

#include "core/Globals.h"
#include "core/InstallSettings.h"
#include "core/SystemHelpers.h"

#include <mutex>
#include <optional>

std::string g_strAccountServiceBase;
std::string g_strSignInServiceBase;
std::string g_strUserPhotoBase;
std::string g_strAccountPagesBase;
std::string g_strStorageEndpoint;

std::map<std::string, std::string> g_mapAccountInfo;
std::string g_strPageScript;
std::string g_strPendingAccountUrl;
std::string g_strWebTitle;
rapidjson::Document g_docAccount(rapidjson::kObjectType);

namespace {
std::mutex g_accountLock;
std::mutex g_handOverLock;
// Optional, so that an empty map handed over still differs from nothing waiting.
std::optional<std::map<std::string, std::string>> g_handedOverInfo;
}  // namespace

void HandOverAccountInfo(std::map<std::string, std::string> info) {
    std::lock_guard<std::mutex> lock(g_handOverLock);
    g_handedOverInfo = std::move(info);
}

bool TakeAccountInfo() {
    std::optional<std::map<std::string, std::string>> info;
    {
        std::lock_guard<std::mutex> lock(g_handOverLock);
        // The swap empties the slot and keeps the lock short; g_mapAccountInfo is then changed
        // outside it, as it belongs to the interface thread alone.
        info.swap(g_handedOverInfo);
    }
    if (!info) return false;
    g_mapAccountInfo = std::move(*info);
    return true;
}

void SetDeviceLoginState(const std::string& serial, bool signedIn) {
    std::lock_guard<std::mutex> lock(g_accountLock);
    auto& alloc = g_docAccount.GetAllocator();
    if (!g_docAccount.IsObject()) g_docAccount.SetObject();
    const char* key = serial.c_str();
    // An entry such as "SN3": 7 cannot hold members, so it is dropped here and built anew as an
    // object below.
    if (g_docAccount.HasMember(key) && !g_docAccount[key].IsObject()) g_docAccount.RemoveMember(key);
    if (!g_docAccount.HasMember(key)) {
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("has_login", signedIn, alloc);
        // The key is copied into the document's allocator because serial's buffer may be gone
        // after the call; the literal "has_login" can be referenced as it is.
        g_docAccount.AddMember(rapidjson::Value(key, alloc), entry, alloc);
        return;
    }
    rapidjson::Value& entry = g_docAccount[key];
    if (entry.HasMember("has_login"))
        entry["has_login"].SetBool(signedIn);
    else
        entry.AddMember("has_login", signedIn, alloc);
}

bool GetDeviceLoginState(const std::string& serial) {
    std::lock_guard<std::mutex> lock(g_accountLock);
    const rapidjson::Value& account = g_docAccount;
    if (!account.IsObject()) return false;
    auto it = account.FindMember(serial.c_str());
    if (it == account.MemberEnd() || !it->value.IsObject()) return false;
    auto member = it->value.FindMember("has_login");
    // GetBool may be called on a bool only, so a missing or differently typed flag is sorted out
    // first and reads as signed out.
    return member != it->value.MemberEnd() && member->value.IsBool() && member->value.GetBool();
}

namespace {

// "https://host[:port]" of a full address.
std::string SchemeAndHost(const std::string& url) {
    std::size_t p = url.find("://");
    if (p == std::string::npos) return "";
    // The search starts behind "://" (for https, p is 5 and it starts at 8), or its own slashes
    // would be taken for the start of the path.
    std::size_t slash = url.find('/', p + 3);
    return slash == std::string::npos ? url : url.substr(0, slash);
}

int RealNetworkTest() { return GetInternetConnectivity() == 0 ? 1 : 0; }

}  // namespace

int (*g_pfnNetworkTest)() = RealNetworkTest;

// The order matters: the photo and pages fallbacks use the account base set in the first line, and
// g_strUserInfoUrl and g_strLoginUrl must already be filled.
void LoadOnlineServiceSettings() {
    g_strAccountServiceBase = InstallSetting("AccountServiceBase", SchemeAndHost(g_strUserInfoUrl));
    g_strSignInServiceBase = InstallSetting("SignInServiceBase", SchemeAndHost(g_strLoginUrl));
    g_strUserPhotoBase = InstallSetting("UserPhotoBase", g_strAccountServiceBase + "/");
    g_strAccountPagesBase = InstallSetting("AccountPagesBase", g_strAccountServiceBase + "/");
    g_strStorageEndpoint = InstallSetting("StorageEndpoint", "");
}

std::string PrivacyPageAddress() {
    std::string base = InstallSetting("PrivacyPageBase");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base.empty() ? std::string() : base + "/privacy/scanner";
}

int CheckNetworkConnectionStatus() {
    // Without a test function the program counts as offline.
    int online = g_pfnNetworkTest ? g_pfnNetworkTest() : 0;
    g_bNetworkOnline = online ? 1 : 0;
    return g_bNetworkOnline;
}
