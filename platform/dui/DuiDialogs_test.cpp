// Common dialogs: filters, modality over the owner's top-level window, the
// answers of the test hook and of a user.
#include "platform/dui/DuiTestSupport.h"
#include "testing/TestHome.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

using duitest::OpenAndInit;
using duitest::TestWindow;

namespace {

using DuiDialogs = duitest::WindowTest;

// The dialogs only need a window to stand over, so the skin has no named controls.
const char* kOwner = R"(<Window size="300,200"><VerticalLayout bkcolor="#FFFFFFFF" /></Window>)";

// Answers the question box once it opens (looked for a while, without
// blocking the dialog's loop) with button; text receives its words.
void AnswerQuestionWhenItOpens(QMessageBox::StandardButton button, std::shared_ptr<QString> text, int tries,
                               const std::string& shot = "") {
    // Each look is a new 20 ms timer, so the event loop runs freely in between. With tries = 50
    // there are at most 51 looks, about one second, and then it gives up silently. Everything is
    // captured by value because this function has returned long before the timer fires; the shared
    // pointer keeps the text alive for as long.
    QTimer::singleShot(20, [button, text, tries, shot] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (tries > 0) AnswerQuestionWhenItOpens(button, text, tries - 1, shot);
            return;
        }
        *text = box->text();
        // The picture must come before the click, which closes the box.
        if (!shot.empty()) box->grab().save(QString::fromStdString(shot));
        // The button must be one the box really has, since QMessageBox::button() gives null for
        // any other.
        box->button(button)->click();
    });
}

TEST(DuiDialogFilters, ClassLibraryFiltersBecomeQtNameFilters) {
    struct Case {
        const char* filter;
        std::vector<CDuiString> expected;
    };
    // The filter is a run of label|patterns pairs. A label already showing its patterns in
    // parentheses stays as it is, and a plain one gets them added: "PDF" with "*.pdf" becomes "PDF
    // (*.pdf)". In the first row the label itself consists of patterns, and the real pattern list
    // takes its place, with spaces for semicolons. An empty label leaves the patterns alone.
    const Case cases[] = {
        {"*.jpg *.mp4 |*.jpg; *.jpeg; *.mp4|JPEG (*.jpg)|*.jpg|MP4 (*.mp4)|*.mp4||",
         {"*.jpg *.jpeg *.mp4", "JPEG (*.jpg)", "MP4 (*.mp4)"}},
        {"jpg (*.jpg)|*.jpg||", {"jpg (*.jpg)"}},
        {"PDF|*.pdf||", {"PDF (*.pdf)"}},
        {"|*.txt||", {"*.txt"}},
        {"Pictures|*.png;*.bmp", {"Pictures (*.png *.bmp)"}},  // no closing "||"
        {"", {}},
        {"||", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(DuiNameFilters(c.filter), c.expected) << c.filter;
}

TEST_F(DuiDialogs, NameFiltersMatchWithoutRegardToCase) {
    auto dir = yp::testing::MakeTempDir("filters");
    for (const char* n : {"a.JPG", "b.jpeg", "c.jpg", "d.png"}) yp::testing::WriteFile(dir / n, "x");
    QFileDialog d(nullptr, "t", QString::fromStdString(dir.string()));
    // Qt's own dialog is needed here: the file model looked up below belongs to it, and a native
    // dialog would offer none to inspect.
    d.setOption(QFileDialog::DontUseNativeDialog, true);
    QStringList filters;
    for (const CDuiString& f : DuiNameFilters("JPEG|*.jpg;*.jpeg||")) filters << QString::fromStdString(f);
    d.setNameFilters(filters);
    auto* model = d.findChild<QFileSystemModel*>();
    ASSERT_TRUE(model);
    bool loaded = false;
    // The model reads the folder in a background thread and reports through the event loop, so its
    // rows can be relied on only once loaded has turned true.
    QObject::connect(model, &QFileSystemModel::directoryLoaded, [&](const QString&) { loaded = true; });
    QModelIndex root = model->index(QString::fromStdString(dir.string()));
    auto shown = [&] {
        QStringList names;
        for (int i = 0; i < model->rowCount(root); ++i) {
            QModelIndex ix = model->index(i, 0, root);
            // The model keeps filtered-out files as disabled rows.
            if (model->flags(ix) & Qt::ItemIsEnabled) names << model->fileName(ix);
        }
        // Sorted, so the comparison does not depend on the order in which the model lists the
        // files.
        names.sort();
        return names;
    };
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return loaded; }, 5000));
    EXPECT_EQ(shown(), (QStringList{"a.JPG", "b.jpeg", "c.jpg"}));
}

