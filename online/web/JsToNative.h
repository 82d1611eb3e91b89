#pragma once
// The page bridge: the one function the account pages call (a JSON text
// naming a command), and running answer scripts in the open page.
#include <string>

// What the bridge needs of the web window's view.
class IWebPageView {
public:
    virtual void LoadPage(const std::string& url) = 0;
    virtual void RunPageScript(const std::string& script) = 0;
    // The kind of page shown (AccountRequestKind 1-4): the kind of the
    // page's account requests.
    virtual int PageKind() const = 0;

protected:
    ~IWebPageView() = default;
};

// The open web window's view; null while none is open.
extern IWebPageView* g_hWebView;
// Pages deep by FORWARD; 1 at start.
extern int g_nWebPageDepth;
// The "param" of the last FORWARD (JSON text).
extern std::string g_strFormulaParam;

inline constexpr const char* kBridgeReturnText = "C ++ execution complete!";

// One call of the page: the command in upper case, "option" and "param" as
// JSON texts ("null" when absent) and the answer's target ("yelk." and a
// plain identifier, "" when the callback is anything else).
struct BridgeCall {
    std::string tag, option = "null", param = "null", target;
    bool parsed = false;  // the argument was a JSON object
};
BridgeCall ReadBridgeCall(const std::string& argument);

// Runs script in the open page ("return ..." scripts inside a function);
// logged without secrets. Nothing without a view.
void NativeToRunJs(std::string script);
// The command of argument; always kBridgeReturnText.
std::string jsToNative(const std::string& argument);
// The page's language tag of a program language code ("en" for others).
std::string LanguageTagFor(const std::string& code);
