/*
 * Hosts a Qt WebEngine page in a child widget of a window and joins it to the program through
 * callbacks and a script bridge. The views share one profile, created by the first of them. Loads,
 * history and scripts go through the view's FilteredPage, whose signals come back as the loaded
 * and failed handlers. Text from a page travels from the injected function over the web channel to
 * WebBridgeObject::call and on to the handler. Closing a view prepares a spare blank page, which
 * the next constructor takes if it has finished loading.
 */
#include "platform/web_view/WebView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

// The last argument of setenv is 0, so a value already set in the environment wins.
void PrepareWebViewEnvironment() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine's sandbox cannot run as root (containers, CI).
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

namespace {

// Its initializer runs during static set-up, ahead of an application object built in main, because
// Qt reads the shared-context attribute when that object is constructed.
const bool kPrepared = [] {
    PrepareWebViewEnvironment();
    return true;
}();

QString OriginOf(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return {};
    const int port = url.port(url.scheme() == "https" ? 443 : url.scheme() == "http" ? 80 : -1);
    return url.scheme().toLower() + "://" + url.host().toLower() + ":" + QString::number(port);
}

// One profile for the process (the engine wants it to outlive its pages),
// its data in the first view's folder, private to the user.
QWebEngineProfile* SharedProfile(const std::string& folder) {
    // The initializer runs on the first call only, so the folder of a later call has no effect.
    static QWebEngineProfile* profile = [&folder] {
        if (folder.empty()) return new QWebEngineProfile(qApp);  // nothing on disk
        // The folder is made and closed to other users before the profile exists, so that cookies
        // and cache are created inside an already private place.
        QDir().mkpath(QString::fromStdString(folder));
        ::chmod(folder.c_str(), 0700);
        // A profile with a storage name keeps its data on disk; the unnamed one above is off the
        // record.
        auto* p = new QWebEngineProfile(QStringLiteral("YelkPlimbAccount"), qApp);
        p->setPersistentStoragePath(QString::fromStdString(folder + "/storage"));
        p->setCachePath(QString::fromStdString(folder + "/cache"));
        return p;
    }();
    return profile;
}

class FilteredPage : public QWebEnginePage {
public:
    FilteredPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}
    CWebView::NavigationFilter filter;
    bool blankLoaded = false;  // a spare page's "about:blank" is there

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        // Subframes are not filtered. A spare page has no filter yet, so its "about:blank" load
        // passes too.
        if (!isMainFrame || !filter) return true;
        return filter(url.toString().toStdString());
    }
};

// A page left on "about:blank" between views: its renderer process runs
// already, so the next view's first page need not wait for one to start.
FilteredPage* g_sparePage = nullptr;

void DeleteSparePage() {
    delete g_sparePage;  // before the profile, which goes with the application
    g_sparePage = nullptr;
}

// Only once its blank page is there: that load's end must not reach a view.
FilteredPage* TakeSparePage(QWebEngineProfile* profile) {
    // A page stays tied to the profile it was built with, so it can only go to a view of the same
    // one. On null the constructor builds a fresh page.
    if (!g_sparePage || !g_sparePage->blankLoaded || g_sparePage->profile() != profile) return nullptr;
    FilteredPage* page = g_sparePage;
    g_sparePage = nullptr;
    // Removes the blankLoaded connection made in KeepSparePage; the new view connects its own
    // handlers afterwards.
    QObject::disconnect(page, &QWebEnginePage::loadFinished, nullptr, nullptr);
    return page;
}

void KeepSparePage(QWebEngineProfile* profile) {
    // Keeps at most one spare, and starts none while the application is being torn down and the
    // profile is about to go.
    if (g_sparePage || QCoreApplication::closingDown()) return;
    // A static initializer, so the clean-up routine is registered once however many views close.
    static const bool cleanup = [] {
        qAddPostRoutine(DeleteSparePage);
        return true;
    }();
    (void)cleanup;
    FilteredPage* page = new FilteredPage(profile, nullptr);
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [page] { page->blankLoaded = true; });
    page->load(QUrl(QStringLiteral("about:blank")));
    g_sparePage = page;
}

}  // namespace