TEST_F(DuiDialogs, SaveIsModalOverTheTopLevelWindowOfAChildOwnerAndKeepsMessagesFlowing) {
    TestWindow top(kOwner);
    HWND h = OpenAndInit(top);
    TestWindow child(kOwner);
    HWND c = child.Create(h, "child", WS_CHILD | WS_VISIBLE, 0);
    ASSERT_TRUE(c);
    int posted = 0;
    // Only the private message WM_USER + 7 is taken and counted; for every other one handled is
    // set to false, so the window treats it as usual.
    top.onMessage = [&](UINT msg, WPARAM, LPARAM, BOOL& handled) -> LRESULT {
        handled = msg == WM_USER + 7;
        if (handled) ++posted;
        return 0;
    };
    // Empties the list of recorded requests, so that the size of 1 checked below counts this
    // test's first dialog only.
    DuiTest::TakeDialogsShown();
    // Starts as true, so the test also fails if the answering function never runs.
    bool topEnabledInside = true;
    DuiDialogRequest seen;
    // This function runs while DuiSaveFileDialog is still waiting for its answer, the only time at
    // which the disabled owner can be observed.
    DuiTest::AnswerNextDialog([&](const DuiDialogRequest& r) {
        seen = r;
        topEnabledInside = IsWindowEnabled(h) != FALSE;
        ::PostMessage(h, WM_USER + 7, 0, 0);
        // Waits inside the dialog call until the top-level window has handled the posted message.
        // If messages stood still during a dialog, posted would stay 0 and the check below would
        // fail.
        DuiTest::PumpUntil([&] { return posted > 0; });
        DuiDialogAnswer a;
        a.accepted = true;
        a.paths = {"/tmp/out/report"};
        return a;
    });
    CDuiString path;
    // The owner passed is the child c, yet h is the window that must be disabled. The proposed
    // path is split for the dialog into the folder "/tmp/out" and the name "draft.pdf", while the
    // answer "report" comes back with ".pdf" added.
    ASSERT_TRUE(DuiSaveFileDialog(c, "Save as", "PDF (*.pdf)|*.pdf||", "pdf", "/tmp/out/draft.pdf", path));
    EXPECT_EQ(path, "/tmp/out/report.pdf") << "the default suffix is added to a name without one";
    EXPECT_FALSE(topEnabledInside);
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(IsWindowEnabled(h)) << "enabled again afterwards";
    EXPECT_EQ(seen.kind, DuiDialogRequest::SaveFile);
    EXPECT_EQ(seen.owner, c);
    EXPECT_EQ(seen.title, "Save as");
    EXPECT_EQ(seen.folder, "/tmp/out");
    EXPECT_EQ(seen.name, "draft.pdf");
    EXPECT_EQ(seen.nameFilters, std::vector<CDuiString>{"PDF (*.pdf)"});
    EXPECT_EQ(DuiTest::TakeDialogsShown().size(), 1u);
    // A name with a suffix keeps it.
    DuiTest::AnswerNextDialog(std::vector<std::string>{"/tmp/out/scan.jpg"});
    // The default "pdf" is not forced on "scan.jpg", even though the only type offered is PDF.
    ASSERT_TRUE(DuiSaveFileDialog(h, "", "PDF|*.pdf||", "pdf", "", path));
    EXPECT_EQ(path, "/tmp/out/scan.jpg");
    ::DestroyWindow(h);
}

