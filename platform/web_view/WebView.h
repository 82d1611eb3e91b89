#pragma once
// An embedded web view (Qt WebEngine) inside a window of the window
// library: loading, showing and hiding, going back, scripts with their
// result, the main frame's load end, a navigation filter, and one bridge
// function that the pages of a single origin may call.
#include "platform/dui/UIlib.h"

#include <functional>
#include <memory>
#include <string>

class CWebView {
public:
    // Receives the page's text; runs on the user-interface thread.
    using BridgeHandler = std::function<void(const std::string& text)>;
    // Asked for every main-frame navigation the page starts; false blocks it.
    using NavigationFilter = std::function<bool(const std::string& url)>;

    // A view over rc (client pixels) of window; profile data goes to
    // profileFolder (made private to the user; "" keeps nothing on disk).
    // The first view's folder serves the process. Hidden until Show(true).
    // A closed view leaves a blank page behind whose renderer the next
    // view takes over (its history starts with its own first page).
    CWebView(HWND window, RECT rc, const std::string& profileFolder);
    ~CWebView();
    CWebView(const CWebView&) = delete;
    CWebView& operator=(const CWebView&) = delete;

    void LoadUrl(const std::string& url);
    // Stops the load under way (its end is reported as not ok).
    void Stop();
    std::string CurrentUrl() const;
    void Show(bool show);
    bool IsShown() const;
    // False when there is no earlier entry.
    bool GoBack();
    // Runs script in the main frame; result (may be empty) gets the value as
    // text: strings as they are, other values as JSON.
    void RunScript(const std::string& script, std::function<void(const std::string&)> result = nullptr);
    // Called once per main-frame load with its outcome.
    void OnMainFrameLoaded(std::function<void(bool ok)> handler);
    // Called when a main-frame load fails (not when it is stopped or
    // replaced), with the address and the engine's error text. The view shows
    // no error page of its own: its window says what went wrong.
    void OnMainFrameFailed(std::function<void(const std::string& url, const std::string& error)> handler);
    void SetNavigationFilter(NavigationFilter filter);
    // The global function name(text) for pages whose origin (scheme, host,
    // port) equals that of originUrl; it returns returnText at once.
    void InstallBridge(const std::string& name, const std::string& originUrl, const std::string& returnText,
                       BridgeHandler handler);
    // True when url has the same scheme, host and port as originUrl.
    static bool SameOrigin(const std::string& url, const std::string& originUrl);
    // Whether a closed view's blank page is ready for the next (tests wait).
    static bool HasSparePage();
    // The widget of the view (tests render it).
    QWidget* Widget() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// Settings Qt WebEngine needs before the application object exists; called
// by the program and the tests (also done by this library's static set-up).
void PrepareWebViewEnvironment();
