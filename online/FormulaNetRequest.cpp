/*
 * Sends account requests and turns each reply into stored sign-in state, an account map for the
 * interface thread, or a script that calls back into the page. SendRequest starts
 * NetRequestThread, which builds the form fields, checks address and callback, sends, and passes
 * an accepted reply to ProcessNetRequestContent. There the reply's code decides: 1000 stores
 * results by request kind, while 1002 may sign in with the saved credentials and repeat the
 * request once. Those nested requests run on the same worker, so SendRequest returns only after
 * them. Data is put in place before the posted message that announces it.
 */
#include "online/FormulaNetRequest.h"

#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/ServiceRequest.h"
#include "online/OnlineGlobals.h"
#include "platform/base/HttpTransport.h"
#include "platform/base/RedactForLog.h"
#include "platform/win/WinMessages.h"

#include <json/writer.h>

#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr const char* kUserInfo = "UserInfo";

std::string WriteCompact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// Posted, not sent: the thread that called SendRequest is blocked in join, and if it owns the
// window a synchronous message would leave both waiting.
void Post(UINT message) { PostMessage(g_hMainWnd, message, 0, 0); }

// [UserInfo] IsLogin and this device's entry of the account document.
void SetSignedIn(bool signedIn) {
    g_ConctrlIni.WriteIniString(kUserInfo, "IsLogin", signedIn ? "true" : "false");
    SetDeviceLoginState(g_strDeviceSN, signedIn);
}

// Saved credentials: enciphered, readable by the user only.
void SaveCredential(const char* file, const std::string& text) {
    if (WriteEncryptedFile(text, file) != 0) {
        LOG_ERROR("Write %s Failed", file);
        return;
    }
    ::chmod((g_ConctrlIni.InfoFolder() + file).c_str(), S_IRUSR | S_IWUSR);
}

std::string ReadCredential(const char* file) {
    std::string text;
    if (ReadEncryptedFile(file, text) != 0) return "";
    return text;
}

// Null stands for an unreadable param, an absent member and a JSON null alike; callers then leave
// the saved file as it was.
Json::Value ParamMember(const std::string& paramJson, const char* name) {
    Json::Value root;
    if (!ParseJsonText(paramJson, root) || !root.isObject()) return Json::Value();
    const Json::Value& param = root["param"];
    if (!param.isObject() || !param.isMember(name)) return Json::Value();
    return param[name];
}

// ID and Token of a sign-in reply's "body".
void StoreSignIn(const Json::Value& root) {
    Json::Value body;
    if (!ParseJsonText(WriteCompact(root["body"]), body) || !body.isObject()) return;
    if (body.isMember("id") && body["id"].isIntegral()) g_ConctrlIni.WriteIniInt(kUserInfo, "ID", body["id"].asInt());
    if (body.isMember("token") && body["token"].isString()) StoreAccountToken(body["token"].asString());
}

// The name and password saved are those the page sent, found in the request record. Options of
// another type still mark the device signed in, but save no credentials.
void SignInPageSucceeded(const Json::Value& root, const FormulaRequestInfo& record, bool registration) {
    Json::Value options;
    std::string type;
    if (ParseJsonText(record.m_strOptions, options) && options.isObject() && options.isMember("type"))
        type = JsonScalarText(options["type"]);
    if (type == "PW") {
        Json::Value name = ParamMember(record.m_strParam, registration ? "mobile" : "username");
        if (!name.isNull()) SaveCredential(kFormulaNameFile, JsonScalarText(name));
        Json::Value password = ParamMember(record.m_strParam, "password");
        if (!password.isNull()) SaveCredential(kFormulaPasswordFile, JsonScalarText(password));
    } else if (type == "MOBILE") {
        Json::Value mobile = ParamMember(record.m_strParam, "mobile");
        if (!mobile.isNull()) SaveCredential(kFormulaNameFile, JsonScalarText(mobile));
        std::error_code ec;
        // Without its password file a later 1002 opens the login page instead of pairing this
        // number with an older password. The error_code form keeps an absent file from throwing.
        std::filesystem::remove(g_ConctrlIni.InfoFolder() + kFormulaPasswordFile, ec);
        g_ConctrlIni.WriteIniString(kUserInfo, "IsSaveUser", "false");
    }
    StoreSignIn(root);
    SetSignedIn(true);
    if (type == "PW" || type == "MOBILE") Post(WM_CLOSE_WEB_WINDOW);
}