TEST_F(DuiDialogs, OpenFolderAndColourAnswersAndCancels) {
    TestWindow w(kOwner);
    HWND h = OpenAndInit(w);
    // The entry is a marker: it would be gone if a cancelled dialog cleared or refilled the list.
    std::vector<CDuiString> files{"keep"};
    DuiTest::CancelNextDialog();
    EXPECT_FALSE(DuiOpenFileDialog(h, "Open", "JPEG|*.jpg||", "jpg", "", true, files));
    EXPECT_EQ(files, std::vector<CDuiString>{"keep"}) << "a cancel leaves the list alone";

    std::vector<std::string> many;
    // A large choice must come back complete, without a limit cutting the list short.
    for (int i = 0; i < 2500; ++i) many.push_back("/p/" + std::to_string(i) + ".jpg");
    DuiTest::AnswerNextDialog(many);
    ASSERT_TRUE(DuiOpenFileDialog(h, "Open", "JPEG|*.jpg||", "jpg", "/p", true, files));
    ASSERT_EQ(files.size(), 2500u);
    EXPECT_EQ(files[1], "/p/1.jpg") << "in the order chosen";
    // Two paths are answered although the call allows one, so only the first may come back. The
    // list held 2500 entries before, which also shows that a new choice replaces the old one
    // instead of being appended.
    DuiTest::AnswerNextDialog(std::vector<std::string>{"/p/a.jpg", "/p/b.jpg"});
    ASSERT_TRUE(DuiOpenFileDialog(h, "Open", "", "", "", false, files));
    EXPECT_EQ(files, std::vector<CDuiString>{"/p/a.jpg"}) << "one file when only one may be chosen";

    CDuiString folder = "old";
    // The answer ends in a slash and the result must not: "/data/scans/" becomes "/data/scans".
    DuiTest::AnswerNextDialog(std::vector<std::string>{"/data/scans/"});
    ASSERT_TRUE(DuiFolderDialog(h, "Storage", "/data", folder));
    EXPECT_EQ(folder, "/data/scans");
    DuiTest::CancelNextDialog();
    EXPECT_FALSE(DuiFolderDialog(h, "Storage", "/data", folder));
    EXPECT_EQ(folder, "/data/scans");

    CHOOSECOLOR cc;
    cc.hwndOwner = h;
    cc.rgbResult = RGB(255, 0, 0);
    cc.Flags = CC_RGBINIT;
    COLORREF offered = 0;
    // Records the colour the dialog was asked to start with and answers with a different one, so
    // the offered and the chosen colour cannot be mistaken for each other.
    DuiTest::AnswerNextDialog([&](const DuiDialogRequest& r) {
        offered = r.color;
        DuiDialogAnswer a;
        a.accepted = true;
        a.color = RGB(1, 2, 3);
        return a;
    });
    ASSERT_TRUE(ChooseColor(&cc));
    EXPECT_EQ(offered, RGB(255, 0, 0));
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
    // rgbResult still holds RGB(1, 2, 3) here, so an offered colour of 0 shows that the field is
    // ignored as a starting value without the flag.
    cc.Flags = 0;
    DuiTest::AnswerNextDialog([&](const DuiDialogRequest& r) {
        offered = r.color;
        // A default-made answer is not accepted, which counts as a cancel.
        return DuiDialogAnswer{};
    });
    EXPECT_FALSE(ChooseColor(&cc));
    EXPECT_EQ(offered, 0u) << "black without CC_RGBINIT";
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3)) << "kept on cancel";

    // Nobody answers in a test: cancelled, not hanging.
    DuiTest::TakeDialogsShown();
    // No answer is queued for this call. It must return false by itself and still leave its
    // request in the list of dialogs shown.
    EXPECT_FALSE(DuiFolderDialog(nullptr, "Unanswered", "", folder));
    std::vector<DuiDialogRequest> shown = DuiTest::TakeDialogsShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Unanswered");
    ::DestroyWindow(h);
}

