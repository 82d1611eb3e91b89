/*
 * Drives the problem report dialog from opening to close code, with real files on disk and test
 * services in place of the server. Run opens the dialog modally and hands its window to a callback
 * that clicks and types; the checks then compare the close code, the forms received, the stored
 * archive and what is left in the folders. Sending happens on a worker that reports back by
 * message, so the callbacks pump messages until something is true instead of looking at once.
 * Pictures, model code and service replies are set before the step that reads them.
 */
#include "online/ui/SignUploadMsgDlg.h"

#include "online/ReportNames.h"
#include "online/ReportTestServices.h"
#include "online/ZipMaker.h"
#include "online/ui/OnlineUiTestSupport.h"
#include "online/ui/OnlineWindowText.h"
#include "testing/TestHttpServer.h"

#include <QImage>

#include <algorithm>
#include <set>

using yp::testing::FormValue;

namespace {

using online_ui_test::OnlineWindowTest;
namespace fs = std::filesystem;

// Counts pieces, not bytes: "页" repeated 250 times is 250 characters but 750 bytes in UTF-8, so a
// cut made by bytes would show.
std::string Repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// ASSERT_TRUE leaves only this helper: on a failed save the test is marked failed, but the caller
// runs on.
void WritePicture(const fs::path& path, int width, int height, QRgb color) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(color);
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string()), "JPG"));
}

// The dialog gets a pointer to queue and callbacks that use this fixture, so both have to outlive
// each Run.
class SignUploadDlgTest : public OnlineWindowTest {
protected:
    // The base goes first, and the application data folder is pointed into the test's own
    // directory before GetInfoDir is asked.
    void SetUp() override {
        OnlineWindowTest::SetUp();
        fs::create_directories(dir / "appdata");
        g_strRoamingAppDataDir = (dir / "appdata").string();
        info = CPublicData::GetInfoDir();
        ASSERT_FALSE(info.empty());
        fs::create_directories(info + "QX_log");
        // Just two of the four log kinds are written. The tests rely on that: two log links are
        // shown, the others stay hidden and the archive holds two logs.
        const std::tm today = ReportLocalTime();
        yp::testing::WriteFile(info + "QX_log/" + ReportLogName(REPORT_MAIN_LOG, today), "main log\n");
        yp::testing::WriteFile(info + "QX_log/" + ReportLogName(REPORT_OSTRIX_LOG, today), "camera log\n");
        // One landscape and two portrait pictures, so the thumbnail limit is met once by the width
        // and twice by the height.
        WritePicture(dir / "IMG_src.jpg", 400, 300, qRgb(200, 10, 10));
        WritePicture(dir / "IMG_L.jpg", 150, 300, qRgb(10, 200, 10));
        WritePicture(dir / "IMG_R.jpg", 150, 300, qRgb(10, 10, 200));
        pictures =
            ReportPictures{(dir / "IMG_src.jpg").string(), (dir / "IMG_L.jpg").string(), (dir / "IMG_R.jpg").string()};
        // "DM60" is one of the models that offer the first error type; the serial number comes
        // back in the object key.
        g_strModelCode = "DM60";
        g_strDeviceSN = "SN-TEST-1";
    }
    // These globals outlive the fixture, so they are emptied here to keep one test's values out of
    // the next.
    void TearDown() override {
        g_strRoamingAppDataDir.clear();
        g_strModelCode.clear();
        OnlineWindowTest::TearDown();
    }
    SignUploadOwner Owner() {
        SignUploadOwner owner;
        owner.window = mainWindow;
        owner.queue = &queue;
        // Reads pictures when the dialog asks, so a test can change them up to its Run call.
        owner.currentPictures = [this](ReportPictures& out) {
            out = pictures;
            return true;
        };
        owner.firmwareVersion = [] { return std::string("1.0.7"); };
        return owner;
    }
    // Opens the dialog, runs drive and gives the close code.
    int Run(const std::function<void(HWND)>& drive) {
        // Stays -1 if the dialog never gives a code, which matches neither 1 (sent) nor 2
        // (cancelled).
        int code = -1;
        // The call blocks until the dialog ends, so each drive below closes it or waits for it to
        // close.
        RunModal(
            "SignUploadMsgDlg", [&] { code = RunSignUploadDialog(Owner()); }, drive);
        return code;
    }
    // Leaves the consent and the error type alone; tests that send call Agree as well.
    static void Fill(HWND h, const std::string& email, const std::string& problem = "页面裁切不对") {
        DuiTest::Find(h, "SignUploadProblem")->SetText(problem.c_str());
        DuiTest::Find(h, "SignUploadFirstName")->SetText("Ann");
        DuiTest::Find(h, "SignUploadLastName")->SetText("Lee");
        DuiTest::Find(h, "SignUploadMailBox")->SetText(email.c_str());
    }
    // The click toggles the box, so this works only from the unticked state; a second call needs
    // another click in between.
    static void Agree(HWND h) {
        DuiTest::Click(h, "GotoCheckBox");
        ASSERT_TRUE(DuiTest::Find(h, "SignUploadOk")->IsEnabled());
    }
    // The names in the stored archive of the last report sent.
    std::set<std::string> ArchiveNames() {
        // Trouble is returned as a marker name instead of a failure, so a mismatch prints which
        // step broke: no form, no stored object under the form's objectName, or an unreadable
        // archive. The set ignores the order of the entries.
        const auto forms = services.Forms();
        if (forms.empty()) return {"no form"};
        const auto objects = services.storage.Objects();
        auto it = objects.find(FormValue(forms.back().body, "objectName"));
        if (it == objects.end()) return {"not stored"};
        std::vector<ZipEntryInfo> entries;
        if (!ReadZipArchiveFromMemory(it->second.data(), it->second.size(), entries)) return {"unreadable"};
        std::set<std::string> names;
        for (const ZipEntryInfo& e : entries) names.insert(e.name);
        return names;
    }
    // Pumping is needed because the worker's result reaches the dialog as a posted message; a
    // plain sleep would keep it from being handled.
    bool WaitClosed(HWND h) {
        return DuiTest::PumpUntil([h] { return !IsWindow(h); }, 20000);
    }

