/*
 * Shows file, folder and colour choices in Qt's widget dialogs and hands the results back in the
 * toolkit's own string and colour types. A dialog function fills a DuiDialogRequest, builds the Qt
 * dialog and passes both to RunDialog, which blocks in the dialog's event loop until the user or
 * the installed hook answers. The function then reads the result from the DuiDialogAnswer if the
 * hook answered, otherwise from the dialog, and writes it to the caller only after acceptance.
 * File-scope state, meant for the UI thread alone, holds the hook, the language and the last
 * chosen folder, which later dialogs start from.
 */
#include "platform/dui/UIDialogs.h"

#include "platform/base/Log.h"
#include "platform/dui/UIInternal.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QWindow>

namespace {

DuiDialogHook g_hook;
std::string g_dialogLanguage;  // the program's language code ("zho", ...)
// True once the current language was tried, even if its translation failed to load, so the error
// is logged once and not at every dialog.
bool g_dialogLanguageApplied = false;

// Qt's own texts of the common dialogs ("Look in:", "Cancel") in the
// program's language, once an application exists.
void ApplyDialogLanguage() {
    // A language set before the application exists leaves the flag false; the next file or colour
    // dialog then tries again through its own call.
    if (g_dialogLanguageApplied || !QCoreApplication::instance()) return;
    g_dialogLanguageApplied = true;
    static QTranslator* translator = nullptr;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    // A code without an entry here, such as "eng", ends with no translator installed by this
    // function, which leaves Qt's built-in texts.
    static const std::pair<const char*, const char*> locales[] = {{"zho", "zh_CN"}, {"jpn", "ja"}, {"rus", "ru"}};
    for (const auto& [code, locale] : locales) {
        if (g_dialogLanguage != code) continue;
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        auto* loaded = new QTranslator;
        if (loaded->load(QStringLiteral("qtbase_") + QLatin1String(locale), folder)) {
            QCoreApplication::installTranslator(loaded);
            // installTranslator() does not take ownership, so the pointer is kept for removal and
            // deletion at the next language change.
            translator = loaded;
        } else {
            YP_LOG_ERROR("No Qt translation qtbase_%s in %s", locale, folder.toUtf8().constData());
            delete loaded;
        }
    }
}

QString Clean(const QString& s) { return s.trimmed(); }

// As the desktop's dialogs do, one asked to start nowhere in particular
// starts where the last choice of this run was made, else in the user's
// documents (home when there is no such folder), never in the program's
// working folder.
QString g_lastChoiceFolder;

// A folder the caller asked for is returned without a test that it exists. The remembered folder
// and the documents folder are tested, because either may have been removed.
CDuiString StartFolder(const CDuiString& asked) {
    if (!asked.empty()) return asked;
    if (!g_lastChoiceFolder.isEmpty() && QFileInfo(g_lastChoiceFolder).isDir()) return FromQString(g_lastChoiceFolder);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return FromQString(!documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath());
}

// A chosen file leaves its folder behind ("/home/u/a.jpg" stores "/home/u"), a chosen folder is
// stored itself, and an empty path changes nothing.
void RememberChoice(const QString& path, bool isFolder) {
    if (!path.isEmpty()) g_lastChoiceFolder = isFolder ? path : QFileInfo(path).absolutePath();
}

// Runs the dialog modally over the owner's top-level window; the hook, when
// one is set, answers from inside the dialog's loop (*hooked then true).
bool RunDialog(QDialog& dialog, const DuiDialogRequest& request, DuiDialogAnswer& answer, bool* hookedOut) {
    EnsureUiQueue();
    HWND top = DuiTopLevelWindowOf(request.owner);
    // Only a window that was enabled is disabled here and enabled again afterwards. A second
    // dialog over an owner that an outer dialog has already disabled thus leaves it disabled for
    // the outer one.
    bool disable = top && IsWindowEnabled(top);
    if (disable) EnableWindow(top, FALSE);
    if (QWidget* ow = top ? WidgetOf(top) : nullptr) {
        // winId() forces the native window into being; until then windowHandle() is null and no
        // transient parent could be set.
        dialog.winId();
        if (dialog.windowHandle() && ow->window()->windowHandle())
            dialog.windowHandle()->setTransientParent(ow->window()->windowHandle());
    }
    dialog.setWindowModality(Qt::ApplicationModal);
    bool hooked = false;
    if (g_hook) {
        // The lambda keeps its own copy, so the hook may call SetDuiDialogHook while it is
        // running.
        DuiDialogHook hook = g_hook;
        // The zero timer fires only once exec() runs its loop, so the hook meets a running dialog.
        // The captured references stay valid because exec() returns before those objects go out of
        // scope.
        QTimer::singleShot(0, &dialog, [&dialog, &request, &answer, &hooked, hook] {
            if (!hook(request, answer)) return;
            hooked = true;
            // done() ends the loop directly and passes by the checks of QFileDialog::accept(),
            // such as the question about replacing a file.
            dialog.done(answer.accepted ? QDialog::Accepted : QDialog::Rejected);
        });
    }
    int result = dialog.exec();
    // Other messages were handled during the loop, so the owner may have been destroyed by now.
    if (disable && IsWindow(top)) {
        EnableWindow(top, TRUE);
        if (QWidget* ow = WidgetOf(top)) ow->activateWindow();
    }
    // A hooked answer keeps the value the hook gave; otherwise the dialog's result code decides.
    if (!hooked) answer.accepted = result == QDialog::Accepted;
    *hookedOut = hooked;
    return answer.accepted;
}

// The caller owns the returned dialog and still has to set its accept mode and file mode, which
// differ between saving, opening and choosing a folder.
QFileDialog* MakeFileDialog(const DuiDialogRequest& request) {
    ApplyDialogLanguage();
    auto* d = new QFileDialog(nullptr, ToQString(request.title));
    // A save dialog asks before it names an existing file (Qt's own question).
    d->setOption(QFileDialog::DontUseNativeDialog, true);
    d->setDirectory(ToQString(request.folder));
    // At Qt's own sizes the size, type and date columns are cut short.
    QSize size(860, 540);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    // With 800x480 available on the screen the limit is 720x432, so 860x540 shrinks to that,
    // unless the dialog's own minimum is larger.
    d->resize(size.expandedTo(d->minimumSizeHint()));
    // This is the detail view inside Qt's widget dialog, found by its object name. When there is
    // none, the columns simply keep Qt's sizes.
    if (auto* details = d->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        // Otherwise the last column would stretch as well and take width from the name column,
        // which is to get all the spare room.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    QStringList filters;
    for (const CDuiString& f : request.nameFilters) filters << ToQString(f);
    if (!filters.isEmpty()) d->setNameFilters(filters);
    if (!request.defaultSuffix.empty()) d->setDefaultSuffix(ToQString(request.defaultSuffix));
    return d;
}

// Qt puts in the dot itself, so ".jpg" and "jpg" both give "jpg"; null gives "".
CDuiString Suffix(LPCTSTR ext) {
    CDuiString s = ext ? ext : "";
    while (!s.empty() && s.front() == '.') s.erase(0, 1);
    return s;
}

// The first plain "*.ext" of a Qt name filter ("JPEG (*.jpg *.jpeg)" gives
// "jpg"); "" when it has none ("All (*)").
QString FirstSuffixOf(const QString& nameFilter) {
    // The extension must be followed by a blank, ")" or the end. "TAR (*.tar.gz *.zip)" therefore
    // passes over "*.tar.gz" and gives "zip".
    static const QRegularExpression plain(QStringLiteral("\\*\\.([A-Za-z0-9]+)(?:[\\s)]|$)"));
    const QRegularExpressionMatch m = plain.match(nameFilter);
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

void DuiSetDialogLanguage(const std::string& language) {
    g_dialogLanguage = language;
    // Clearing the flag makes the next call drop the old translator and look up the new code.
    g_dialogLanguageApplied = false;
    ApplyDialogLanguage();
}

std::vector<CDuiString> DuiNameFilters(LPCTSTR filter) {
    std::vector<CDuiString> out;
    if (!filter || !*filter) return out;
    QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    // Parts are taken two at a time, and a last part without a partner is dropped. "JPEG
    // (*.jpg)|*.jpg;*.jpeg||" splits into four parts, the last two empty, so the second pair ends
    // the loop.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = Clean(parts[i]);
        QStringList patterns = parts[i + 1].split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
        if (desc.isEmpty() && patterns.isEmpty()) break;  // the closing "||"
        if (patterns.isEmpty()) continue;
        static const QRegularExpression ownPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
        // "JPEG (*.jpg)" becomes "JPEG" here, so the patterns joined on below are not shown twice.
        desc.remove(ownPatterns);
        // A description that is itself a list of patterns says no more than
        // the patterns: they alone are shown.
        static const QRegularExpression onlyPatterns(QStringLiteral("^(\\*\\.[^\\s;]+[\\s;]*)+$"));
        if (desc.isEmpty() || onlyPatterns.match(desc).hasMatch()) {
            out.push_back(FromQString(patterns.join(QLatin1Char(' '))));
            continue;
        }
        out.push_back(FromQString(desc + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')')));
    }
    return out;
}

bool DuiSaveFileDialog(HWND owner, LPCTSTR title, LPCTSTR filter, LPCTSTR defaultExt, LPCTSTR startPath,
                       CDuiString& path) {
    DuiDialogRequest request;
    request.kind = DuiDialogRequest::SaveFile;
    request.owner = owner;
    request.title = title ? title : "";
    request.nameFilters = DuiNameFilters(filter);
    request.defaultSuffix = Suffix(defaultExt);
    // Without a default extension a typed name gets the chosen type's own.
    const bool suffixOfFilter = request.defaultSuffix.empty();
    // The first filter is the one preselected in the dialog, so its extension is the starting
    // value.
    if (suffixOfFilter && !request.nameFilters.empty())
        request.defaultSuffix = FromQString(FirstSuffixOf(ToQString(request.nameFilters.front())));
    QString start = ToQString(startPath ? startPath : "");
    if (!start.isEmpty()) {
        QFileInfo info(start);
        // An existing folder only sets where the dialog starts. Any other path is split:
        // "/home/u/a.jpg" starts in "/home/u" and proposes "a.jpg".
        if (info.isDir()) {
            request.folder = FromQString(start);
        } else {
            // a bare name has no folder of its own
            if (start.contains(QLatin1Char('/'))) request.folder = FromQString(info.path());
            request.name = FromQString(info.fileName());
        }
    }
    // This follows the split because a bare name leaves the folder empty, and the fallback has to
    // fill it before the dialog is made.
    request.folder = StartFolder(request.folder);
    std::unique_ptr<QFileDialog> d(MakeFileDialog(request));
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    if (!request.name.empty()) d->selectFile(ToQString(request.name));
    QFileDialog* dialog = d.get();
    // The suffix follows each change of file type; choosing "All (*)" clears it, so a typed name
    // then stays as it is.
    if (suffixOfFilter)
        QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                         [dialog](const QString& f) { dialog->setDefaultSuffix(FirstSuffixOf(f)); });
    DuiDialogAnswer answer;
    bool hooked = false;
    if (!RunDialog(*d, request, answer, &hooked)) return false;
    // The user may have changed the type, so the suffix in force at the end is read back. A hooked
    // answer keeps the first filter's: "photo" becomes "photo.jpg" when that filter starts with
    // "*.jpg".
    if (suffixOfFilter && !hooked) request.defaultSuffix = FromQString(d->defaultSuffix());
    QStringList files;
    if (hooked)
        for (const CDuiString& p : answer.paths) files << ToQString(p);
    else
        files = d->selectedFiles();
    QString chosen = files.isEmpty() ? QString() : files.front();
    // Accepted without a path counts as cancelled, and path keeps its old value.
    if (chosen.isEmpty()) return false;
    // As the dialog does for a typed name: the default suffix when there is none.
    if (!request.defaultSuffix.empty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + ToQString(request.defaultSuffix);
    RememberChoice(chosen, false);
    path = FromQString(chosen);
    return true;
}

bool DuiOpenFileDialog(HWND owner, LPCTSTR title, LPCTSTR filter, LPCTSTR defaultExt, LPCTSTR startFolder,
                       bool multiple, std::vector<CDuiString>& paths) {
    DuiDialogRequest request;
    request.kind = multiple ? DuiDialogRequest::OpenFiles : DuiDialogRequest::OpenFile;
    request.owner = owner;
    request.title = title ? title : "";
    request.folder = StartFolder(startFolder ? startFolder : "");
    request.nameFilters = DuiNameFilters(filter);
    request.defaultSuffix = Suffix(defaultExt);
    std::unique_ptr<QFileDialog> d(MakeFileDialog(request));
    d->setAcceptMode(QFileDialog::AcceptOpen);
    d->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    DuiDialogAnswer answer;
    bool hooked = false;
    if (!RunDialog(*d, request, answer, &hooked)) return false;
    // After a hooked answer the dialog's own selection is not read.
    std::vector<CDuiString> chosen = answer.paths;
    if (!hooked)
        for (const QString& f : d->selectedFiles()) chosen.push_back(FromQString(f));
    // A hook may answer with several paths even when one file was asked for; the first is kept.
    if (!multiple && chosen.size() > 1) chosen.resize(1);
    if (!chosen.empty()) RememberChoice(ToQString(chosen.front()), false);
    paths = std::move(chosen);
    return true;
}

bool DuiFolderDialog(HWND owner, LPCTSTR title, LPCTSTR startFolder, CDuiString& folder) {
    DuiDialogRequest request;
    request.kind = DuiDialogRequest::Folder;
    request.owner = owner;
    request.title = title ? title : "";
    request.folder = StartFolder(startFolder ? startFolder : "");
    std::unique_ptr<QFileDialog> d(MakeFileDialog(request));
    d->setAcceptMode(QFileDialog::AcceptOpen);
    d->setFileMode(QFileDialog::Directory);
    d->setOption(QFileDialog::ShowDirsOnly, true);
    DuiDialogAnswer answer;
    bool hooked = false;
    if (!RunDialog(*d, request, answer, &hooked)) return false;
    // Trailing slashes are cut from the result below, but a lone "/" stays, since the loop stops
    // at one character.
    QString chosen;
    if (hooked && !answer.paths.empty())
        chosen = ToQString(answer.paths.front());
    else if (!hooked && !d->selectedFiles().isEmpty())
        chosen = d->selectedFiles().front();
    while (chosen.size() > 1 && chosen.endsWith(QLatin1Char('/'))) chosen.chop(1);
    if (chosen.isEmpty()) return false;
    RememberChoice(chosen, true);
    folder = FromQString(chosen);
    return true;
}

bool DuiColorDialog(HWND owner, COLORREF initial, COLORREF& color) {
    DuiDialogRequest request;
    request.kind = DuiDialogRequest::Color;
    request.owner = owner;
    request.color = initial & 0xFFFFFF;
    ApplyDialogLanguage();
    QColorDialog d(ColorrefToQColor(initial));
    d.setOption(QColorDialog::DontUseNativeDialog, true);
    DuiDialogAnswer answer;
    // A hook that accepts without setting a colour thus returns the initial one.
    answer.color = request.color;
    bool hooked = false;
    if (!RunDialog(d, request, answer, &hooked)) return false;
    if (hooked) {
        color = answer.color & 0xFFFFFF;
    } else {
        // selectedColor() is valid once the dialog was accepted; the current colour is the
        // fallback.
        QColor c = d.selectedColor().isValid() ? d.selectedColor() : d.currentColor();
        color = RGB(c.red(), c.green(), c.blue());
    }
    return true;
}

BOOL ChooseColor(CHOOSECOLOR* cc) {
    if (!cc) return FALSE;
    COLORREF initial = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0;
    // Qt keeps one set of custom colours for the whole process, so the caller's entries are loaded
    // into it before the dialog opens. Both loops stop at 16 or at Qt's own count, whichever is
    // smaller.
    if (cc->lpCustColors)
        for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, ColorrefToQColor(cc->lpCustColors[i]));
    COLORREF chosen = 0;
    bool ok = DuiColorDialog(cc->hwndOwner, initial, chosen);
    // Read back before ok is tested, so custom colours edited in a cancelled dialog still reach
    // the caller, while rgbResult changes only on acceptance.
    if (cc->lpCustColors)
        for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i) {
            QColor c = QColorDialog::customColor(i);
            cc->lpCustColors[i] = RGB(c.red(), c.green(), c.blue());
        }
    if (!ok) return FALSE;
    cc->rgbResult = chosen;
    return TRUE;
}

void SetDuiDialogHook(DuiDialogHook hook) { g_hook = std::move(hook); }