TEST_F(DuiDialogs, AUsersChoiceInTheRealDialog) {
    TestWindow w(kOwner);
    HWND h = OpenAndInit(w);
    auto dir = yp::testing::MakeTempDir("save");
    SetDuiDialogHook(nullptr);  // as for a user
    // The timer has to be set before the dialog call, which blocks until the dialog closes; the
    // lambda then runs in the dialog's own event loop. For the same reason it may capture locals
    // by reference.
    QTimer::singleShot(0, [&] {
        // The timer may fire before the dialog has become the active modal widget, so the lambda
        // keeps the loop going until it has.
        DuiTest::PumpUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; });
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), "Export");
        d->selectFile(QString::fromStdString((dir / "typed").string()));
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so QFileDialog's version still runs.
        static_cast<QDialog*>(d)->accept();  // through the dialog's own checks
    });
    CDuiString path;
    bool ok = DuiSaveFileDialog(h, "Export", "TIFF|*.tif||", "tif", dir.string().c_str(), path);
    // Done before the ASSERT, so that a failure here cannot leave later tests with real dialogs
    // that wait for a user.
    DuiTest::EnsureApplication();  // the test hook again
    ASSERT_TRUE(ok);
    EXPECT_EQ(path, (dir / "typed.tif").string());

    // No default extension: the type the user chose gives it.
    SetDuiDialogHook(nullptr);
    QTimer::singleShot(0, [&] {
        DuiTest::PumpUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; });
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        d->selectNameFilter("PNG (*.png)");
        // selectNameFilter() changes the type without emitting this signal, which Qt sends only
        // for a user's pick, so the test emits it itself.
        emit d->filterSelected("PNG (*.png)");  // as the type box does when the user picks it
        d->selectFile(QString::fromStdString((dir / "picked").string()));
        static_cast<QDialog*>(d)->accept();
    });
    // The default extension is empty and JPEG comes first in the list, so the expected
    // "picked.png" can only come from the type chosen in the lambda.
    ok = DuiSaveFileDialog(h, "Save", "JPEG|*.jpg;*.jpeg|PNG|*.png||", "", dir.string().c_str(), path);
    DuiTest::EnsureApplication();
    ASSERT_TRUE(ok);
    EXPECT_EQ(path, (dir / "picked.png").string());
    ::DestroyWindow(h);
}

