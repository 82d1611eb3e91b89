#include "error_reporter/QuibbetMain.h"

// The window library before the window test helpers.
#include "platform/dui/UIlib.h"

#include "core/CrashSetup.h"
#include "core/PublicData.h"
#include "core/ui/UiTestSetup.h"
#include "error_reporter/QuibbetWnd.h"
#include "error_reporter/ReportFiles.h"
#include "online/ReportTestServices.h"
#include "online/ZipMaker.h"
#include "platform/win/WinFolders.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using yp::testing::MakeTempDir;
using yp::testing::ReadFile;
using yp::testing::WriteFile;

namespace {

std::tm Day(int second = 0) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = second;
    return t;
}

// An installation (its own install.ini beside the built skin) and an info
// folder with a dump and the day's logs.
class QuibbetTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = MakeTempDir("program").string() + "/";
        fs::create_directory_symlink(ui_test::SkinRoot(), program + "skin");
        WriteFile(program + "install.ini",
                  "[Install]\nDeviceSN=SP15C0042\nAppBundle=test.bundle\nClientId=ID-1\n"
                  "ServiceBaseUrl=" +
                      services.BaseUrl() + "\nStorageEndpoint=" + services.storage.Endpoint() + "\n");
        ::setenv("YP_PROGRAM_DIR", program.c_str(), 1);
        WorkingFolders.m_strProgramDir = program;
        info = GetRoamingAppDataDir() + "PlimbInfo/";
        fs::remove_all(info);
        fs::create_directories(info + "QX_log");
        fs::create_directories(GetRoamingAppDataDir() + "PlimbTemp");
        Language("eng");
        WriteFile(info + "QX_log/2026-3-5.log", "12:00:00:000-INFO:[main--1]start\n");
        WriteFile(info + "QX_log/2026-3-5_Pagora.log", "pagora\n");
        WriteFile(info + "QX_log/2026-3-5_Pixwel.log", "pixwel\n");
        WriteFile(info + "QX_log/ostrix2026-03-05.log", "ostrix\n");
        dump = info + "20260305_2359000001.dmp";
        WriteFile(dump, "signal 11 (SIGSEGV)\n");
    }
    void TearDown() override { ::unsetenv("YP_PROGRAM_DIR"); }
    void Language(const std::string& code) {
        WriteFile(info + "config.ini",
                  "[LanguageType]\nLanguageTypeSelect=" + code + "\n[SoftVersion]\nCurrentSoftVersion=2.2.260112\n");
    }
    // Runs the reporter while act drives its window.
    void Run(const std::function<void(HWND)>& act, const std::string& commandLine = "") {
        DuiTest::WhenWindowOpens("QuibbetWnd", [act](HWND h) {
            DuiTest::GetManager(h)->UpdateLayout();
            act(h);
        });
        ui_test::Watchdog("QuibbetWnd", 60000);  // a safety net only: a loaded machine is slow
        int second = 0;
        EXPECT_EQ(QuibbetMain(commandLine.empty() ? dump : commandLine, [&second] { return Day(second++); }), 0);
    }
    static void Fill(HWND h, const std::string& email) {
        DuiTest::Find(h, "SignUploadProblem")->SetText("扫描时崩溃 & 100%");
        DuiTest::Find(h, "SignUploadFirstName")->SetText("Ann");
        DuiTest::Find(h, "SignUploadLastName")->SetText("Lee");
        DuiTest::Find(h, "SignUploadMailBox")->SetText(email.c_str());
    }
    // Answers the next message box with OK, keeping its text.
    void AnswerMessage(std::string* text) {
        DuiTest::WhenWindowOpens(
            "MsgDialog",
            [text](HWND m) {
                if (text) *text = DuiTest::TextOf(m, "MsgContent");
                DuiTest::Click(m, "OkButton");
            },
            30000);
    }
    // Runs fn from the outer message loop once pred holds (never from inside a
    // modal loop still on the stack).
    static void WhenTrue(std::function<bool()> pred, std::function<void()> fn, int triesLeft = 1500) {
        DuiTest::Later(
            [pred, fn, triesLeft] {
                if (pred())
                    fn();
                else if (triesLeft > 0)
                    WhenTrue(pred, fn, triesLeft - 1);
            },
            20);
    }
    bool ReportFolderEmpty() const { return !fs::exists(ReportFolder(info)); }

    report_test::Services services;
    std::string program, info, dump;
};

}  // namespace

