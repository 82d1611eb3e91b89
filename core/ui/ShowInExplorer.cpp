// The desktop's file manager with one file selected, through its session-bus
// interface (org.freedesktop.FileManager1); the file's folder is opened
// instead when no file manager answers.
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ui/BrowserOpen.h"
#include "core/ui/FilePickers.h"
#include "platform/win/WinProcess.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

namespace {

// A file URI of the path's bytes as they are (not valid UTF-8 included).
QString FileUri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return QString::fromLatin1(uri.c_str());
}

void OpenContainingFolder(HWND owner, const std::string& path) {
    OpenFolder(owner, CPublicData::GetFileDir(path, false));
}

}  // namespace

void ShowInExplorer(HWND owner, const std::string& path) {
    if (path.empty()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        OpenContainingFolder(owner, path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{FileUri(path)} << QString();
    // Asynchronous: the UI thread goes on; a refusal opens the folder.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [owner, path](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<> reply = *w;
        if (reply.isError()) {
            LOG_INFO("no file manager on the session bus (%s); opening the folder",
                     reply.error().name().toUtf8().constData());
            OpenContainingFolder(owner, path);
        }
        w->deleteLater();
    });
}