// The reply's map goes to the interface thread, which alone changes the
// account map (TakeAccountInfo on WM_REFRESH_USER_PANEL).
void StoreUserInformation(const Json::Value& root) {
    // Members that are arrays, objects or fractions such as 1.5 are left out; null becomes an
    // empty text. If data is not an object the map holds just appName, token and sn.
    std::map<std::string, std::string> info;
    Json::Value data;
    if (ParseJsonText(WriteCompact(root["data"]), data) && data.isObject()) {
        for (const std::string& key : data.getMemberNames()) {
            const Json::Value& v = data[key];
            if (v.isBool() || v.isIntegral()) {
                info.emplace(key, JsonScalarText(v));
            } else if (v.isString()) {
                std::string text = v.asString();
                if (key == "photo" && text.find("http") == std::string::npos) text = g_strUserPhotoBase + text;
                info.emplace(key, text);
            } else if (v.isNull()) {
                info.emplace(key, "");
            }
        }
    }
    // emplace keeps an entry that exists, so appName and token from the reply win over the local
    // ones, while sn is assigned and always names this device.
    info.emplace("appName", g_strAppName);
    info.emplace("token", StoredAccountToken());
    info["sn"] = g_strDeviceSN;
    HandOverAccountInfo(std::move(info));
    Post(WM_REFRESH_USER_PANEL);
}

}  // namespace

// The stored type is tested, so a real such as 1.5 falls through to "". Unsigned is handled apart
// for integers above the signed range.
std::string JsonScalarText(const Json::Value& value) {
    if (value.isBool()) return value.asBool() ? "true" : "false";
    if (value.type() == Json::intValue) return std::to_string(value.asLargestInt());
    if (value.type() == Json::uintValue) return std::to_string(value.asLargestUInt());
    if (value.isString()) return value.asString();
    return "";
}

std::string BuildFormFields(const std::string& paramJson) {
    Json::Value root;
    if (!ParseJsonText(paramJson, root) || !root.isObject()) return "";
    Json::Value param;
    if (!ParseJsonText(WriteCompact(root["param"]), param) || !param.isObject()) return "";
    std::string body;
    for (const std::string& key : param.getMemberNames()) {  // ascending key order
        if (!body.empty()) body += "&";
        // {"b":2,"a":"x&y=z"} becomes a=x%26y%3Dz&b=2. A value with no scalar text, such as null
        // or an array, still sends its key, as in e=.
        body += UrlEncode(key) + "=" + UrlEncode(JsonScalarText(param[key]));
    }
    return body;
}

std::string StoredAccountToken() {
    const std::string stored = g_ConctrlIni.ReadIniString(kUserInfo, "Token", "");
    std::string token;
    if (stored.empty() || DecryptString(stored, token) != 0) return "";
    return token;
}

void StoreAccountToken(const std::string& token) {
    std::string enciphered;
    if (EncryptString(token, enciphered) != 0) {
        LOG_ERROR("Encrypt Token Failed");
        return;
    }
    g_ConctrlIni.WriteIniString(kUserInfo, "Token", enciphered);
}

// Token and ID are read at each call, so a repeat after an automatic sign-in carries the new ones.
std::vector<std::string> AccountRequestHeaders(std::size_t bodyLength) {
    return BuildServiceHeaderLines(bodyLength, g_bInternationalEdition, StoredAccountToken(),
                                   g_ConctrlIni.ReadIniString(kUserInfo, "ID", ""));
}

