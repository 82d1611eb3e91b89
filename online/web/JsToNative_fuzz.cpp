// The page bridge's argument: any text gives a call whose target is a plain
// name and whose option and param are JSON texts, and every answer the
// commands without outside effects send back is a call of that target with
// one JSON object.
#include "core/Globals.h"
#include "online/FormulaNetRequest.h"
#include "online/OnlineGlobals.h"
#include "online/web/JsToNative.h"

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

struct RecordingView : IWebPageView {
    std::vector<std::string> scripts;
    void LoadPage(const std::string&) override {}
    void RunPageScript(const std::string& script) override { scripts.push_back(script); }
    int PageKind() const override { return 1; }
};

void Require(bool condition) {
    if (!condition) std::abort();
}

bool IsJson(const std::string& text, Json::Value* out = nullptr) {
    Json::Value v;
    if (!ParseJsonText(text, v)) return false;
    if (out) *out = v;
    return true;
}

// Commands that reach the network, the browser or a message box stay out.
const std::set<std::string> kLocalCommands = {"GETPARAM",   "SAVEUSER", "OVERSEAS", "LANG",   "UPDATEPARAM",
                                              "UPDATEVIEW", "BACK",     "CLOSE",    "LOGOUT", "NOSUCH"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const BridgeCall call = ReadBridgeCall(text);
    if (!call.target.empty()) {
        Require(call.target.rfind("yelk.", 0) == 0);
        Require(IsPlainIdentifier(call.target.substr(5)));
    }
    Require(IsJson(call.option));
    Require(IsJson(call.param));
    if (!call.parsed || !kLocalCommands.count(call.tag)) return 0;

    static RecordingView view;
    view.scripts.clear();
    g_hWebView = &view;
    g_hMainWnd = nullptr;
    g_pfnNetworkTest = [] { return 1; };
    g_strAccountPagesBase = "https://pages.example/";
    g_mapAccountInfo = {{"name", "Ann"}, {"binary", "{\"a\":1}"}, {"token", "t"}};
    g_strFormulaParam = call.param;
    Require(jsToNative(text) == kBridgeReturnText);
    const std::string head = "(function () { return " + call.target + "(";
    const std::string tail = "); })()";
    for (const std::string& script : view.scripts) {
        Require(!call.target.empty());
        Require(script.size() >= head.size() + tail.size() && script.rfind(head, 0) == 0);
        Require(script.compare(script.size() - tail.size(), tail.size(), tail) == 0);
        Json::Value answer;
        Require(IsJson(script.substr(head.size(), script.size() - head.size() - tail.size()), &answer));
        Require(answer.isObject());
    }
    g_hWebView = nullptr;
    return 0;
}
