/*
 * Drives the real options dialog through its controls and checks what it shows, stores and starts,
 * from the version check to the language restart. A test sets globals and, where a request is
 * expected, a local HTTP server. It then calls Run, which registers a callback, opens the dialog
 * modally and lets the callback click and read controls from inside the modal loop. Results that
 * must outlive the dialog are checked after Run returns, in globals, the settings file or the file
 * system. The callback has to end in something that closes the dialog, or Run does not come back
 * by itself. Globals and static hooks are shared by the whole process, so the fixture sets them
 * before each test and puts the hooks back afterwards.
 */
#include "online/settings/SettingDialog.h"

#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/InstallSettings.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ScanSettings.h"
#include "core/ui/UiTestSetup.h"
#include "ocr/MainTask.h"
#include "online/OnlineGlobals.h"
#include "online/OnlineTestEnv.h"
#include "online/SurveyPost.h"
#include "online/UpdateCheck.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinProcess.h"
#include "platform/win/WinSingleInstance.h"
#include "platform/win/WinTime.h"
#include "testing/TestHome.h"
#include "testing/TestHttpServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include <sys/stat.h>

using yp::testing::HttpRequest;
using yp::testing::HttpResponse;
using yp::testing::TestHttpServer;
namespace fs = std::filesystem;

namespace {

// Must equal what the dialog's GetWindowClassName returns: the window waiter and the watchdog in
// Run both find the dialog by this name.
constexpr const char* kClass = "UISkinPickerDialog";

// A stand-in opener for the scan window's case.
struct FakeScanWindow : CWindowWnd {
    // Only the object's address matters: a non-null scan window makes the dialog show the scanner
    // group alone. No window is created for it here.
    LPCTSTR GetWindowClassName() const override { return "FakeScanWindow"; }
};

class SettingDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = yp::testing::MakeTempDir("settings");
        g_LogWriter.Init((dir / "log").string() + "/");
        g_strRoamingAppDataDir = (dir / "roaming").string();
        fs::create_directories(g_strRoamingAppDataDir);
        WorkingFolders.m_strTempDir = CPublicData::GetYelkTempPath();
        WorkingFolders.m_strScanStorageDir = (dir / "scans").string();
        ui_test::FreshSettings();
        // Known starting values for the choices the dialog reads on opening. Tests change single
        // ones before calling Run, so a new global that the dialog reads belongs in this block
        // too.
        g_nPicStorageQuality = 2;
        g_nPowerFrequency = 1;
        g_nCustomDpi = -1;
        g_nAllowNetwork = 1;
        g_bInternationalEdition = 1;
        g_nUpdateTrainning = 0;
        g_strTrainningEMail.clear();
        g_strDeviceSN = "SN-TEST-1";
        g_strLanguage = "zho";
        g_vecLanguageCodes = {"zho", "eng"};
        g_vecLanguageNames = {"简体中文", "English"};
        // Fixes the network test's answer at 1, so results do not depend on the machine's real
        // connection.
        g_pfnNetworkTest = [] { return 1; };
        // Update tests point the program folder at their own directory; TearDown restores this
        // value.
        savedProgramDir = WorkingFolders.m_strProgramDir;
    }
    // The hooks are static and would outlive the test. One test installs a mail hook that refers
    // to its local variables, so it must be replaced before another test can call it. The mail
    // hook goes back to the real function, the others to null.
    void TearDown() override {
        WorkingFolders.m_strProgramDir = savedProgramDir;
        CSettingDialogUnfinished::s_fnSendEmail = UpdateTrainningEMail;
        CSettingDialogUnfinished::s_fnReleaseSingleInstance = nullptr;
        CSettingDialogUnfinished::s_pfnRestartProgram = nullptr;
        g_pfnNetworkTest = nullptr;
        g_LogWriter.Close();
    }
    // The version service: the check's reply (set later with Answer), and
    // the package at /p.zip.
    void Serve(const std::string& reply, const std::string& package = "", int packageDelayMs = 0,
               int replyDelayMs = 0) {
        answer = reply;
        // The handler reads the answer member at each request instead of a copy, so Answer can
        // change the reply while the server runs. The package and both delays are copied and stay
        // fixed until the next Serve.
        server = std::make_unique<TestHttpServer>([this, package, packageDelayMs, replyDelayMs](const HttpRequest& r) {
            // The package has its own path; a request for any other path gets the check's reply.
            if (r.path == "/p.zip") {
                HttpResponse p{200, "OK", {}, package};
                p.delayMs = packageDelayMs;
                return p;
            }
            std::lock_guard<std::mutex> lock(answerLock);
            HttpResponse a{200, "OK", {}, answer};
            a.delayMs = replyDelayMs;
            return a;
        });
        g_strServiceBaseUrl = server->BaseUrl() + "/";
    }
    // Needed because a reply that offers a package contains the server's own address, which exists
    // only after Serve. The order is therefore Serve, then Answer(NewerReply(...)). The lock keeps
    // the handler from reading the string while it is replaced.
    void Answer(const std::string& reply) {
        std::lock_guard<std::mutex> lock(answerLock);
        answer = reply;
    }
    // Call it only after Serve, since it reads the server's address. The version 2.2.260113 is one
    // above the 2.2.260112 that the version page shows as current. An empty digest leaves the
    // sha256 field out altogether instead of sending an empty one.
    std::string NewerReply(const std::string& digest) const {
        return R"({"version":"2.2.260113","msg":"发现新版本","online":1,"package_url":")" + server->BaseUrl() +
               R"(/p.zip")" + (digest.empty() ? "" : R"(,"sha256":")" + digest + "\"") + "}";
    }
    // Runs the dialog; drive(hwnd) once it is up. Returns the close code.
    int Run(const std::function<void(HWND)>& drive, CWindowWnd* scan = nullptr) {
        // The callback is registered first because RunSettingDialog blocks until the dialog
        // closes. The local variables it captures by reference stay valid, as Run is still on the
        // stack while the modal loop runs. The final check of driven catches a dialog that closed
        // before the test's steps could start, which would otherwise pass without testing
        // anything.
        bool driven = false;
        DuiTest::WhenWindowOpens(
            kClass,
            [&](HWND h) {
                // The waiter can report the window before it is visible. Waiting for that, and
                // then pumping for 20 ms more, lets messages queued during opening, such as a page
                // switch, be handled before the first click.
                DuiTest::PumpUntil([&] { return IsWindowVisible(h); }, 10000);
                DuiTest::Pump(20);
                driven = true;
                drive(h);
            },
            10000);
        ui_test::Watchdog(kClass, 30000);
        const int code = RunSettingDialog(nullptr, scan);
        EXPECT_TRUE(driven);
        return code;
    }
    static CSettingDialogUnfinished* Dialog(HWND h) {
        // The cast is unchecked, so h must be the options dialog's own window and still be open.
        return static_cast<CSettingDialogUnfinished*>(GetWindowObject(h));
    }
    // A missing control, or one that is not an option, counts as not selected.
    static bool Selected(HWND h, LPCTSTR name) {
        CControlUI* c = DuiTest::Find(h, name);
        auto* o = c ? static_cast<COptionUI*>(c->GetInterface("Option")) : nullptr;
        return o && o->IsSelected();
    }
    static bool WaitText(HWND h, LPCTSTR name, const std::string& text) {
        // Keeps the message loop running while it waits, so replies from the check's worker can
        // reach the page. Gives up after 15 seconds.
        return DuiTest::PumpUntil([&] { return std::string(DuiTest::TextOf(h, name)) == text; }, 15000);
    }
    // Answers the next message box with OK and keeps its text.
    static void AnswerMessage(std::string* text, LPCTSTR button = "OkButton") {
        // Call this before the click that brings up the box. The text pointer must stay valid
        // until the box has been answered; null means the text is not wanted. The text is read
        // before the button is clicked, because the click closes the box.
        DuiTest::WhenWindowOpens(
            "MsgDialog",
            [text, button](HWND h) {
                DuiTest::PumpUntil([&] { return IsWindowVisible(h); }, 10000);
                if (text) *text = DuiTest::TextOf(h, "MsgContent");
                DuiTest::Click(h, button);
            },
            20000);
    }
    // The default "?" marks a key that was never written, which tests tell apart from one stored
    // with a value.
    std::string Ini(const char* section, const char* key) { return g_ConctrlIni.ReadIniString(section, key, "?"); }

    fs::path dir;
    std::string savedProgramDir;
    std::mutex answerLock;
    std::string answer;
    // Declared after answerLock and answer, so it is destroyed before them: its handler uses both.
    std::unique_ptr<TestHttpServer> server;
    // Keeps the interface in Chinese for the whole test; tests about other languages put their own
    // object over it for one pass.
    ui_test::Language language{"zho"};
};