// The object the pages reach through the web channel.
class WebBridgeObject : public QObject {
    Q_OBJECT
public:
    // Set by InstallBridge and cleared by ~CWebView, so that a late call from the page finds null
    // instead of a destroyed Impl.
    CWebView::Impl* owner = nullptr;
    Q_INVOKABLE void call(const QString& text);
};

struct CWebView::Impl {
    QWidget* host = nullptr;
    HWND hostHandle = nullptr;
    QWebEngineProfile* profile = nullptr;
    QWebEngineView* view = nullptr;
    FilteredPage* page = nullptr;
    QWebChannel* channel = nullptr;
    WebBridgeObject* bridge = nullptr;
    // In the form OriginOf gives; both the injected script and WebBridgeObject::call compare
    // against it.
    QString origin;
    BridgeHandler handler;
    std::function<void(bool)> onLoaded;
    std::function<void(const std::string&, const std::string&)> onFailed;
    // A spare page's "about:blank" goes from the history with the first load.
    bool forgetFirstEntry = false;
};

void WebBridgeObject::call(const QString& text) {
    // The main frame may have left the bridge's origin since the script ran.
    if (!owner || !owner->handler || OriginOf(owner->page->url()) != owner->origin) return;
    owner->handler(text.toStdString());
}

CWebView::CWebView(HWND window, RECT rc, const std::string& profileFolder) : d(std::make_unique<Impl>()) {
    QWidget* top = GetWindowWidget(window);
    d->host = new QWidget(top);
    // rc holds edges while Qt wants a size: left 10 and right 210 give a width of 200.
    d->host->setGeometry(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    auto* layout = new QVBoxLayout(d->host);
    layout->setContentsMargins(0, 0, 0, 0);
    d->profile = SharedProfile(profileFolder);
    d->page = TakeSparePage(d->profile);
    // Must be recorded before the fresh page is built below, as afterwards d->page is set in both
    // cases.
    d->forgetFirstEntry = d->page != nullptr;
    if (d->page)
        d->page->setParent(d->host);
    else
        d->page = new FilteredPage(d->profile, d->host);
    d->view = new QWebEngineView(d->host);
    d->view->setPage(d->page);
    layout->addWidget(d->view);
    d->host->hide();
    // The host is the context object, so the connection ends with it, before Impl is freed. The
    // history is cleared ahead of the handler, so a GoBack from inside onLoaded no longer sees the
    // blank entry.
    QObject::connect(d->page, &QWebEnginePage::loadFinished, d->host, [impl = d.get()](bool ok) {
        if (impl->forgetFirstEntry) {
            impl->forgetFirstEntry = false;
            impl->page->history()->clear();
        }
        if (impl->onLoaded) impl->onLoaded(ok);
    });
    d->page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    QObject::connect(
        d->page, &QWebEnginePage::loadingChanged, d->host, [impl = d.get()](const QWebEngineLoadingInfo& info) {
            // A stopped load has a status of its own and does not pass this test; it still reaches
            // onLoaded through loadFinished.
            if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || info.isErrorPage() || !impl->onFailed)
                return;
            impl->onFailed(info.url().toString().toStdString(),
                           info.errorString().toStdString() + " (" + std::to_string(info.errorCode()) + ")");
        });
}

CWebView::~CWebView() {
    // The order matters: the bridge lets go of Impl first, then the view goes before the page it
    // shows, and the host, parent of what is left, goes last.
    if (d->bridge) d->bridge->owner = nullptr;
    delete d->view;
    delete d->page;
    delete d->host;
    KeepSparePage(d->profile);
}

void CWebView::LoadUrl(const std::string& url) { d->page->load(QUrl(QString::fromStdString(url))); }

void CWebView::Stop() { d->page->triggerAction(QWebEnginePage::Stop); }

std::string CWebView::CurrentUrl() const { return d->page->url().toString().toStdString(); }

void CWebView::Show(bool show) { d->host->setVisible(show); }

bool CWebView::IsShown() const { return d->host->isVisible(); }

bool CWebView::GoBack() {
    // Until the first load on a taken-over page ends, the entry behind it is "about:blank", so
    // going back is refused.
    if (d->forgetFirstEntry || !d->page->history()->canGoBack()) return false;
    d->page->history()->back();
    return true;
}