TEST_F(QuibbetTest, SendUploadsThanksAndLeavesNoDumpOrCopy) {
    std::string thanks;
    bool seenWait = false;
    bool consent = false;
    Run([&](HWND h) {
        consent = DuiTest::IsShown(h, "SignUploadConsent");
        Fill(h, "ann@example.com");
        services.formDelayMs = 300;
        AnswerMessage(&thanks);
        DuiTest::Click(h, "SignUploadOk");
        HWND wait = nullptr;
        DuiTest::PumpUntil([&] { return (wait = DuiTest::FindWindowByClass("UISkinPickerDialog")) != nullptr; });
        seenWait = wait && DuiTest::TextOf(wait, "process_tip") == "请稍候..." &&
                   !DuiTest::Find(h, "SignUploadOk")->IsEnabled();
    });
    EXPECT_TRUE(consent);
    EXPECT_TRUE(seenWait);
    EXPECT_EQ(thanks, "您的问题已经反馈成功，我们的客服人员会在48小时之内与您取得联系！");
    ASSERT_EQ(services.Forms().size(), 1u);
    const std::string body = services.Forms()[0].body;
    EXPECT_EQ(yp::testing::FormValue(body, "content"), "扫描时崩溃 & 100%");
    EXPECT_EQ(yp::testing::FormValue(body, "lang"), "eng");
    EXPECT_EQ(yp::testing::FormValue(body, "domestic"), "0");
    EXPECT_EQ(yp::testing::FormValue(body, "objectName"),
              "client-failure-file/SP15C0042/2026-3-5-23-59-1/ProcessingErrorFile.zip");
    EXPECT_FALSE(fs::exists(dump));
    EXPECT_TRUE(ReportFolderEmpty());
    EXPECT_FALSE(fs::exists(info + "DumpReportFile.zip"));
    EXPECT_TRUE(fs::exists(info + "QX_log/2026-3-5.log"));
}

TEST_F(QuibbetTest, CancelAndCloseSendNothing) {
    for (const char* button : {"SignUploadCancel", "closebtn"}) {
        SetUp();
        bool message = false;
        DuiTest::WhenWindowOpens(
            "MsgDialog",
            [&](HWND m) {
                message = true;
                DuiTest::Click(m, "OkButton");
            },
            2500);
        Run([&](HWND h) {
            Fill(h, "ann@example.com");
            DuiTest::Click(h, button);
        });
        EXPECT_FALSE(message) << button;
        EXPECT_EQ(services.service.RequestCount(), 0u) << button;
        EXPECT_EQ(services.storage.PutCount(), 0u) << button;
        EXPECT_FALSE(fs::exists(dump)) << button;
        EXPECT_TRUE(ReportFolderEmpty()) << button;
    }
}

TEST_F(QuibbetTest, LinksFollowTheFoundLogs) {
    fs::remove(info + "QX_log/2026-3-5_Pagora.log");
    fs::remove(info + "QX_log/ostrix2026-03-05.log");
    std::map<std::string, bool> shown;
    Run([&](HWND h) {
        for (const char* name :
             {"LogFile", "LogFile_Pagora", "LogFile_Pixwel", "DmpFile", "LogFile_Ostx", "JpgFileSource"})
            shown[name] = DuiTest::IsShown(h, name);
        DuiTest::Click(h, "SignUploadCancel");
    });
    EXPECT_TRUE(shown["LogFile"]);
    EXPECT_FALSE(shown["LogFile_Pagora"]);
    EXPECT_TRUE(shown["LogFile_Pixwel"]);
    EXPECT_TRUE(shown["DmpFile"]);
    EXPECT_FALSE(shown["LogFile_Ostx"]);
    EXPECT_FALSE(shown["JpgFileSource"]);
}