// A save dialog names an existing file only once the user agreed to replace
// it; "No" leaves the dialog open for another name. A new name is not asked about.
TEST_F(DuiDialogs, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
    TestWindow w(kOwner);
    HWND h = OpenAndInit(w);
    auto dir = yp::testing::MakeTempDir("replace");
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before any dialog looks for it.
    std::ofstream(dir / "old.pdf") << "keep";
    const char* shots = std::getenv("YP_SCREENSHOT_DIR");
    // Qt's own texts appear in Chinese only if this translation file is installed; without it the
    // Chinese row is skipped.
    const bool chinese = QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm");
    struct Case {
        const char* language;
        const char* word;  // of the question, in the program's language
    };
    for (const Case& c : {Case{"eng", "replace"}, Case{"zho", "替换"}}) {
        if (!chinese && std::string(c.language) == "zho") continue;
        SCOPED_TRACE(c.language);
        // Set before the dialog call, so that the dialog and its question are made in this
        // language.
        DuiSetDialogLanguage(c.language);
        const std::string shot =
            (shots ? std::string(shots) : dir.string()) + "/replace-question-" + c.language + ".png";
        // Shared with the timers of AnswerQuestionWhenItOpens, which may outlive the lambda that
        // starts them.
        auto declined = std::make_shared<QString>(), agreed = std::make_shared<QString>();
        bool openAfterNo = false;
        SetDuiDialogHook(nullptr);  // as for a user
        QTimer::singleShot(0, [&] {
            DuiTest::PumpUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; });
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            // The typed name is "old" and the file is "old.pdf", so the question comes only if the
            // suffix is added before the dialog checks whether the file exists.
            d->selectFile(QString::fromStdString((dir / "old").string()));  // the suffix is the dialog's
            // The answer must be scheduled before accept(), which does not return while the
            // question is open. Set afterwards, the timer would never get its turn.
            AnswerQuestionWhenItOpens(QMessageBox::No, declined, 50, shot);
            static_cast<QDialog*>(d)->accept();
            // Read once "No" has been clicked and accept() has returned: the dialog must still be
            // on screen and without an accepted result.
            openAfterNo = d->isVisible() && d->result() != QDialog::Accepted;
            // If the dialog has closed after all, there is nothing left to accept a second time,
            // and the expectation on openAfterNo reports it.
            if (!openAfterNo) return;
            AnswerQuestionWhenItOpens(QMessageBox::Yes, agreed, 50);
            static_cast<QDialog*>(d)->accept();
        });
        CDuiString path;
        bool ok = DuiSaveFileDialog(h, "Save", "PDF|*.pdf||", "", dir.string().c_str(), path);
        DuiTest::EnsureApplication();  // the test hook again
        ASSERT_TRUE(ok);
        EXPECT_EQ(path, (dir / "old.pdf").string());
        EXPECT_TRUE(openAfterNo) << "\"No\" keeps the dialog open";
        EXPECT_TRUE(declined->contains("old.pdf")) << declined->toStdString();
        EXPECT_TRUE(declined->contains(QString::fromUtf8(c.word))) << declined->toStdString();
        // Equal texts show that the second attempt asked the same question again; had it not
        // asked, agreed would be empty.
        EXPECT_EQ(*agreed, *declined);
        EXPECT_EQ(yp::testing::ReadFile((dir / "old.pdf").string()), "keep") << "the dialog writes nothing";
    }
    // The language outlasts a single dialog, so it is put back for the tests that follow.
    DuiSetDialogLanguage("eng");

    // A name no file has: taken without a question.
    bool questionForNewName = false;
    SetDuiDialogHook(nullptr);
    QTimer::singleShot(0, [&] {
        DuiTest::PumpUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; });
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        d->selectFile(QString::fromStdString((dir / "new").string()));
        // Queued before accept() so that it can run inside a question's loop, should one open. It
        // then answers "Yes", so the test fails on the flag below instead of hanging.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                questionForNewName = true;
                box->button(QMessageBox::Yes)->click();
            }
        });
        static_cast<QDialog*>(d)->accept();
    });
    CDuiString path;
    ASSERT_TRUE(DuiSaveFileDialog(h, "Save", "PDF|*.pdf||", "", dir.string().c_str(), path));
    DuiTest::EnsureApplication();
    EXPECT_EQ(path, (dir / "new.pdf").string());
    EXPECT_FALSE(questionForNewName);
    ::DestroyWindow(h);
}

TEST_F(DuiDialogs, TheDetailsColumnsShowTheirWholeTexts) {
    auto dir = yp::testing::MakeTempDir("listed");
    // A long name and a size of 123456 bytes give the columns real texts to make room for.
    std::ofstream(dir / "an earlier export.tif") << std::string(123456, 'x');
    SetDuiDialogHook(nullptr);  // as for a user
    QTimer::singleShot(0, [&] {
        DuiTest::PumpUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; });
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        // "treeView" is the object name Qt gives the details list inside its own file dialog.
        auto* details = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        // A missing list is not asserted at once, because leaving the lambda here would skip
        // reject() and the dialog would stay open. The check follows after the dialog has been
        // closed.
        if (details) {
            // The rows arrive from the model's background reading, so the loop has to run until
            // the first one is there.
            DuiTest::PumpUntil([&] { return details->model()->rowCount(details->rootIndex()) > 0; });
            EXPECT_GT(details->model()->rowCount(details->rootIndex()), 0);
            // Column 0, the name, is left out.
            for (int column = 1; column < 4; ++column) {  // size, type, date
                const QString text = details->model()->index(0, column, details->rootIndex()).data().toString();
                // The text's width in the view's own font is the least a column may have; anything
                // narrower would cut it off.
                EXPECT_GE(details->header()->sectionSize(column), details->fontMetrics().horizontalAdvance(text))
                    << text.toStdString();
            }
        }
        d->reject();
        EXPECT_TRUE(details);
    });
    std::vector<CDuiString> files;
    EXPECT_FALSE(DuiOpenFileDialog(nullptr, "Open", "TIFF|*.tif||", "", dir.string().c_str(), false, files));
    DuiTest::EnsureApplication();  // the test hook again
}