void CWebView::RunScript(const std::string& script, std::function<void(const std::string&)> result) {
    // The callback runs later, when the engine has the value, so result is captured by copy.
    d->page->runJavaScript(QString::fromStdString(script), [result](const QVariant& value) {
        if (!result) return;
        // An undefined result arrives as an invalid QVariant and is passed on as an empty string.
        if (value.typeId() == QMetaType::QString || !value.isValid()) {
            result(value.toString().toStdString());
            return;
        }
        // A JSON document holds an array or object at the top, so the value is wrapped in an array
        // and the brackets are cut off again: 42 becomes "[42]", then "42".
        result(QJsonDocument::fromVariant(QVariantList{value})
                   .toJson(QJsonDocument::Compact)
                   .mid(1)
                   .chopped(1)
                   .toStdString());
    });
}

void CWebView::OnMainFrameLoaded(std::function<void(bool ok)> handler) { d->onLoaded = std::move(handler); }

void CWebView::OnMainFrameFailed(std::function<void(const std::string&, const std::string&)> handler) {
    d->onFailed = std::move(handler);
}

// The filter lives on the page, not in Impl, because acceptNavigationRequest asks for it there.
void CWebView::SetNavigationFilter(NavigationFilter filter) { d->page->filter = std::move(filter); }

bool CWebView::SameOrigin(const std::string& url, const std::string& originUrl) {
    const QString a = OriginOf(QUrl(QString::fromStdString(url)));
    // Without the empty check two addresses without a host would count as the same origin.
    return !a.isEmpty() && a == OriginOf(QUrl(QString::fromStdString(originUrl)));
}

// The injected script defines window[name] on matching pages. The channel connects asynchronously,
// so texts sent before that wait in a queue and are delivered in order once the bridge object
// arrives.
void CWebView::InstallBridge(const std::string& name, const std::string& originUrl, const std::string& returnText,
                             BridgeHandler handler) {
    d->origin = OriginOf(QUrl(QString::fromStdString(originUrl)));
    d->handler = std::move(handler);
    // The channel and bridge object are made once; a further call changes the origin and handler
    // they serve.
    if (!d->channel) {
        d->channel = new QWebChannel(d->host);
        d->bridge = new WebBridgeObject();
        d->bridge->setParent(d->host);
        d->bridge->owner = d.get();
        d->channel->registerObject(QStringLiteral("yelkBridge"), d->bridge);
        d->page->setWebChannel(d->channel, QWebEngineScript::MainWorld);
    }
    QFile api(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source;
    if (api.open(QIODevice::ReadOnly)) source = QString::fromUtf8(api.readAll());
    // Each value goes into the script as a one-element JSON array read with [0], which leaves the
    // quoting and escaping to Qt.
    const QString quotedOrigin = QString::fromUtf8(QJsonDocument(QJsonArray{d->origin}).toJson(QJsonDocument::Compact));
    const QString quotedName =
        QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromStdString(name)}).toJson(QJsonDocument::Compact));
    const QString quotedReturn =
        QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromStdString(returnText)}).toJson(QJsonDocument::Compact));
    // Only pages of the bridge's origin get the function (port written out).
    source += QStringLiteral(R"JS(
(function () {
  var origin = %1[0], name = %2[0], answer = %3[0];
  var port = location.port || (location.protocol === "https:" ? "443" : location.protocol === "http:" ? "80" : "");
  if (location.protocol + "//" + location.hostname.toLowerCase() + ":" + port !== origin) return;
  if (typeof qt === "undefined" || !qt.webChannelTransport) return;
  var bridge = null, queue = [];
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.yelkBridge;
    queue.forEach(function (t) { bridge.call(t); });
    queue = [];
  });
  window[name] = function (text) {
    text = String(text);
    if (bridge) bridge.call(text); else queue.push(text);
    return answer;
  };
})();
)JS")
                  .arg(quotedOrigin, quotedName, quotedReturn);
    QWebEngineScript script;
    script.setName(QStringLiteral("yelk-bridge"));
    script.setSourceCode(source);
    // Injected before the page's own scripts run, so they find the function from the start; the
    // main world is the one they share.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    d->page->scripts().insert(script);
}

bool CWebView::HasSparePage() { return g_sparePage && g_sparePage->blankLoaded; }

QWidget* CWebView::Widget() const { return d->host; }

#include "WebView.moc"