// Each row opens a new dialog against a new reply. Only the higher version shows and enables the
// update button. A reply that is not JSON leaves the text empty, while an empty body, or no
// network permission, leaves the current version showing.
TEST_F(SettingDialogTest, TheVersionPageOffersOnlyANewerVersion) {
    struct Case {
        const char* name;
        std::string reply;
        int allow;
        bool offered;
        std::string shown;
    };
    const std::string current = "当前版本 ：2.2.260112";
    const Case cases[] = {
        {"newer", "", 1, true, "发现新版本"},
        {"equal", R"({"version":"2.2.260112","msg":"已是最新版本"})", 1, false, "已是最新版本"},
        {"older", R"({"version":"2.2.260111","msg":"已是最新版本"})", 1, false, "已是最新版本"},
        {"not json", "<html>", 1, false, ""},
        {"empty body", "", 1, false, current},
        {"network off", R"({"version":"9.0"})", 0, false, current},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_nAllowNetwork = c.allow;
        // The 300 ms delay holds the reply back long enough for the callback to see the text shown
        // while the check is still running.
        Serve(c.reply, "", 0, 300);
        // The row's own reply is empty because the real one needs the address of the server that
        // was just started.
        if (std::string(c.name) == "newer") Answer(NewerReply(""));
        Run([&](HWND h) {
            EXPECT_TRUE(DuiTest::IsShown(h, "Set_System_SoftwareVersion"));
            EXPECT_TRUE(Selected(h, "Settings_System_SoftwareVersion"));
            if (c.allow) {
                EXPECT_EQ(std::string(DuiTest::TextOf(h, "SoftwareVerNum")), "正在检测是否需要更新...");
            }
            // With the network off this text is there from the start, so the wait ends at once;
            // the request count after Run is what proves that no check went out.
            EXPECT_TRUE(WaitText(h, "SoftwareVerNum", c.shown)) << DuiTest::TextOf(h, "SoftwareVerNum");
            EXPECT_EQ(DuiTest::IsShown(h, "SoftwareVersionUpdate"), c.offered);
            EXPECT_EQ(DuiTest::Find(h, "SoftwareVersionUpdate")->IsEnabled(), c.offered);
            EXPECT_FALSE(Dialog(h)->IsChecking());
            DuiTest::Click(h, "closebtn");
        });
        // Every row starts a new server, so the count covers this row alone.
        EXPECT_EQ(server->RequestCount(), c.allow ? 1u : 0u);
    }
}