    report_test::Services services;
    CSignUploadQueue queue;
    ReportPictures pictures;
    // Has to end in a separator, since folder names are appended to it directly.
    std::string info;
};

}  // namespace

TEST_F(SignUploadDlgTest, SplitPageSendsPicturesAndLogsAndLeavesNothingBehind) {
    const std::tm today = ReportLocalTime();
    // 50 characters over the limit of 200, to see the cut in the form below.
    const std::string problem = Repeat("页", 250);
    const int code = Run([&](HWND h) {
        for (const char* shown :
             {"JpgFileSource", "JpgFileLDest1", "JpgFileLDest2", "DelDest2", "LogFile", "LogFile_Ostx"})
            EXPECT_TRUE(DuiTest::IsShown(h, shown)) << shown;
        for (const char* hidden : {"LogFile_Pagora", "LogFile_Pagora_Control", "LogFile_Pixwel"})
            EXPECT_FALSE(DuiTest::IsShown(h, hidden)) << hidden;
        // 60 x 60 thumbnails of the copies, aspect kept.
        for (const char* thumb : {"smallSource.jpg", "smallDst1.jpg", "smallDst2.jpg"}) {
            // The longer side must be exactly 60: 400 x 300 becomes 60 x 45 and 150 x 300 becomes
            // 30 x 60.
            const QImage image(QString::fromStdString(SignUploadFolder(info) + thumb));
            EXPECT_TRUE(!image.isNull() && image.width() <= 60 && image.height() <= 60 &&
                        std::max(image.width(), image.height()) == 60)
                << thumb << " " << image.width() << "x" << image.height();
        }
        // Sending needs the consent.
        EXPECT_FALSE(DuiTest::Find(h, "SignUploadOk")->IsEnabled());
        Agree(h);
        // Takes the consent back, which must disable the button again; the next Agree restores it
        // for the sending.
        DuiTest::Click(h, "GotoCheckBox");
        EXPECT_FALSE(DuiTest::Find(h, "SignUploadOk")->IsEnabled());
        Agree(h);
        DuiTest::Select(h, "Combo_Errortype", 2);
        Fill(h, "ann.lee@example.com", problem);
        DuiTest::Click(h, "SignUploadOk");
        EXPECT_TRUE(WaitClosed(h));
    });
    EXPECT_EQ(code, 1);
    // Three pictures and two logs. The thumbnails lie in the same folder but do not belong in the
    // archive.
    const std::set<std::string> expected = {"signSources.jpg", "signDest1.jpg", "signDest2.jpg",
                                            ReportLogName(REPORT_MAIN_LOG, today),
                                            ReportLogName(REPORT_OSTRIX_LOG, today)};
    EXPECT_EQ(ArchiveNames(), expected);
    const auto forms = services.Forms();
    ASSERT_EQ(forms.size(), 1u);
    const std::string& body = forms[0].body;
    EXPECT_EQ(FormValue(body, "content"), Repeat("页", 200));
    EXPECT_EQ(FormValue(body, "errorType"), "页面分割错误");
    EXPECT_EQ(FormValue(body, "email"), "ann.lee@example.com");
    EXPECT_EQ(FormValue(body, "fv"), "1.0.7");
    // Type 2 is the one for which FillReportRecord builds an object key, so the two checks on
    // objectName depend on it.
    EXPECT_EQ(FormValue(body, "type"), "2");
    EXPECT_EQ(services.storage.Objects().count(FormValue(body, "objectName")), 1u);
    // A result of 0 from rfind with start 0 means "begins with". The rest of the key is built from
    // the time and is not compared.
    EXPECT_EQ(FormValue(body, "objectName").rfind("client-failure-file/SN-TEST-1/", 0), 0u);
    // The report folder went with the dialog, and nothing is left in the temp folder.
    EXPECT_FALSE(fs::exists(SignUploadFolder(info)));
    EXPECT_TRUE(fs::is_empty(WorkingFolders.m_strTempDir));
    EXPECT_EQ(queue.Size(), 0u);
}

