#pragma once
// Values of the online services that several of their parts share: the
// service addresses (installation settings), the account state of the
// running program, the main window's handle and the online flag, and the
// window messages these parts post.
#include "core/Globals.h"
#include "ocr/OcrMessages.h"
#include "platform/win/WinTypes.h"

#include <rapidjson/document.h>

#include <atomic>
#include <map>
#include <string>

// [Install] AccountServiceBase, SignInServiceBase, UserPhotoBase,
// AccountPagesBase and StorageEndpoint. The two service bases hold scheme
// and host; without their keys they are taken from UserInfoUrl and LoginUrl.
extern std::string g_strAccountServiceBase;
extern std::string g_strSignInServiceBase;
extern std::string g_strUserPhotoBase;
extern std::string g_strAccountPagesBase;
extern std::string g_strStorageEndpoint;

// The maker's privacy policy for scanners: [Install] PrivacyPageBase (scheme
// and host) + "/privacy/scanner"; "" without the setting.
std::string PrivacyPageAddress();
void LoadOnlineServiceSettings();

// What an account request is for; each request carries its own.
enum AccountRequestKind : int {
    LoginPage = 1,
    RegisterPage = 2,
    UserCentrePage = 3,
    PurchasePage = 4,
    UserInformation = 5,
    AutoSignIn = 8,
    PendingAccountRequest = 9,  // the main window's pending address (message 1428)
};
// The signed-in user's information; read and changed on the interface
// thread only.
extern std::map<std::string, std::string> g_mapAccountInfo;
// A user-information reply's map, handed over from the request's thread
// (any thread) before it posts WM_REFRESH_USER_PANEL; a later one replaces
// one not yet taken.
void HandOverAccountInfo(std::map<std::string, std::string> info);
// On the interface thread, when WM_REFRESH_USER_PANEL is handled: puts the
// handed-over map into g_mapAccountInfo; false when none was waiting.
bool TakeAccountInfo();
extern std::string g_strPageScript;
// The address an account page asks the main window to call for it (message
// 1428) and the title it gives its window (1456).
extern std::string g_strPendingAccountUrl;
extern std::string g_strWebTitle;

// The account document: one entry per device serial, {"has_login": bool}.
// It follows [UserInfo] IsLogin (this client sets it with every sign-in
// result); the scan side may clear an entry to ask for a sign-in. Use the
// two helpers, which lock it.
extern rapidjson::Document g_docAccount;
void SetDeviceLoginState(const std::string& serial, bool signedIn);
// false when the device has no entry.
bool GetDeviceLoginState(const std::string& serial);

// The online flag is g_bNetworkOnline of core/Globals.h.
// Tests the internet connection, stores the result in g_bNetworkOnline and
// returns it (non-zero: connected).
int CheckNetworkConnectionStatus();
// The test behind CheckNetworkConnectionStatus (tests replace it).
extern int (*g_pfnNetworkTest)();

// Messages posted to the main window and the task windows.
inline constexpr UINT WM_LOGIN_FINISHED = 1416;
inline constexpr UINT WM_CLOSE_WEB_WINDOW = 1418;
inline constexpr UINT WM_OPEN_LOGIN_PAGE = 1419;
inline constexpr UINT WM_NETWORK_ERROR = 1420;
inline constexpr UINT WM_RUN_PAGE_SCRIPT = 1421;
inline constexpr UINT WM_REFRESH_USER_PANEL = 1422;

// Names of the saved sign-in files in the info folder.
inline constexpr const char* kFormulaNameFile = "FmlaName.pw";
inline constexpr const char* kFormulaPasswordFile = "FmlaPassWord.pw";