bool IsAccountServiceUrl(const std::string& url) {
    std::string normalized, account, signIn;
    if (!yp::base::NormalizeServiceUrl(url, normalized)) return false;
    const std::string host = yp::base::UrlHost(normalized);
    const std::string scheme = yp::base::UrlScheme(normalized);
    auto same = [&](const std::string& base) {
        std::string b;
        return yp::base::NormalizeServiceUrl(base, b) && yp::base::UrlHost(b) == host &&
               yp::base::UrlScheme(b) == scheme;
    };
    // The address is sent as given, not normalised, so its own scheme is compared as well. The
    // empty-host test keeps two hostless addresses from matching each other.
    return !host.empty() && (same(g_strAccountServiceBase) || same(g_strSignInServiceBase)) &&
           yp::base::UrlScheme(url) == scheme;
}

bool IsPageCallback(const std::string& name) {
    const std::string prefix = "yelk.";
    // One leading "yelk." is removed and the rest must be a plain identifier: "yelk.onPage"
    // passes, "yelk.a.b" and "a.b" fail on the remaining dot, and "yelk." alone fails as empty.
    return IsPlainIdentifier(name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name);
}

bool IsPlainIdentifier(const std::string& name) {
    if (name.empty() || name.size() > 128) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// callback goes into the script unquoted, so it must have passed IsPageCallback. Only the parsed
// value is written back: text after the JSON, as in {"code":5}; alert(1), is gone from the script.
std::string PageScriptFor(const std::string& callback, const std::string& reply) {
    Json::Value root;
    const std::string argument = ParseJsonText(reply, root) ? WriteCompact(root) : WriteCompact(Json::Value(reply));
    return "return " + callback + "(" + argument + ")";
}

int CFormulaNetRequest::SendRequest(int kind, std::string method, std::string options, std::string param,
                                    std::string callback) {
    // The worker uses m_request through a pointer, and the join keeps it in place until the
    // exchange ends. Concurrent requests need an object each, since a second call would overwrite
    // the record. The return value is 0 whatever the outcome.
    m_request =
        FormulaRequestInfo{kind, std::move(method), std::move(options), std::move(param), std::move(callback), this};
    std::thread worker(&CFormulaNetRequest::NetRequestThread, &m_request);
    worker.join();
    return 0;
}

int CFormulaNetRequest::NetRequestThread(FormulaRequestInfo* record) {
    const char* fn = "CFormulaNetRequest::NetRequestThread";
    const std::string serial = g_strDeviceSN;
    std::string url;
    Json::Value root;
    if (ParseJsonText(record->m_strParam, root) && root.isObject() && root["url"].isString())
        url = root["url"].asString();
    std::string body = BuildFormFields(record->m_strParam);
    std::string extra;
    if (record->m_nKind == UserInformation) {
        extra = "u_id=" + std::to_string(g_ConctrlIni.ReadIniInt(kUserInfo, "ID", 0)) + "&sn=" + UrlEncode(serial);
    } else if (record->m_nKind == AutoSignIn) {
        // The saved name and password go straight into the body and not into the record, so the
        // error line that prints m_strParam cannot hold them.
        extra = "username=" + UrlEncode(ReadCredential(kFormulaNameFile)) +
                "&password=" + UrlEncode(ReadCredential(kFormulaPasswordFile));
    }
    if (!extra.empty()) body += (body.empty() ? "" : "&") + extra;

    // Checked before the headers are built, since those carry the account token. A refused request
    // ends here without running the page's callback.
    if (!IsAccountServiceUrl(url)) {
        g_LogWriter.Error("[%s--%d]Refused Url = %s", fn, __LINE__, yp::base::RedactForLog(url).c_str());
        return 0;
    }
    if (!record->m_strCallback.empty() && !IsPageCallback(record->m_strCallback)) {
        g_LogWriter.Error("[%s--%d]Refused Callback = %s", fn, __LINE__,
                          yp::base::RedactForLog(record->m_strCallback).c_str());
        return 0;
    }

    yp::base::HttpExchange request;
    if (record->m_strMethod == "POST") {
        request.method = yp::base::HttpMethod::kPost;
        g_LogWriter.Info("[%s--%d]PostUrl = %s, strAdditionalData:%s", fn, __LINE__,
                         yp::base::RedactForLog(url).c_str(), yp::base::RedactForLog(body).c_str());
        request.body = body;
    } else {
        // An address that already has a query is sent unchanged and the form fields are not added:
        // /api/p?x=1 stays so, while /api/q gains ?a=1+2&b=3.
        if (url.find('?') == std::string::npos) url += "?" + body;
        g_LogWriter.Info("[%s--%d]GetUrl = %s", fn, __LINE__, yp::base::RedactForLog(url).c_str());
    }
    request.url = url;
    // Must follow the choice of method: a GET leaves request.body empty and so announces length 0.
    request.headers = AccountRequestHeaders(request.body.size());
    yp::base::HttpReply reply;
    if (!yp::base::PerformHttpExchange(request, reply) || !reply.Ok()) {
        g_LogWriter.Error(
            "[%s--%d]SendHttpRequest: res = %d, res_code = %d, strErrorCurl= %s, m_strParam = %s, ResponseContent = %s",
            fn, __LINE__, reply.curlCode, static_cast<int>(reply.status), reply.error.c_str(),
            yp::base::RedactForLog(record->m_strParam).c_str(), "");
        return 0;
    }
    record->m_pOwner->ProcessNetRequestContent(reply.body, record);
    return 0;
}

void CFormulaNetRequest::ProcessNetRequestContent(std::string reply, FormulaRequestInfo* record) {
    const char* fn = "CFormulaNetRequest::ProcessNetRequestContent";
    Json::Value root;
    if (ParseJsonText(reply, root)) {
        g_LogWriter.Info("[%s--%d]ValueType = %d, ResponseContent:%s", fn, __LINE__, static_cast<int>(root.type()),
                         yp::base::RedactForLog(reply).c_str());
        // Anything but an integral code, including the string "1000", counts as 0 and so as
        // neither success nor expiry.
        const int code = root.isObject() && root["code"].isIntegral() ? root["code"].asInt() : 0;
        if (!root.isObject()) root = Json::Value(Json::objectValue);
        if (code == 1000) {
            switch (record->m_nKind) {
                case LoginPage:
                    SignInPageSucceeded(root, *record, false);
                    break;
                case RegisterPage:
                    SignInPageSucceeded(root, *record, true);
                    break;
                case UserInformation:
                    StoreUserInformation(root);
                    break;
                case AutoSignIn:
                    StoreSignIn(root);
                    SetSignedIn(true);
                    break;
                default:
                    break;
            }
        } else if (code == 1002) {
            // Cleared first, because the flag is how the nested sign-in reports back: a "true"
            // left from earlier would make the check below repeat the request after a failed
            // sign-in.
            SetSignedIn(false);
            const std::string name = ReadCredential(kFormulaNameFile);
            const std::string password = ReadCredential(kFormulaPasswordFile);
            // The last two tests end the recursion. The longest run is three requests: the
            // original, the sign-in and the repeat, whose own 1002 opens the login page.
            if (name.empty() || password.empty() || record->m_nKind == AutoSignIn || record->m_bRetry) {
                Post(WM_OPEN_LOGIN_PAGE);
            } else {
                Json::Value param(Json::objectValue);
                param["url"] = g_strSignInServiceBase + "/api/v1/login";
                FormulaRequestInfo signIn{AutoSignIn, "POST", "", WriteCompact(param), "", this};
                NetRequestThread(&signIn);
                if (g_ConctrlIni.ReadIniString(kUserInfo, "IsLogin", "") == "true") {
                    // The copy keeps kind, param and callback. The repeat runs the callback with
                    // its own reply, so the return skips the one below and the page is not
                    // answered twice.
                    FormulaRequestInfo retry = *record;
                    retry.m_bRetry = true;
                    NetRequestThread(&retry);
                    return;
                }
            }
        } else if (record->m_nKind == AutoSignIn) {
            // The outer 1002 call posts nothing after a refused sign-in, so the login page is
            // asked for here.
            Post(WM_OPEN_LOGIN_PAGE);
        }
    }
    if (!record->m_strCallback.empty()) {
        g_strPageScript = PageScriptFor(record->m_strCallback, reply);
        Post(WM_RUN_PAGE_SCRIPT);
    }
}