// Pictures removed in the dialog must be missing from the archive too, not just hidden; the source
// and the logs still go.
TEST_F(SignUploadDlgTest, RemovedResultsLeaveSourceAndLogs) {
    const int code = Run([&](HWND h) {
        DuiTest::Click(h, "DelDest1");
        DuiTest::Click(h, "DelDest2");
        EXPECT_FALSE(DuiTest::IsShown(h, "JpgFileLDest1"));
        EXPECT_FALSE(DuiTest::IsShown(h, "JpgFileLDest2"));
        Agree(h);
        // An unusual but valid address, with underscore, hyphens, dots and a domain of three
        // parts, next to an empty problem text.
        Fill(h, "a_b-c.d@mail-host.example.org", "");
        DuiTest::Click(h, "SignUploadOk");
        EXPECT_TRUE(WaitClosed(h));
    });
    EXPECT_EQ(code, 1);
    const std::tm today = ReportLocalTime();
    EXPECT_EQ(ArchiveNames(), (std::set<std::string>{"signSources.jpg", ReportLogName(REPORT_MAIN_LOG, today),
                                                     ReportLogName(REPORT_OSTRIX_LOG, today)}));
    ASSERT_EQ(services.Forms().size(), 1u);
    // The empty description is sent as a fixed word, so the field is never blank in the form.
    EXPECT_EQ(FormValue(services.Forms()[0].body, "content"), "nothing");
}

TEST_F(SignUploadDlgTest, OnePageAndModelOutsideTheList) {
    pictures.pairResult.clear();
    // Not in the list of IsReportErrorTypeModel: entry 0 is hidden and the choice starts at 1.
    // With "DM60" further down, entry 0 is visible and chosen.
    g_strModelCode = "YP-V01";
    const int code = Run([&](HWND h) {
        EXPECT_FALSE(DuiTest::IsShown(h, "JpgFileLDest2"));
        EXPECT_FALSE(DuiTest::IsShown(h, "DelDest2"));
        auto* combo = static_cast<CComboUI*>(DuiTest::Find(h, "Combo_Errortype"));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->GetCurSel(), 1);
        EXPECT_FALSE(combo->GetItemAt(0)->IsVisible());
        DuiTest::Click(h, "SignUploadCancel");
    });
    EXPECT_EQ(code, 2);
    // Cancelling must not reach the server at all, and the report folder still has to go.
    EXPECT_EQ(services.service.RequestCount(), 0u);
    EXPECT_FALSE(fs::exists(SignUploadFolder(info)));

    g_strModelCode = "DM60";
    Run([&](HWND h) {
        auto* combo = static_cast<CComboUI*>(DuiTest::Find(h, "Combo_Errortype"));
        EXPECT_EQ(combo->GetCurSel(), 0);
        EXPECT_TRUE(combo->GetItemAt(0)->IsVisible());
        // Leaves by the title bar's button, where the first round used the cancel button.
        DuiTest::Click(h, "closebtn");
    });
}