// A check that fails says so instead of checking for ever.
TEST_F(SettingDialogTest, AFailedCheckSaysSoOnThePage) {
    struct Case {
        const char* name;
        int status;  // 0: nothing listens
    };
    for (const Case& c : {Case{"refused at once", 0}, Case{"server error", 500}}) {
        SCOPED_TRACE(c.name);
        if (c.status) {
            server = std::make_unique<TestHttpServer>([&](const HttpRequest&) {
                return HttpResponse{c.status, "Internal Server Error", {}, "<html>"};
            });
            g_strServiceBaseUrl = server->BaseUrl() + "/";
        } else {
            server.reset();
            g_strServiceBaseUrl = "http://127.0.0.1:1/";
        }
        Run([&](HWND h) {
            EXPECT_TRUE(WaitText(h, "SoftwareVerNum", "检测更新失败，请检查网络后重试。"))
                << DuiTest::TextOf(h, "SoftwareVerNum");
            EXPECT_FALSE(Dialog(h)->IsChecking());
            EXPECT_FALSE(DuiTest::IsShown(h, "SoftwareVersionUpdate"));
            DuiTest::Click(h, "closebtn");
        });
    }
    // The text fits in every language.
    for (const char* code : {"zho", "eng", "rus", "jpn"}) {
        ui_test::Language lang(code);
        Run([&](HWND h) {
            // The awaited text is Chinese in every language because TextOf gives a control's
            // source text, not its translation. The fit check and the picture below deal with what
            // is really displayed.
            ASSERT_TRUE(WaitText(h, "SoftwareVerNum", "检测更新失败，请检查网络后重试。"));
            DuiTest::Pump(10);
            const std::string variant = std::string("settings_check_failed_") + code;
            ui_test::ExpectTextsFit(*DuiTest::GetManager(h), variant);
            // Asked of English only. Japanese shares characters with Chinese, so the same test
            // would not work there.
            if (std::string(code) == "eng") ui_test::ExpectNoChinese(*DuiTest::GetManager(h), variant);
            EXPECT_TRUE(DuiTest::RenderToPng(h, (ui_test::RenderFolder() / (variant + ".png")).string()));
            DuiTest::Click(h, "closebtn");
        });
    }
}

// The scan window gets the storage page first and none of the system entries. The version check
// still runs although its page is hidden, so the test also waits for one request to arrive.
TEST_F(SettingDialogTest, FromTheScanWindowOnlyTheScannerPagesShow) {
    Serve(R"({"version":"2.2.260112","msg":"ok"})");
    // Lives outside the call to Run, so the pointer stays valid for as long as the dialog is open.
    FakeScanWindow scan;
    Run(
        [&](HWND h) {
            EXPECT_TRUE(DuiTest::PumpUntil([&] { return DuiTest::IsShown(h, "Set_System_PicStorageType"); }));
            EXPECT_FALSE(DuiTest::IsShown(h, "Set_System_SoftwareVersion"));
            for (LPCTSTR hidden : {"Settings_System", "Settings_System_SoftwareVersion", "Settings_System_LanguageSet",
                                   "Settings_System_HelpUpdate", "Settings_System_Privacy"})
                EXPECT_FALSE(DuiTest::IsShown(h, hidden)) << hidden;
            EXPECT_TRUE(DuiTest::PumpUntil([&] { return server->RequestCount() == 1; }, 15000));
            DuiTest::Click(h, "closebtn");
        },
        &scan);
}

TEST_F(SettingDialogTest, CloseButtonSavesThePageChoices) {
    // With the network off no check starts, so this test and the later ones that do the same need
    // no server.
    g_nAllowNetwork = 0;
    struct Case {
        int quality;
        LPCTSTR click;
        std::string stored;
        int after;
    };
    // A quality of 3 is kept. A value such as 7, which matches no choice, is stored as 2. In the
    // last row the click on the low option turns 2 into 1. The file and the global must agree each
    // time.
    for (const Case& c :
         {Case{3, nullptr, "3", 3}, Case{7, nullptr, "2", 2}, Case{2, "Set_System_PicStorageQuality_low", "1", 1}}) {
        SCOPED_TRACE(c.quality);
        g_nPicStorageQuality = c.quality;
        EXPECT_EQ(Run([&](HWND h) {
                      if (c.click) {
                          // The option sits on the picture quality page, so that page has to be
                          // opened before it can be clicked.
                          DuiTest::Click(h, "Settings_System_PicStorageType");
                          EXPECT_TRUE(DuiTest::Click(h, c.click));
                      }
                      DuiTest::Click(h, "closebtn");
                  }),
                  1);
        EXPECT_EQ(Ini("PicStorageQuality", "Set_System_PicStorageQuality"), c.stored);
        // These two keys are written on closing although nothing in the test touched their
        // controls.
        EXPECT_EQ(Ini("AutoPageBreak", "Auto_Page_Break"), "0");
        EXPECT_EQ(Ini("PageSmartCutPositiveOrReverse", "Set_Page_Smart_Cut_PositiveOrReverse"), "1");
        EXPECT_EQ(g_nPicStorageQuality, c.after);
    }
}