TEST_F(QuibbetTest, BadEmailAndNetworkFailureLetTheUserSendAgain) {
    services.tokenFailures = 4;
    std::string first, second, thanks;
    bool enabledAfter = false;
    Run([&](HWND h) {
        Fill(h, "ann@example");
        DuiTest::WhenWindowOpens(
            "MsgDialog",
            [&, h](HWND m) {
                first = DuiTest::TextOf(m, "MsgContent");
                DuiTest::Click(m, "OkButton");
                WhenTrue([h] { return DuiTest::Find(h, "SignUploadOk")->IsEnabled(); },
                         [&, h] {
                             Fill(h, "ann@example.com");
                             DuiTest::WhenWindowOpens(
                                 "MsgDialog",
                                 [&, h](HWND m2) {
                                     second = DuiTest::TextOf(m2, "MsgContent");
                                     DuiTest::Click(m2, "OkButton");
                                     // The button comes back once the message box's own loop has
                                     // returned, which a loaded machine may take a while to reach.
                                     WhenTrue([h] { return DuiTest::Find(h, "SignUploadOk")->IsEnabled(); },
                                              [&, h] {
                                                  enabledAfter = true;
                                                  AnswerMessage(&thanks);
                                                  DuiTest::Click(h, "SignUploadOk");
                                              });
                                 },
                                 30000);
                             DuiTest::Click(h, "SignUploadOk");
                         });
            },
            30000);
        DuiTest::Click(h, "SignUploadOk");
    });
    EXPECT_EQ(first, "请输入正确的邮箱地址！");
    EXPECT_EQ(second, "网络异常，请确保网络正常运行后再试！");
    EXPECT_TRUE(enabledAfter);
    EXPECT_EQ(thanks, "您的问题已经反馈成功，我们的客服人员会在48小时之内与您取得联系！");
    EXPECT_EQ(services.storage.PutCount(), 5u);
    EXPECT_EQ(services.storage.Objects().size(), 1u);
    EXPECT_FALSE(fs::exists(dump));
}

TEST_F(QuibbetTest, CloseIsRefusedWhileUploading) {
    services.formStatus = 200;
    bool stillOpen = false;
    std::string thanks;
    Run([&](HWND h) {
        Fill(h, "ann@example.com");
        AnswerMessage(&thanks);
        DuiTest::Click(h, "SignUploadOk");
        // The window manager's close and Escape while the worker runs.
        ::SendMessage(h, WM_CLOSE, 0, 0);
        DuiTest::KeyPress(h, VK_ESCAPE);
        stillOpen = IsWindow(h);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(thanks, "您的问题已经反馈成功，我们的客服人员会在48小时之内与您取得联系！");
}

TEST_F(QuibbetTest, AMainProgramRestartKeepsTheReportWhole) {
    Run([&](HWND h) {
        // What the main program does when it starts again.
        DeleteOldDumps(info);
        fs::remove_all(GetRoamingAppDataDir() + "PlimbTemp");
        Fill(h, "ann@example.com");
        AnswerMessage(nullptr);
        DuiTest::Click(h, "SignUploadOk");
    });
    const auto objects = services.storage.Objects();
    ASSERT_EQ(objects.size(), 1u);
    std::vector<ZipEntryInfo> entries;
    ASSERT_TRUE(ReadZipArchiveFromMemory(objects.begin()->second.data(), objects.begin()->second.size(), entries));
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"2026-3-5.log", "2026-3-5_Pagora.log", "2026-3-5_Pixwel.log",
                                               "ostrix2026-03-05.log", "20260305_2359000001.dmp"}));
    EXPECT_EQ(entries.back().data, "signal 11 (SIGSEGV)\n");
}