TEST_F(SignUploadDlgTest, RefusedAddressesKeepTheDialogAndSendNothing) {
    // "@example.com" has 12 characters, so 245 letters go before it and the address is 257 long;
    // its form is otherwise valid, which leaves the length as the reason for the refusal.
    const std::string local = Repeat("a", 257 - std::string("@example.com").size());
    for (const std::string& email :
         {std::string(), local + "@example.com", std::string("ann@localhost"), std::string("ann lee@example.com")}) {
        SCOPED_TRACE(email);
        // Noted inside the callback, because the window is gone by the time Run returns.
        bool open = false;
        const int code = Run([&](HWND h) {
            Agree(h);
            Fill(h, email);
            std::string told;
            // Set up before the click, since the click is what brings up the message.
            AnswerMessage(&told);
            DuiTest::Click(h, "SignUploadOk");
            EXPECT_TRUE(DuiTest::PumpUntil([&] { return !told.empty(); }, 10000));
            EXPECT_EQ(told, kBadEmailText);
            open = IsWindow(h);
            DuiTest::Click(h, "SignUploadCancel");
        });
        EXPECT_TRUE(open);
        EXPECT_EQ(code, 2);
    }
    // The services and the queue are shared by all four rounds, so zero here covers every address.
    EXPECT_EQ(services.service.RequestCount(), 0u);
    EXPECT_EQ(queue.Size(), 0u);
}

TEST_F(SignUploadDlgTest, ServerFailureIsToldAndTheSameFilesGoAgain) {
    // The form is refused at first and accepted later in the same dialog, so the retry must work
    // from the files prepared when it opened.
    services.formStatus = 500;
    const int code = Run([&](HWND h) {
        Agree(h);
        Fill(h, "ann.lee@example.com");
        std::string told;
        AnswerMessage(&told);
        DuiTest::Click(h, "SignUploadOk");
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return !told.empty(); }, 20000));
        EXPECT_EQ(told, kNetworkErrorText);
        EXPECT_TRUE(IsWindow(h));
        EXPECT_TRUE(DuiTest::IsShown(h, "JpgFileLDest2"));
        // Changed while the dialog is still open; the second click then sends without filling
        // anything in again.
        services.formStatus = 200;
        DuiTest::Click(h, "SignUploadOk");
        EXPECT_TRUE(WaitClosed(h));
    });
    EXPECT_EQ(code, 1);
    // The refused form counts as well, which is why ArchiveNames looks at the last one.
    EXPECT_EQ(services.Forms().size(), 2u);
    EXPECT_EQ(ArchiveNames().count("signDest2.jpg"), 1u);
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_FALSE(fs::exists(SignUploadFolder(info)));
}

TEST_F(SignUploadDlgTest, TheWaitCoversTheScreenAndTheDialogStaysWhileSending) {
    // Three seconds of work for the server leave time to see the wait window and to try closing
    // the dialog before the worker is done.
    services.formDelayMs = 3000;
    bool covered = false, stayed = false;
    const int code = Run([&](HWND h) {
        Agree(h);
        Fill(h, "ann.lee@example.com");
        // Registered before the click that opens the wait window, or its opening could be missed.
        DuiTest::WhenWindowOpens(
            "UISkinPickerDialog",
            [&](HWND wait) {
                // The window may be visible before it fills the screen, so both are polled
                // together; the object pointer is checked because a handle need not have one.
                covered = DuiTest::PumpUntil(
                    [wait] {
                        auto* window = static_cast<CWindowWnd*>(GetWindowObject(wait));
                        return IsWindowVisible(wait) && window && window->IsFullScreen();
                    },
                    10000);
            },
            10000);
        DuiTest::Click(h, "SignUploadOk");
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return covered; }, 10000));
        // Neither the buttons nor a close request end it while the worker runs.
        DuiTest::Click(h, "SignUploadCancel");
        ::PostMessage(h, WM_CLOSE, 2, 0);
        // Long enough for the posted close to be handled, yet far below the three seconds of the
        // delay.
        DuiTest::Pump(50);
        // Both halves matter: a window that is still open proves something only while the upload
        // is running.
        stayed = IsWindow(h) && queue.IsUploading();
        EXPECT_TRUE(WaitClosed(h));
    });
    EXPECT_TRUE(covered);
    EXPECT_TRUE(stayed);
    // The cancel click and the close request both stand for 2, so 1 shows that neither took effect
    // later.
    EXPECT_EQ(code, 1);
    EXPECT_EQ(services.Forms().size(), 1u);
}

// The description is typed in the language of the round, so the picture of the dialog holds one
// language; each round has its own picture name.
TEST_F(SignUploadDlgTest, LooksRightInEnglishAndChinese) {
    for (const char* language : {"eng", "zho"}) {
        ui_test::Language lang(language);
        Run([&](HWND h) {
            Fill(h, "ann.lee@example.com", std::string(language) == "eng" ? "The page was cut wrong" : "页面裁切不对");
            ExpectLooksRight(h, std::string("sign_upload_") + language, std::string(language) == "eng");
            DuiTest::Click(h, "SignUploadCancel");
        });
    }
}