TEST_F(DuiDialogs, TheDialogsOwnTextsFollowTheProgramsLanguage) {
    TestWindow w(kOwner);
    HWND h = OpenAndInit(w);
    // Opens a real save dialog in the given language, reads the label of its Cancel button and
    // then cancels it. The result is an empty string if no such button is found.
    auto cancelText = [&](const char* language) {
        DuiSetDialogLanguage(language);
        QString text;
        SetDuiDialogHook(nullptr);
        QTimer::singleShot(0, [&] {
            DuiTest::PumpUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; });
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            for (QDialogButtonBox* box : d->findChildren<QDialogButtonBox*>())
                if (QPushButton* b = box->button(QDialogButtonBox::Cancel)) text = b->text();
            d->reject();
        });
        CDuiString path;
        EXPECT_FALSE(DuiSaveFileDialog(h, "Save", "PDF|*.pdf||", "", "", path));
        DuiTest::EnsureApplication();
        return text.toStdString();
    };
    // Checked before the possible skip, because English needs no translation file.
    EXPECT_EQ(cancelText("eng"), "Cancel");
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm"))
        GTEST_SKIP() << "Qt's translations are not installed";
    EXPECT_EQ(cancelText("zho"), "取消");
    // The third call shows that a translation once loaded does not linger after switching back.
    EXPECT_EQ(cancelText("eng"), "Cancel") << "English again";
    ::DestroyWindow(h);
}

TEST_F(DuiDialogs, ANameWithoutSuffixGetsTheFirstTypesWhenNoDefaultIsGiven) {
    // With no default extension, the first pattern of the first type decides: "*.jpg;*.jpeg" turns
    // "copy" into "copy.jpg". A name with its own suffix keeps it, so "copy.png" stays although
    // JPEG comes first. The pattern "*" and an empty filter have no suffix to give.
    struct Case {
        const char* filter;
        const char* answer;
        const char* saved;
    } cases[] = {
        {"pdf(*.pdf)|*.pdf||", "/tmp/out/book", "/tmp/out/book.pdf"},
        {"JPEG|*.jpg;*.jpeg|PNG|*.png||", "/tmp/out/copy", "/tmp/out/copy.jpg"},
        {"JPEG|*.jpg;*.jpeg|PNG|*.png||", "/tmp/out/copy.png", "/tmp/out/copy.png"},
        {"All|*||", "/tmp/out/notes", "/tmp/out/notes"},
        {"", "/tmp/out/plain", "/tmp/out/plain"},
    };
    for (const Case& c : cases) {
        DuiTest::AnswerNextDialog(std::vector<std::string>{c.answer});
        CDuiString path;
        ASSERT_TRUE(DuiSaveFileDialog(nullptr, "", c.filter, "", "", path)) << c.filter;
        EXPECT_EQ(path, c.saved) << c.filter;
    }
}