TEST_F(QuibbetTest, BadCommandLinesEndAtOnceTouchingNothing) {
    const std::string outside = MakeTempDir("outside").string() + "/x.dmp";
    WriteFile(outside, "x");
    for (const std::string& line : {"\"" + dump + "\"", info + "missing.dmp", outside, info + "config.ini"}) {
        bool opened = false;
        DuiTest::WhenWindowOpens(
            "QuibbetWnd",
            [&](HWND h) {
                opened = true;
                DuiTest::Click(h, "SignUploadCancel");
            },
            300);
        EXPECT_EQ(QuibbetMain(line), 0);
        DuiTest::Pump(350);
        EXPECT_FALSE(opened) << line;
    }
    EXPECT_TRUE(fs::exists(dump));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(info + "config.ini"));
    EXPECT_EQ(QuibbetMain(""), 0);
}

TEST_F(QuibbetTest, UnreadableSettingsAndTranslationGiveZhoAndKeyTexts) {
    fs::remove(info + "config.ini");
    CDuiString title;
    Run([&](HWND h) {
        title = DuiTest::TextOf(h, "SignUploadOk");
        DuiTest::Click(h, "SignUploadCancel");
    });
    EXPECT_EQ(g_strReporterLanguage, "zho");
    EXPECT_EQ(title, "发 送");
    // A language without a translation file shows the key texts.
    SetUp();
    Language("xyz");
    Run([&](HWND h) {
        title = DuiTest::GetManager(h)->FindControl("SignUploadOk")->GetDisplayText();
        DuiTest::Click(h, "SignUploadCancel");
    });
    EXPECT_EQ(title, "发 送");
}

TEST_F(QuibbetTest, RendersInEnglishAndChinese) {
    const char* keep = std::getenv("YP_SCREENSHOT_DIR");
    const std::string out = keep ? std::string(keep) : ui_test::RenderFolder().string();
    struct Variant {
        const char* code;
        bool allLinks;
        const char* file;
    } variants[] = {{"eng", true, "quibbet_eng_all.png"},
                    {"zho", true, "quibbet_zho_all.png"},
                    {"eng", false, "quibbet_eng_dump.png"},
                    {"zho", false, "quibbet_zho_dump.png"}};
    for (const Variant& v : variants) {
        SetUp();
        Language(v.code);
        if (!v.allLinks)
            for (const char* log :
                 {"2026-3-5.log", "2026-3-5_Pagora.log", "2026-3-5_Pixwel.log", "ostrix2026-03-05.log"})
                fs::remove(info + "QX_log/" + log);
        const std::string code = v.code;
        Run([&, code](HWND h) {
            CPaintManagerUI& pm = *DuiTest::GetManager(h);
            pm.UpdateLayout();
            ui_test::ExpectTextsFit(pm, v.file);
            if (code != "zho") ui_test::ExpectNoChinese(pm, v.file);
            EXPECT_TRUE(DuiTest::RenderToPng(h, out + "/" + v.file));
            if (v.allLinks) {
                Fill(h, "ann@example.com");
                services.formStatus = 500;
                services.formDelayMs = 400;
                AnswerMessage(nullptr);
                DuiTest::Click(h, "SignUploadOk");
                HWND w = nullptr;
                ASSERT_TRUE(DuiTest::PumpUntil([&] { return (w = DuiTest::FindWindowByClass("UISkinPickerDialog")); }));
                DuiTest::GetManager(w)->UpdateLayout();
                if (code != "zho") ui_test::ExpectNoChinese(*DuiTest::GetManager(w), "wait");
                EXPECT_TRUE(DuiTest::RenderToPng(w, out + "/quibbet_wait_" + code + ".png"));
                ASSERT_TRUE(
                    DuiTest::PumpUntil([&] { return DuiTest::Find(h, "SignUploadCancel")->IsEnabled(); }, 5000));
                DuiTest::Pump(50);
                DuiTest::Click(h, "SignUploadCancel");
            } else {
                DuiTest::Click(h, "SignUploadCancel");
            }
        });
    }
}
