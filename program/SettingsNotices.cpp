/*
 * Probes whether the info folder takes files, reports problems found at start, and hooks the
 * settings writer so that a lost change reaches the user. Both start reports run through one
 * helper, which looks the key text up in the language table picked by the system locale and blocks
 * on a plain Qt box. The settings notice goes another way: a handler is registered first, and the
 * dialog is queued to the application object's thread when a write fails.
 */
#include "program/SettingsNotices.h"

#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/ui/MsgDialog.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

const char* const kInfoFolderUnusableText = "无法使用程序的信息文件夹，设置和日志都无法保存，程序将退出。";
const char* const kNoInstanceLockText = "无法为程序建立只属于本用户的运行文件夹，无法保证只运行一个程序，程序将退出。";
const char* const kSettingsNotSavedText = "设置无法保存：设置文件是只读的或无法写入，本次更改不会保留。";

std::string InfoFolderProblem(const std::string& dataFolder, const std::string& infoDir) {
    if (dataFolder.empty()) return "no application-data folder is known";
    for (const std::string& folder : {dataFolder, dataFolder + "/PlimbInfo"}) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) {
            // A failed stat counts only when no info folder was given; otherwise the probe file
            // below decides. The outer folder is looked at first, so the message names the
            // outermost obstacle.
            if (infoDir.empty()) return folder + " cannot be made: " + std::strerror(errno);
        } else if (!S_ISDIR(st.st_mode)) {
            return folder + " is not a folder";
        }
    }
    if (infoDir.empty()) return dataFolder + "/PlimbInfo cannot be made";
    // A file made and removed again: the one sure test of a folder we may write into.
    std::string probe = infoDir + ".write-test-XXXXXX";
    // mkstemp fills in the X's in place, so probe then holds the real name that unlink needs. The
    // name is appended without a separator: infoDir must end in a slash for the file to land
    // inside it.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return infoDir + " takes no files: " + std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

namespace {

// The language code of the system's locale, as the tables name them.
std::string SystemLanguageCode() {
    switch (QLocale::system().language()) {
        case QLocale::Chinese:
            return "zho";
        case QLocale::Japanese:
            return "jpn";
        case QLocale::Russian:
            return "rus";
        default:
            return "eng";
    }
}

}  // namespace

namespace {

// The problem on stderr and in a message box in the system's language (no
// language is chosen yet).
void ReportStartProblem(const std::string& programDir, const char* keyText, const std::string& problem,
                        const char* boxName) {
    std::fprintf(stderr, "%s: %s\n", g_strAppName.c_str(), problem.c_str());
    std::unique_ptr<TranslateMap> map(CLanguageXml::GetInstance()->LoadTranslateMap(
        programDir + "skin/Language/translate_" + SystemLanguageCode() + ".xml"));
    // The key text is its own fallback: it stays when the table is missing, lacks the key or holds
    // an empty translation.
    std::string text = keyText;
    if (map) {
        auto it = map->find(text);
        if (it != map->end() && !it->second.empty()) text = it->second;
    }
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(g_strAppName),
                    QString::fromStdString(text + "\n\n" + problem), QMessageBox::Ok);
    box.setObjectName(boxName);
    // Runs its own event loop until the box is closed, so this works before the application's main
    // loop has started.
    box.exec();
}

}  // namespace

void ReportUnusableInfoFolder(const std::string& programDir, const std::string& problem) {
    ReportStartProblem(programDir, kInfoFolderUnusableText, problem, "InfoFolderUnusableBox");
}

void ReportNoInstanceLock(const std::string& programDir, const std::string& problem) {
    ReportStartProblem(programDir, kNoInstanceLockText, problem, "NoInstanceLockBox");
}

void TellWhenSettingsCannotBeSaved() {
    ConctrlIni::SetWriteFailedHandler([](const std::string& path) {
        std::fprintf(stderr, "%s: settings cannot be saved into %s\n", g_strAppName.c_str(), path.c_str());
        if (!qApp) return;
        // Queued even when the failing write is on the same thread, so the write returns without
        // waiting for the dialog. The window handle is read when the dialog opens.
        QMetaObject::invokeMethod(
            qApp, [] { ShowMessageDialog(g_hMainWnd, kSettingsNotSavedText); }, Qt::QueuedConnection);
    });
}