// Accepted values run from 72 to 600, both ends included. Anything else, including empty text and
// letters, is stored as -1, which stands for the model's own resolution. Typing the model's own
// number also gives -1.
TEST_F(SettingDialogTest, ResolutionOutsideItsRangeIsTheModelsOwn) {
    g_nAllowNetwork = 0;
    const int model = CSettingDialogUnfinished::ModelDpi();
    // Were the model's value 71 or less, the last row would get -1 just for being below the range
    // and would prove nothing about the model's own number.
    ASSERT_GT(model, 71);
    struct Case {
        std::string typed;
        int stored;
    };
    const Case cases[] = {
        {"600", 600}, {"72", 72}, {"601", -1}, {"71", -1}, {"", -1}, {"abc", -1}, {std::to_string(model), -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // No row expects 300, so a save that left the old value in place would fail in each of
        // them.
        g_nCustomDpi = 300;
        Run([&](HWND h) {
            EXPECT_EQ(std::string(DuiTest::TextOf(h, "Set_Scanner_DPI_Other_Edit")), "300");
            // No change notification is sent after SetText, so the number has to be read from the
            // edit when the dialog saves.
            DuiTest::Find(h, "Set_Scanner_DPI_Other_Edit")->SetText(c.typed.c_str());
            DuiTest::Click(h, "closebtn");
        });
        EXPECT_EQ(g_nCustomDpi, c.stored);
    }
    g_nCustomDpi = 601;  // out of range at opening: the model's own is shown
    Run([&](HWND h) {
        EXPECT_EQ(std::string(DuiTest::TextOf(h, "Set_Scanner_DPI_Other_Edit")), std::to_string(model));
        ::PostMessage(h, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(g_nCustomDpi, 601) << "a close without the button saves nothing";
}

// The second Run opens a new dialog, so its selection can only come from g_nPowerFrequency.
// Selecting one frequency must also clear the other.
TEST_F(SettingDialogTest, SixtyHertzSurvivesAReopen) {
    g_nAllowNetwork = 0;
    Run([&](HWND h) {
        EXPECT_TRUE(DuiTest::Click(h, "Settings_Scanner_FrequencySet"));
        EXPECT_TRUE(DuiTest::IsShown(h, "Set_Scanner_FrequencySet"));
        EXPECT_TRUE(Selected(h, "Frequency_50HZ"));
        EXPECT_TRUE(DuiTest::Click(h, "Frequency_60HZ"));
        DuiTest::Click(h, "closebtn");
    });
    EXPECT_EQ(g_nPowerFrequency, 2);
    Run([&](HWND h) {
        EXPECT_TRUE(Selected(h, "Frequency_60HZ"));
        EXPECT_FALSE(Selected(h, "Frequency_50HZ"));
        DuiTest::Click(h, "closebtn");
    });
}

TEST_F(SettingDialogTest, PagesOfTheSystemGroupWaitWhileADownloadRuns) {
    // The package is held back for 4 seconds, so the download is still running while the pages
    // below are clicked.
    Serve("", std::string(1000, 'x'), 4000);
    Answer(NewerReply(""));
    Run([&](HWND h) {
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return DuiTest::IsShown(h, "SoftwareVersionUpdate"); }, 15000));
        EXPECT_TRUE(DuiTest::Click(h, "SoftwareVersionUpdate"));
        EXPECT_TRUE(Dialog(h)->IsUpdating());
        EXPECT_TRUE(DuiTest::IsShown(h, "Update2"));
        EXPECT_FALSE(DuiTest::IsShown(h, "Update1"));
        for (LPCTSTR blocked : {"Settings_System_LanguageSet", "Settings_System_HelpUpdate"}) {
            // The click's result is ignored because nothing should happen: the version page must
            // stay on view. Scanner pages and the privacy page still open during a download.
            DuiTest::Click(h, blocked);
            EXPECT_TRUE(DuiTest::IsShown(h, "Set_System_SoftwareVersion")) << blocked;
        }
        EXPECT_TRUE(DuiTest::Click(h, "Settings_Scanner_Path"));
        EXPECT_TRUE(DuiTest::IsShown(h, "Set_Saving_Path"));
        EXPECT_TRUE(DuiTest::Click(h, "Settings_System_Privacy"));
        EXPECT_TRUE(DuiTest::IsShown(h, "Set_System_Privacy"));
        DuiTest::Click(h, "closebtn");
    });
    // The stopped download leaves nothing behind once its worker ends.
    const std::string temp = CPublicData::GetYelkTempPath();
    // An empty path would make fs::is_empty throw instead of failing with a clear message.
    ASSERT_FALSE(temp.empty());
    // The worker can outlive the dialog, so its log line is the sign that it has ended. The folder
    // is checked straight afterwards, which requires the partial package to be gone by the time
    // the line is written.
    EXPECT_TRUE(DuiTest::PumpUntil(
        [&] {
            return yp::testing::ReadFile(g_LogWriter.FilePath()).find("Download Package Failed") != std::string::npos;
        },
        15000));
    EXPECT_TRUE(fs::is_empty(temp)) << "a partial package was left";
}

// Follows an update that stops at three points. A wrong digest deletes the package, and the dialog
// saves and closes with 1. A missing updater or a waiting job keeps the checked package and leaves
// the dialog open with its first update panel back. The 2 in the table only means "not 1", as the
// final comparison shows.
TEST_F(SettingDialogTest, FailedUpdatesSayIt) {
    const std::string package(200000, 'p');
    const fs::path programDir = dir / "program";
    fs::create_directories(programDir);
    struct Case {
        const char* name;
        bool rightDigest;
        bool updater;
        bool waitingJob;
        std::string message;
        int code;  // 1: saved and closed after the message
        bool packageKept;
    };
    const Case cases[] = {
        {"wrong digest", false, true, false, "更新失败！", 1, false},
        {"no updater", true, false, false, "更新失败！", 2, true},
        {"waiting job", true, true, true, "后台任务尚未执行完毕，不可退出软件。", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two of the rows leave a package behind. Without this removal a later row could find the
        // file of an earlier one.
        fs::remove(UpdatePackagePath());
        WorkingFolders.m_strProgramDir = programDir.string() + "/";
        const fs::path updater = programDir / g_strUpdaterExe;
        fs::remove(updater);
        if (c.updater) {
            // If it were started, the script would leave a file named after itself with ".ran"
            // added. The test checks after each row that no such file exists.
            yp::testing::WriteFile(updater, "#!/bin/sh\necho ran > \"$0.ran\"\n");
            ::chmod(updater.c_str(), 0755);
        }
        // The task list is shared with other threads and may be changed directly only under
        // g_csTaskLock. AppendTask is called after the lock has been released.
        EnterCriticalSection(&g_csTaskLock);
        g_vecTaskList.clear();
        LeaveCriticalSection(&g_csTaskLock);
        if (c.waitingJob) AppendTask(MainTask_INFO{});
        yp::testing::WriteFile(dir / "pkg", package);
        // The right digest is computed from a file holding the same bytes the server sends. The
        // wrong one has the correct length of 64 characters, so it fails on its value and not on
        // its form.
        const std::string digest = c.rightDigest ? FileSha256((dir / "pkg").string()) : std::string(64, 'b');
        Serve("", package);
        Answer(NewerReply(digest));
        std::string message;
        const int code = Run([&](HWND h) {
            ASSERT_TRUE(DuiTest::PumpUntil([&] { return DuiTest::IsShown(h, "SoftwareVersionUpdate"); }, 15000));
            AnswerMessage(&message);
            EXPECT_TRUE(DuiTest::Click(h, "SoftwareVersionUpdate"));
            EXPECT_TRUE(DuiTest::PumpUntil([&] { return !message.empty(); }, 20000));
            // After a wrong digest the dialog closes by itself, so h is not used again in that
            // case. In the others the test closes it with WM_CLOSE, which does not save.
            if (c.code != 1) {
                ASSERT_TRUE(IsWindow(h));
                EXPECT_TRUE(DuiTest::PumpUntil([&] { return !Dialog(h)->IsUpdating(); }, 5000));
                EXPECT_TRUE(DuiTest::IsShown(h, "Update1")) << "the program runs on";
                ::PostMessage(h, WM_CLOSE, 0, 0);
            }
        });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(code == 1, c.code == 1);
        EXPECT_EQ(fs::exists(UpdatePackagePath()), c.packageKept);
        EXPECT_FALSE(fs::exists(updater.string() + ".ran"));
    }
    // Removes the last row's job, which would otherwise make later tests refuse a restart or an
    // update.
    EnterCriticalSection(&g_csTaskLock);
    g_vecTaskList.clear();
    LeaveCriticalSection(&g_csTaskLock);
}

// The handover ends the whole process, so it runs in a child process that must exit with 0. The
// parent then checks that the updater ran and that the package is complete.
TEST_F(SettingDialogTest, ACheckedPackageStartsTheUpdaterAndEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs the test again from its start: paths it shares with
    // this process are fixed ones.
    const fs::path shared = ui_test::RenderFolder() / "settings_update_handover";
    // Clears the marker of an earlier test run, which would otherwise pass for a started updater.
    // The child runs this line again too, but before its own download, while the parent is waiting
    // in EXPECT_EXIT.
    fs::remove_all(shared);
    const fs::path programDir = shared / "program";
    fs::create_directories(programDir);
    g_strRoamingAppDataDir = (shared / "roaming").string();
    fs::create_directories(g_strRoamingAppDataDir);
    const fs::path updater = programDir / g_strUpdaterExe;
    const fs::path marker = shared / "updater.ran";
    yp::testing::WriteFile(updater, "#!/bin/sh\necho ran > " + marker.string() + "\n");
    ::chmod(updater.c_str(), 0755);
    const std::string package(500000, 'u');
    // The exit codes tell failures apart: 3 means no update was offered, 4 that the handover did
    // not come in time, and 5 that the dialog returned normally. Only the program's own exit can
    // give 0.
    EXPECT_EXIT(
        {
            WorkingFolders.m_strProgramDir = programDir.string() + "/";
            yp::testing::WriteFile(dir / "pkg", package);
            Serve("", package);
            Answer(NewerReply(FileSha256((dir / "pkg").string())));
            Run([&](HWND h) {
                if (!DuiTest::PumpUntil([&] { return DuiTest::IsShown(h, "SoftwareVersionUpdate"); }, 15000))
                    std::_Exit(3);
                DuiTest::Click(h, "SoftwareVersionUpdate");
                // The condition is never true, so this simply keeps messages flowing for up to 20
                // seconds, in which the download can finish and the process end.
                DuiTest::PumpUntil([] { return false; }, 20000);
                std::_Exit(4);  // never handed over
            });
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(0), "");
    // The updater is a process of its own and may write its marker after the child has exited. The
    // loop allows 200 waits of 50 ms, about 10 seconds.
    for (int i = 0; i < 200 && !fs::exists(marker); ++i) Sleep(50);
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_EQ(yp::testing::ReadFile(UpdatePackagePath()), package);
}

TEST_F(SettingDialogTest, EmailButtonFollowsTheAddressRule) {
    g_nAllowNetwork = 0;
    struct Case {
        std::string text;
        bool enabled;
    };
    // Gives 252 characters. With the 5 of "@b.cn" the address is 257 long and refused; one
    // character less makes 256, which is accepted.
    const std::string longLocal(257 - 5, 'a');
    const Case cases[] = {{"a@b.cn", true},
                          {"a.b-c_d@e-f.g.h", true},
                          {"a@b", false},
                          {"a@b.", false},
                          {"@b.cn", false},
                          {"a b@c.cn", false},
                          {longLocal + "@b.cn", false},
                          {longLocal.substr(1) + "@b.cn", true}};
    Run([&](HWND h) {
        EXPECT_TRUE(DuiTest::Click(h, "Settings_System_HelpUpdate"));
        EXPECT_TRUE(DuiTest::IsShown(h, "edtEmail"));
        EXPECT_EQ(std::string(DuiTest::TextOf(h, "edtEmail")), "请输入邮箱地址");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.size());
            CControlUI* edit = DuiTest::Find(h, "edtEmail");
            edit->SetText(c.text.c_str());
            // The button's state is worked out on this notification, so the test sends it by hand
            // after SetText.
            DuiTest::GetManager(h)->SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
            EXPECT_EQ(DuiTest::Find(h, "btnUpdataEMail")->IsEnabled(), c.enabled);
        }
        DuiTest::Click(h, "closebtn");
    });
}

// The first row sends because the survey is unanswered. The second has an answered survey and an
// unchanged address, so nothing is sent and no message appears. The third sends because the
// address is new. There the post fails, yet the new address is kept.
TEST_F(SettingDialogTest, EmailIsSentWhenNewOrTheSurveyIsUnanswered) {
    g_nAllowNetwork = 0;
    struct Case {
        int answered;
        std::string stored, typed;
        bool sends;
        bool succeeds;
        std::string message;
    };
    const Case cases[] = {
        {0, "", "a@b.cn", true, true, "已完成"},
        {1, "a@b.cn", "a@b.cn", false, true, ""},
        {1, "a@b.cn", "c@d.cn", true, false, "网络异常，请确保网络正常运行后再试！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Settings are renewed for each row, so "?" in the last check means that this row wrote
        // nothing.
        ui_test::FreshSettings();
        g_nUpdateTrainning = c.answered;
        g_strTrainningEMail = c.stored;
        int sent = 0;
        CSettingDialogUnfinished::s_fnSendEmail = [&](int part) {
            EXPECT_EQ(part, 2);
            ++sent;
            return c.succeeds;
        };
        std::string message;
        Run([&](HWND h) {
            EXPECT_TRUE(DuiTest::Click(h, "Settings_System_HelpUpdate"));
            EXPECT_EQ(std::string(DuiTest::TextOf(h, "edtEmail")), c.stored.empty() ? "请输入邮箱地址" : c.stored);
            // The click gives the field the focus, which must clear the placeholder; a stored
            // address has to stay.
            ASSERT_TRUE(DuiTest::Click(h, "edtEmail"));
            if (c.stored.empty()) {
                EXPECT_EQ(std::string(DuiTest::TextOf(h, "edtEmail")), "") << "placeholder cleared";
            }
            CControlUI* edit = DuiTest::Find(h, "edtEmail");
            edit->SetText(c.typed.c_str());
            DuiTest::GetManager(h)->SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
            // Set up only for rows that send, since the other row opens no box to answer.
            if (c.sends) AnswerMessage(&message);
            EXPECT_TRUE(DuiTest::Click(h, "btnUpdataEMail"));
            if (c.sends) {
                EXPECT_TRUE(DuiTest::PumpUntil([&] { return !message.empty(); }, 10000));
            }
            DuiTest::Click(h, "closebtn");
        });
        EXPECT_EQ(sent, c.sends ? 1 : 0);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(g_strTrainningEMail, c.typed);
        // The key is written only when the typed address differs from the stored one, so the
        // unchanged row still reads "?".
        EXPECT_EQ(Ini("SettingInfo", "TrainningEMail"), c.typed == c.stored ? "?" : c.typed);
    }
}

TEST_F(SettingDialogTest, LanguageChangeFreesTheInstanceBeforeTheRestart) {
    g_nAllowNetwork = 0;
    // These objects are static because the restart hook is a plain function pointer, and a lambda
    // can become one only if it captures nothing.
    static SingleInstance running;
    // The process id keeps test programs running at the same time from taking each other's lock.
    const std::string appName = "Yelk Plimb settings test " + std::to_string(GetCurrentProcessId());
    ASSERT_EQ(running.Acquire(appName, nullptr), SingleInstance::Result::First);
    static std::string name;
    name = appName;
    static bool newInstanceWasFirst = false;
    static int restarts = 0;
    CSettingDialogUnfinished::s_fnReleaseSingleInstance = [] { running.Release(); };
    // Stands in for the new program by trying to take the lock at the moment of the restart. It
    // comes first only if the release hook has already run, so a wrong order leaves
    // newInstanceWasFirst false.
    CSettingDialogUnfinished::s_pfnRestartProgram = [] {
        SingleInstance next;
        newInstanceWasFirst = next.Acquire(name, nullptr) == SingleInstance::Result::First;
        ++restarts;
        return true;
    };
    // Declined: nothing happens.
    Run([&](HWND h) {
        EXPECT_TRUE(DuiTest::Click(h, "Settings_System_LanguageSet"));
        // Entry 1 is "eng" in the list made by SetUp, while the current language is "zho".
        EXPECT_TRUE(DuiTest::Select(h, "Language_Combo", 1));
        AnswerMessage(nullptr, "CannelButton");
        EXPECT_TRUE(DuiTest::Click(h, "LanguageSetBtn"));
        DuiTest::Pump(100);
        EXPECT_TRUE(IsWindow(h));
        DuiTest::Click(h, "closebtn");
    });
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(g_strLanguage, "zho");
    std::string question;
    // No click on the close button follows here: after the OK, the restart itself has to end the
    // dialog's loop, or Run would not return.
    Run([&](HWND h) {
        EXPECT_TRUE(DuiTest::Click(h, "Settings_System_LanguageSet"));
        EXPECT_TRUE(DuiTest::Select(h, "Language_Combo", 1));
        AnswerMessage(&question);
        EXPECT_TRUE(DuiTest::Click(h, "LanguageSetBtn"));
    });
    EXPECT_EQ(question, "切换语言软件将自动重启，文件列表将被清空（图片仍保留在存储文件夹中），是否继续？");
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(newInstanceWasFirst);
    EXPECT_EQ(g_strLanguage, "eng");
    g_LogWriter.Init((dir / "log").string() + "/");
    EXPECT_EQ(Ini("LanguageType", "LanguageTypeSelect"), "eng");
    DuiTest::Pump(50);
}

// A language change ends the program as the close button does: while a
// background job waits or runs it is refused with the close button's words,
// before the restart question, and the job stays in the list.
TEST_F(SettingDialogTest, LanguageChangeIsRefusedWhileBackgroundJobsRun) {
    g_nAllowNetwork = 0;
    static int restarts = 0;
    // The static keeps its value when the test is repeated within one process, so it is set back
    // at the start.
    restarts = 0;
    CSettingDialogUnfinished::s_pfnRestartProgram = [] {
        ++restarts;
        return true;
    };
    struct Case {
        int state;
        const char* message;  // the first message shown
        LPCTSTR answer;       // its button: OK to the refusal, no to the question
    };
    const char* refusal = "后台任务尚未执行完毕，不可退出软件。";
    const char* question = "切换语言软件将自动重启，文件列表将被清空（图片仍保留在存储文件夹中），是否继续？";
    const Case cases[] = {
        {TASK_WAITING, refusal, "OkButton"},
        {TASK_PROCESSING, refusal, "OkButton"},
        {TASK_COMPLETED, question, "CannelButton"},
        {TASK_ERROR, question, "CannelButton"},
    };
    // Waiting and processing jobs block the change. Completed and failed ones do not, so those
    // rows get as far as the restart question and decline it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        EnterCriticalSection(&g_csTaskLock);
        g_vecTaskList.clear();
        LeaveCriticalSection(&g_csTaskLock);
        MainTask_INFO job;
        job.nState = c.state;
        AppendTask(job);
        std::string shown;
        bool open = false;
        Run([&](HWND h) {
            EXPECT_TRUE(DuiTest::Click(h, "Settings_System_LanguageSet"));
            EXPECT_TRUE(DuiTest::Select(h, "Language_Combo", 1));
            AnswerMessage(&shown, c.answer);
            EXPECT_TRUE(DuiTest::Click(h, "LanguageSetBtn"));
            DuiTest::PumpUntil([&] { return !shown.empty(); }, 10000);
            DuiTest::Pump(50);
            // Recorded inside the callback, because the window is gone once Run has returned.
            open = IsWindow(h);
            DuiTest::Click(h, "closebtn");
        });
        EXPECT_EQ(shown, c.message);
        EXPECT_TRUE(open) << "the dialog stays";
        EXPECT_EQ(restarts, 0);
        EXPECT_EQ(g_strLanguage, "zho");
        EXPECT_EQ(GetTaskState(0), c.state) << "the job is kept as it was";
    }
    EnterCriticalSection(&g_csTaskLock);
    g_vecTaskList.clear();
    LeaveCriticalSection(&g_csTaskLock);
}

// The restart question tells that the file list comes back empty, and it
// fits in every language.
TEST_F(SettingDialogTest, LanguageQuestionTellsTheListEmptiesAndFits) {
    g_nAllowNetwork = 0;
    for (const char* code : {"zho", "eng", "rus", "jpn"}) {
        ui_test::Language lang(code);
        std::string shown;
        Run([&](HWND h) {
            EXPECT_TRUE(DuiTest::Click(h, "Settings_System_LanguageSet"));
            // AnswerMessage would not do here: the box must stay open while its texts are measured
            // and drawn. No other language is selected first; the button asks its question all the
            // same.
            DuiTest::WhenWindowOpens(
                "MsgDialog",
                [&](HWND box) {
                    DuiTest::PumpUntil([&] { return IsWindowVisible(box); }, 10000);
                    DuiTest::Pump(10);
                    CControlUI* content = DuiTest::Find(box, "MsgContent");
                    // Takes the translated text as displayed, which the search below needs; TextOf
                    // would give the Chinese source text in every language.
                    if (content) shown = content->GetDisplayText().c_str();
                    const std::string variant = std::string("language_question_") + code;
                    ui_test::ExpectTextsFit(*DuiTest::GetManager(box), variant);
                    if (std::string(code) == "eng") ui_test::ExpectNoChinese(*DuiTest::GetManager(box), variant);
                    EXPECT_TRUE(DuiTest::RenderToPng(box, (ui_test::RenderFolder() / (variant + ".png")).string()));
                    DuiTest::Click(box, "CannelButton");
                },
                20000);
            EXPECT_TRUE(DuiTest::Click(h, "LanguageSetBtn"));
            DuiTest::Pump(50);
            DuiTest::Click(h, "closebtn");
        });
        // Only a fragment about the file list is compared, so the rest of a translation can be
        // reworded without breaking the test.
        const std::string expected = std::string(code) == "eng"   ? "file list will be emptied"
                                     : std::string(code) == "zho" ? "文件列表将被清空"
                                     : std::string(code) == "rus" ? "список файлов"
                                                                  : "ファイル一覧";
        EXPECT_NE(shown.find(expected), std::string::npos) << code << ": " << shown;
    }
}

TEST_F(SettingDialogTest, FirmwarePanelLooksAndProgress) {
    g_nAllowNetwork = 0;
    Run([&](HWND h) {
        // Swaps the two panels directly, without going through a page option.
        DuiTest::Find(h, "Set_System_SoftwareVersion")->SetVisible(false);
        DuiTest::Find(h, "Set_System_FirmwareVersion")->SetVisible(true);
        DuiTest::Pump(20);
        EXPECT_TRUE(DuiTest::Click(h, "OnlineDetectionUpdateConfirmBtn"));
        EXPECT_TRUE(DuiTest::IsShown(h, "OnlineDetectionUpdate"));
        EXPECT_FALSE(DuiTest::IsShown(h, "OnlineDetectionUpdateTemp"));
        EXPECT_TRUE(DuiTest::IsShown(h, "OnlineDetectionUpdateConfirmBtnOK"));
        EXPECT_FALSE(DuiTest::IsShown(h, "OnlineDetectionUpdateRetryBtn"));
        EXPECT_EQ(std::string(DuiTest::TextOf(h, "OnlineDetectionUpdatePromptInfo")),
                  "固件升级中请勿断开网络、USB线和设备电源 ，否则将造成不可预知故障！");
        auto* slider =
            static_cast<CProgressUI*>(DuiTest::Find(h, "OnlineDetectionUpdateSlider")->GetInterface("Progress"));
        struct Step {
            WPARAM w;
            LPARAM l;
            int value;
        };
        // The steps must arrive in this order, as the dialog keeps totals between messages. The
        // message with lParam 0 leaves the bar at 0, and the following ones raise it to 16, 49 and
        // 99. SendMessage returns only after handling, so the value can be read at once.
        for (const Step s : {Step{200, 0, 0}, Step{100, 1, 16}, Step{50, 2, 49}, Step{100, 3, 99}}) {
            ::SendMessage(h, WM_FIRMWARE_PROGRESS, s.w, s.l);
            EXPECT_EQ(slider->GetValue(), s.value) << s.l;
        }
        auto* bar =
            static_cast<CProgressUI*>(DuiTest::Find(h, "Set_System_HelpUpdate2_Slider")->GetInterface("Progress"));
        ::SendMessage(h, WM_DOWNLOAD_PROGRESS, 400, 4);
        ::SendMessage(h, WM_DOWNLOAD_PROGRESS, 100, 1);
        // The first message gives the total of 400 and the second a part of 100, and 100 of 400 is
        // 25 percent.
        EXPECT_EQ(bar->GetValue(), 25);
        DuiTest::Click(h, "closebtn");
    });
}

// Both choices are checked while the dialog is still open, and it is then closed with WM_CLOSE,
// which saves nothing. What is stored must therefore come from the clicks themselves.
TEST_F(SettingDialogTest, NetworkSwitchAndFolderApplyAtOnce) {
    g_nAllowNetwork = 0;
    const fs::path chosen = dir / "chosen";
    fs::create_directories(chosen);
    Run([&](HWND h) {
        EXPECT_TRUE(DuiTest::Click(h, "Settings_System_Privacy"));
        EXPECT_FALSE(Selected(h, "AllowNetRequest"));
        EXPECT_TRUE(DuiTest::Click(h, "AllowNetRequest"));
        EXPECT_EQ(g_nAllowNetwork, 1);
        EXPECT_EQ(Ini("SettingInfo", "AllowNetwork"), "1");
        EXPECT_TRUE(DuiTest::Click(h, "Settings_Scanner_Path"));
        EXPECT_EQ(std::string(DuiTest::TextOf(h, "lab_Path")), WorkingFolders.m_strScanStorageDir);
        // A cancelled folder choice must leave the setting unwritten, hence the "?" below; only
        // the second, answered choice stores a path.
        DuiTest::CancelNextDialog();
        EXPECT_TRUE(DuiTest::Click(h, "SelectPath"));
        EXPECT_EQ(Ini("SettingInfo", "SavePath"), "?");
        DuiTest::AnswerNextDialog(std::vector<std::string>{chosen.string()});
        EXPECT_TRUE(DuiTest::Click(h, "SelectPath"));
        EXPECT_EQ(Ini("SettingInfo", "SavePath"), chosen.string());
        EXPECT_EQ(std::string(DuiTest::TextOf(h, "lab_Path")), chosen.string());
        ::PostMessage(h, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(WorkingFolders.m_strScanStorageDir, chosen.string());
}

TEST_F(SettingDialogTest, PrivacyStatementOpensTheConfiguredPage) {
    if (!yp::testing::BrowserStandIn::Available()) GTEST_SKIP() << "no xdg-open";
    g_nAllowNetwork = 0;
    // The installation file's path applies to the whole process, so it is kept here and put back
    // at the end.
    const std::string savedInstall = InstallFile();
    yp::testing::WriteFile(dir / "install.ini", "[Install]\nPrivacyPageBase=http://127.0.0.1:9/\n");
    // The shipped installation file, and a base with a trailing slash.
    const struct {
        std::string installFile, page;
    } cases[] = {
        {(yp::testing::BinDir() / "install.ini").string(), "https://www.yelkplimb.invalid/privacy/scanner"},
        {(dir / "install.ini").string(), "http://127.0.0.1:9/privacy/scanner"},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installFile);
        SetInstallFile(c.installFile);
        // Each row gets a folder of its own, so a page opened in the first row cannot be taken for
        // the second row's.
        const fs::path seen = dir / ("browser" + std::to_string(++run));
        fs::create_directories(seen);
        const yp::testing::BrowserStandIn browser(seen);
        Run([&](HWND h) {
            EXPECT_TRUE(DuiTest::Click(h, "Settings_System_Privacy"));
            EXPECT_TRUE(DuiTest::Click(h, "PrivacyStatement"));
            // The page is opened by another process, so the test waits for its trace before
            // closing the dialog.
            EXPECT_TRUE(DuiTest::PumpUntil([&] { return browser.Opened(); }, 10000));
            ::PostMessage(h, WM_CLOSE, 0, 0);
        });
        // The whole record is compared, so opening a second page fails as well. The base with a
        // trailing slash must not lead to a double slash in the address.
        EXPECT_EQ(browser.Seen(), c.page + "\n");
    }
    SetInstallFile(savedInstall);
}

TEST_F(SettingDialogTest, PagesRenderInEveryLanguage) {
    g_nAllowNetwork = 0;
    // Four languages instead of SetUp's two, so the language page is also drawn with its longer
    // list.
    g_vecLanguageCodes = {"zho", "eng", "rus", "jpn"};
    g_vecLanguageNames = {"简体中文", "English", "Русский", "日本語"};
    for (const char* code : {"zho", "eng", "rus", "jpn"}) {
        ui_test::Language lang(code);
        g_strLanguage = code;
        const bool english = std::string(code) == "eng";
        Run([&](HWND h) {
            for (LPCTSTR page :
                 {"Settings_System_SoftwareVersion", "Settings_System_LanguageSet", "Settings_System_HelpUpdate",
                  "Settings_System_Privacy", "Settings_Scanner_FrequencySet", "Settings_System_PicStorageType",
                  "Settings_Scanner_Path", "Settings_Scanner_DPI"}) {
                EXPECT_TRUE(DuiTest::Click(h, page)) << page;
                // Lets the newly shown page be laid out before its texts are measured.
                DuiTest::Pump(10);
                const std::string variant = std::string("settings_") + code + "_" + page;
                ui_test::ExpectTextsFit(*DuiTest::GetManager(h), variant);
                if (english) ui_test::ExpectNoChinese(*DuiTest::GetManager(h), variant);
                // Pictures are made for Chinese and English only; Russian and Japanese pages are
                // still checked for texts that do not fit.
                if (english || std::string(code) == "zho") {
                    EXPECT_TRUE(DuiTest::RenderToPng(h, (ui_test::RenderFolder() / (variant + ".png")).string()));
                }
            }
            DuiTest::Click(h, "closebtn");
        });
    }
}

}  // namespace
