/*
 * Carries commands from the account pages into the program and answers back as scripts. A JSON
 * text is first split into command, option, param and answer target; the network is then tested,
 * and one branch runs per command. Branches either post a message to the main window, start an
 * account request, or build a JSON object that is sent to the page's callback. Pages share data
 * through two globals: the text stored by the last FORWARD, and the account map, into which
 * GETPARAM merges that text before it looks up the names asked for.
 */
#include "online/web/JsToNative.h"

#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/ProgramMessages.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/TranslateText.h"
#include "online/FormulaNetRequest.h"
#include "online/OnlineGlobals.h"
#include "platform/base/RedactForLog.h"
#include "platform/web_view/WebView.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinProcess.h"

#include <json/json.h>

#include <algorithm>
#include <map>

IWebPageView* g_hWebView = nullptr;
int g_nWebPageDepth = 1;
std::string g_strFormulaParam;

namespace {

std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

std::string Styled(const Json::Value& value) { return value.toStyledString(); }

void PostToMain(UINT message) {
    // Posting returns without waiting for the window to handle the message, so a command such as
    // CLOSE does not run the window's handler inside the page's own call. Without a main window
    // the message is dropped.
    if (g_hMainWnd) ::PostMessage(g_hMainWnd, message, 0, 0);
}

bool IsWebAddress(const std::string& url) {
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// Scalar member text: booleans, integers, strings; empty for the rest.
std::string ScalarText(const Json::Value& v) {
    // Whole numbers pass the integer test even when written as reals, so 3.0 gives "3", while 2.5,
    // null, arrays and objects give "". Callers treat that empty text as no value.
    if (v.isBool()) return v.asBool() ? "true" : "false";
    if (v.isInt64() || v.isUInt64()) return v.isInt64() ? std::to_string(v.asInt64()) : std::to_string(v.asUInt64());
    if (v.isString()) return v.asString();
    return "";
}

using Call = BridgeCall;

}  // namespace

BridgeCall ReadBridgeCall(const std::string& argument) {
    BridgeCall call;
    Json::Value root;
    // Member access by name needs an object, so arrays and plain values leave here with the
    // defaults: an empty tag matches no command and an empty target gets no answer.
    if (!ParseJsonText(argument, root) || !root.isObject()) return call;
    call.parsed = true;
    call.tag = root["tagname"].isString() ? root["tagname"].asString() : "";
    if (root.isMember("option")) call.option = Styled(root["option"]);
    if (root.isMember("param")) call.param = Styled(root["param"]);
    const std::string callback = root["callback"].isString() ? root["callback"].asString() : "";
    // Only a plain name may become part of a script.
    if (IsPlainIdentifier(callback)) call.target = "yelk." + callback;
    // Commands are compared in upper case, so "lang" and "Lang" both reach LANG. Only a to z are
    // changed, which keeps the result independent of the locale.
    for (char& c : call.tag)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return call;
}

namespace {

void Answer(const Call& call, const Json::Value& object) {
    if (call.target.empty()) return;
    NativeToRunJs("return " + call.target + "(" + Compact(object) + ")");
}

Json::Value Parsed(const std::string& text) {
    Json::Value v;
    // Failure gives a JSON null, the same value an absent option or param ("null") parses to.
    // Callers therefore check for an object before they read members.
    if (!ParseJsonText(text, v)) return Json::Value();
    return v;
}

void Forward(const Call& call) {
    const Json::Value param = Parsed(call.param);
    // An empty object stands in for anything else, so the member reads below find null and fall
    // back to their defaults instead of failing on an array or string.
    const Json::Value obj = param.isObject() ? param : Json::Value(Json::objectValue);
    const std::string url = obj["url"].isString() ? obj["url"].asString() : "";
    const std::string type = obj["type"].isString() ? obj["type"].asString() : "";
    const int replace = obj["replace"].isInt() ? obj["replace"].asInt() : 0;
    // Kept for a later GETPARAM from the page being opened. A FORWARD without "param" leaves the
    // earlier text in place.
    if (obj.isMember("param")) g_strFormulaParam = Styled(obj["param"]);
    const std::string address = type == "h5" ? url : g_strAccountPagesBase + url;
    if (!CWebView::SameOrigin(address, g_strAccountPagesBase)) {
        // Pages of other sites open in the browser, never in the view.
        if (IsWebAddress(address)) ShellExecuteOpen(address);
        return;
    }
    if (g_hWebView) g_hWebView->LoadPage(address);
    // A replacing page starts the count again at 1 and switches back off; any other page adds one,
    // so going from 1 to 2 switches it on. Pages sent to the browser have already returned and do
    // not count.
    g_nWebPageDepth = replace == 1 ? 1 : g_nWebPageDepth + 1;
    PostToMain(g_nWebPageDepth > 1 ? WM_WEB_BACK_ON : WM_WEB_BACK_OFF);
}

void GetParam(const Call& call) {
    const Json::Value stored = Parsed(g_strFormulaParam);
    if (stored.isObject()) {
        for (const std::string& key : stored.getMemberNames()) {
            const Json::Value& v = stored[key];
            // The map holds only text, so a "binary" string is stored as JSON with its quotes:
            // AAA= becomes "AAA=" in quotes, and the parse further down restores the plain string.
            // Other members are stored as scalar text.
            g_mapAccountInfo[key] = key == "binary" && v.isString() ? Compact(v) : ScalarText(v);
        }
    }
    Json::Value answer(Json::objectValue);
    const Json::Value param = Parsed(call.param);
    const Json::Value list = param.isObject() ? param["list"] : Json::Value();
    if (list.isArray()) {
        for (const Json::Value& item : list) {
            if (!item.isString()) continue;
            const std::string name = item.asString();
            auto it = g_mapAccountInfo.find(name);
            std::string value = it != g_mapAccountInfo.end() ? it->second : "";
            // The "0" default applies only when the map has no product_type and the stored text
            // does not contain that word anywhere. An entry that exists but is empty gets no
            // default and is left out, like other empty values.
            if (it == g_mapAccountInfo.end() && name == "product_type")
                value = g_strFormulaParam.find("product_type") == std::string::npos ? "0" : "";
            if (value.empty()) continue;
            if (name == "binary") {
                Json::Value binary;
                answer[name] = ParseJsonText(value, binary) ? binary : Json::Value(value);
            } else {
                answer[name] = value;
            }
        }
    }
    Answer(call, answer);
}

void SaveUser(const Call& call) {
    Json::Value answer(Json::objectValue);
    if (g_ConctrlIni.ReadIniString("UserInfo", "IsSaveUser", "") == "true") {
        answer["isSave"] = true;
        std::string name;
        // The name is added only when the file was read and is not empty; otherwise the page still
        // gets isSave true, without a username.
        if (ReadEncryptedFile(kFormulaNameFile, name) == 0 && !name.empty()) answer["username"] = name;
    } else {
        answer["isSave"] = false;
    }
    Answer(call, answer);
}

void UpdateParam(const Call& call) {
    const Json::Value param = Parsed(call.param);
    if (param.isObject()) {
        for (const std::string& key : param.getMemberNames()) {
            auto it = g_mapAccountInfo.find(key);
            // Only keys already in the map change; unknown ones are ignored. A value that is not
            // scalar empties the entry, and GETPARAM then leaves it out.
            if (it != g_mapAccountInfo.end()) it->second = ScalarText(param[key]);
        }
    }
    Answer(call, Json::Value(Json::objectValue));
}

void UpdateView(const Call& call) {
    const Json::Value param = Parsed(call.param);
    const Json::Value list = param.isObject() ? param["list"] : Json::Value();
    if (list.isArray())
        for (const Json::Value& item : list)
            if (item.isString() && item.asString() == "FormulaPanel") PostToMain(WM_USER_PANEL_CHANGED);
    Answer(call, Json::Value(Json::objectValue));
}

void SendAccountRequest(const Call& call, const char* method) {
    CFormulaNetRequest request;
    request.SendRequest(g_hWebView ? g_hWebView->PageKind() : 0, method, call.option, call.param, call.target);
}

}  // namespace

std::string LanguageTagFor(const std::string& code) {
    static const std::map<std::string, std::string> tags = {
        {"zho", "zh-Hans"}, {"zho_nan", "zh-Hant"}, {"eng", "en"}, {"rus", "ru"}, {"fra", "fr"},
        {"ita", "it"},      {"spa", "es"},          {"deu", "de"}, {"por", "pt"}, {"jpn", "ja"},
        {"vie", "vi"},      {"ces", "cs"},          {"kor", "ko"}, {"ara", "en"}, {"rou", "ro"}};
    auto it = tags.find(code);
    // Codes match exactly, in lower case as listed; an unknown or empty code falls back to "en".
    return it == tags.end() ? "en" : it->second;
}

void NativeToRunJs(std::string script) {
    if (!g_hWebView) return;
    // A return statement is valid only inside a function, so "return yelk.x({})" becomes
    // "(function () { return yelk.x({}); })()". Scripts with another beginning run unchanged.
    if (script.rfind("return ", 0) == 0) script = "(function () { " + script + "; })()";
    g_LogWriter.Info("[%s--%d]strJS:%s", "NativeToRunJs", __LINE__, yp::base::RedactForLog(script).c_str());
    g_hWebView->RunPageScript(script);
}

std::string jsToNative(const std::string& argument) {
    const Call call = ReadBridgeCall(argument);
    // The test comes after parsing because the offline answer needs the call's target. It stands
    // before every command, so even a local one such as CLOSE is not carried out offline.
    if (!CheckNetworkConnectionStatus()) {
        Json::Value offline(Json::objectValue);
        offline["network"] = 0;
        Answer(call, offline);
        PostToMain(WM_NETWORK_ERROR);
        return kBridgeReturnText;
    }
    const std::string& tag = call.tag;
    if (tag == "GET") {
        SendAccountRequest(call, "GET");
    } else if (tag == "POST") {
        const Json::Value option = Parsed(call.option);
        // The choice is written before the request goes out, and only when the page sent one. Only
        // the boolean true counts as "true"; the text "true" or the number 1 is written as
        // "false".
        if (option.isObject() && option.isMember("isSaveUser"))
            g_ConctrlIni.WriteIniString(
                "UserInfo", "IsSaveUser",
                option["isSaveUser"].isBool() && option["isSaveUser"].asBool() ? "true" : "false");
        SendAccountRequest(call, "POST");
    } else if (tag == "FORWARD") {
        Forward(call);
    } else if (tag == "GETPARAM") {
        GetParam(call);
    } else if (tag == "BACK") {
        PostToMain(WM_WEB_ACTION);
    } else if (tag == "CLOSE") {
        PostToMain(WM_CLOSE_WEB_WINDOW);
    } else if (tag == "GOBROWSER") {
        const Json::Value param = Parsed(call.param);
        const std::string url = param.isObject() && param["url"].isString() ? param["url"].asString() : "";
        if (IsWebAddress(url)) ShellExecuteOpen(url);
    } else if (tag == "SAVEUSER") {
        SaveUser(call);
    } else if (tag == "OVERSEAS") {
        Json::Value answer(Json::objectValue);
        answer["overseas"] = g_bInternationalEdition ? 0 : 1;
        Answer(call, answer);
    } else if (tag == "LOGOUT") {
        PostToMain(WM_LOGIN_FINISHED);
    } else if (tag == "WARNING") {
        const Json::Value param = Parsed(call.param);
        const std::string msg = param.isObject() && param["msg"].isString() ? param["msg"].asString() : "";
        ShowMessageDialog(g_hMainWnd, msg, "", MSG_ICON_INFO);
    } else if (tag == "UPDATEPARAM") {
        UpdateParam(call);
    } else if (tag == "UPDATEVIEW") {
        UpdateView(call);
    } else if (tag == "UPDATEHEADER") {
        const Json::Value param = Parsed(call.param);
        const std::string title = param.isObject() && param["title"].isString() ? param["title"].asString() : "";
        g_strWebTitle = TranslateText(title);
        PostToMain(WM_WEB_TITLE);
    } else if (tag == "LANG") {
        Json::Value answer(Json::objectValue);
        answer["lang"] = LanguageTagFor(g_strLanguage);
        Answer(call, answer);
    }
    return kBridgeReturnText;
}