TEST_F(DuiDialogs, ADialogGivenNoFolderStartsWhereTheLastChoiceWasElseInTheDocuments) {
    // Two separate folders, so that each step below can tell the latest choice from the one
    // before.
    const auto first = yp::testing::MakeTempDir("chosen"), second = yp::testing::MakeTempDir("chosen");
    DuiDialogRequest seen;
    // Queues the answer for the next dialog and records what that dialog was asked. paths is
    // copied into the inner function because this call has ended by the time the dialog runs it;
    // seen must outlive both.
    const auto answer = [&seen](std::vector<std::string> paths) {
        DuiTest::AnswerNextDialog([&seen, paths](const DuiDialogRequest& r) {
            seen = r;
            DuiDialogAnswer a;
            a.accepted = true;
            a.paths.assign(paths.begin(), paths.end());
            return a;
        });
    };
    CDuiString path, folder;
    std::vector<CDuiString> files;
    answer({(first / "book.pdf").string()});
    ASSERT_TRUE(DuiSaveFileDialog(nullptr, "", "pdf|*.pdf||", "", "", path));
    // Each kind of dialog starts where the one before it was answered.
    answer({(second / "a.jpg").string()});
    ASSERT_TRUE(DuiOpenFileDialog(nullptr, "", "jpg|*.jpg||", "", "", true, files));
    EXPECT_EQ(seen.folder, first.string()) << "after a save";
    answer({first.string()});
    // For a folder dialog the answer itself is remembered, not its parent: the save dialog that
    // follows starts in first.
    ASSERT_TRUE(DuiFolderDialog(nullptr, "", "", folder));
    EXPECT_EQ(seen.folder, second.string()) << "after an open";
    answer({(second / "copy.pdf").string()});
    ASSERT_TRUE(DuiSaveFileDialog(nullptr, "", "pdf|*.pdf||", "", "draft.pdf", path));
    EXPECT_EQ(seen.folder, first.string()) << "after a folder; a bare proposed name has no folder of its own";
    EXPECT_EQ(seen.name, "draft.pdf");
    // A folder given is kept; a cancel remembers nothing.
    DuiTest::CancelNextDialog();
    // At this point second is remembered, from the save just before. first still exists, so if
    // this cancelled dialog had stored its folder, the next one would start in first and the check
    // below would notice.
    EXPECT_FALSE(DuiOpenFileDialog(nullptr, "", "", "", first.string().c_str(), false, files));
    // That folder gone: the documents (or home), not the working folder.
    std::filesystem::remove_all(second);
    answer({(first / "x.jpg").string()});
    ASSERT_TRUE(DuiOpenFileDialog(nullptr, "", "", "", "", false, files));
    // The expected folder is worked out here by the same rule, since a machine may have no
    // documents folder; then home is expected.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(seen.folder, (QFileInfo(documents).isDir() ? documents : QDir::homePath()).toStdString());
    EXPECT_NE(seen.folder, QDir::currentPath().toStdString());
}

TEST_F(DuiDialogs, AWindowOwnedByAChildWindowIsModalOverItsTopLevelWindow) {
    TestWindow top(kOwner);
    HWND h = OpenAndInit(top);
    TestWindow child(kOwner);
    HWND c = child.Create(h, "child", WS_CHILD | WS_VISIBLE, 0);
    TestWindow popup(kOwner);
    // The popup is opened with the child as its owner, but the owner it reports is the top-level
    // window h.
    HWND p = popup.Open(c);
    ASSERT_TRUE(p);
    EXPECT_EQ(GetWindowOwner(p), h);
    bool enabledInside = true;
    // Scheduled before ShowModal, which blocks, so it runs within the modal loop. Closing the
    // popup with 5 ends that loop, and 5 becomes ShowModal's result.
    DuiTest::Later([&] {
        enabledInside = IsWindowEnabled(h) != FALSE;
        popup.Close(5);
    });
    EXPECT_EQ(popup.ShowModal(), 5u);
    EXPECT_FALSE(enabledInside);
    EXPECT_TRUE(IsWindowEnabled(h));
    ::DestroyWindow(h);
    EXPECT_FALSE(IsWindow(p)) << "owned windows go with their owner";
}

}  // namespace
