// The main program's start-up and shut-down, run in process with the
// installation of build/bin (or a copy of it) and driven by window class.
#include "program/ProgramMain.h"

#include "image_server/ImageProcessClient.h"

#include "core/ConctrlIni.h"
#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/UiTestSetup.h"
#include "platform/camera_sdk/LibVRE.h"
#include "platform/dui/UITesting.h"
#include "platform/win/WinProcess.h"
#include "platform/win/WinSync.h"
#include "platform/win/WinTime.h"
#include "program/SettingsNotices.h"
#include "testing/ScopedEnv.h"
#include "testing/TestChild.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <opencv2/core.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#include <signal.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using yp::testing::BinDir;
using yp::testing::MakeTempDir;
using yp::testing::ReadFile;
using yp::testing::TestHome;

fs::path LogFolder() { return TestHome() / ".local/share/PlimbInfo/QX_log"; }

std::string MainLog() {
    std::string all;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(LogFolder(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.find('_') == std::string::npos) all += ReadFile(e.path());
    }
    return all;
}

// The survey of a new international installation comes before the splash;
// the tests decline it (declined, it does not come again).
void DeclineSurvey(bool* shown = nullptr) {
    DuiTest::WhenWindowOpens(
        "CPurchaseChannel",
        [shown](HWND survey) {
            if (shown) *shown = true;
            DuiTest::Click(survey, "btnIgnore");
        },
        15000);
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        DuiTest::EnsureApplication();
        DeclineSurvey();
    }
};

int RunProgram() {
    DuiTest::EnsureApplication();
    char arg0[] = "YelkPlimb";
    char* argv[] = {arg0, nullptr};
    return WinMain(1, argv);
}

// Runs the program, accepting each plain message box; shown is the last one's text.
int RunProgramAnsweringMessageBoxes(std::string& shown) {
    DuiTest::EnsureApplication();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text().toStdString();
            box->accept();
        }
    });
    poll.start(50);
    return RunProgram();
}

// A copy of the installation whose files a test may change.
fs::path CopyOfInstallation() {
    fs::path dir = MakeTempDir("install");
    fs::copy(BinDir() / "skin", dir / "skin", fs::copy_options::recursive);
    fs::copy(BinDir() / "config.ini", dir / "config.ini");
    fs::copy(BinDir() / "install.ini", dir / "install.ini");
    return dir;
}

// The program folder the next start uses (the one found before, perhaps by
// a static initialiser of a linked window, is forgotten).
void UseProgramFolder(const fs::path& dir) {
    setenv("YP_PROGRAM_DIR", (dir.string() + "/").c_str(), 1);
    WorkingFolders.m_strProgramDir.clear();
}

TEST_F(Startup, ClosingTheStartPageEndsTheProgramWithZero) {
    UseProgramFolder(BinDir());
    bool mainShown = false;
    DuiTest::WhenWindowOpens(
        "SetupWindow",
        [](HWND start) {
            // Render the start page as a user sees it.
            EXPECT_TRUE(DuiTest::RenderToPng(start, (TestHome() / "start-page.png").string()));
            ui_test::ExpectTextsFit(*DuiTest::GetManager(start), "start page " + g_strLanguage);
            if (g_strLanguage != "zho") ui_test::ExpectNoChinese(*DuiTest::GetManager(start), "start page");
            DuiTest::Click(start, "closebtn");
        },
        15000);
    DuiTest::WhenWindowOpens(
        "MainWindow", [&](HWND) { mainShown = true; }, 15000);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_FALSE(mainShown);
    const std::string log = MainLog();
    EXPECT_NE(log.find("MainVer(FRE12):2.2.260112, BuildNo:0112"), std::string::npos) << log;
    // The shipped installation pins no model: without a camera, the virtual one and its record.
    EXPECT_NE(log.find("Current device: DM01 (\"YP-V01\", pid CA30, vid 1209, open name usb#vid_1209&pid_ca30#"
                       "virtual): no camera is attached: the virtual camera"),
              std::string::npos)
        << log;
    EXPECT_FALSE(QImage(QString::fromStdString((TestHome() / "start-page.png").string())).isNull());
    const char* keep = std::getenv("YP_SCREENSHOT_DIR");
    if (keep)
        fs::copy_file(TestHome() / "start-page.png", fs::path(keep) / "start-page.png",
                      fs::copy_options::overwrite_existing);
}

TEST_F(Startup, TheSurveyComesBeforeTheSplashUntilAnswered) {
    UseProgramFolder(BinDir());
    bool surveyFirst = false;
    bool splashSeen = false;
    DuiTest::WhenWindowOpens(
        "CPurchaseChannel",
        [&](HWND survey) {
            surveyFirst = !splashSeen;
            DuiTest::Click(survey, "btnIgnore");
        },
        15000);
    DuiTest::WhenWindowOpens(
        "SetupWindowLibary", [&](HWND) { splashSeen = true; }, 15000);
    DuiTest::WhenWindowOpens(
        "SetupWindow", [](HWND start) { DuiTest::Click(start, "closebtn"); }, 20000);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(surveyFirst);
    EXPECT_TRUE(splashSeen);
    EXPECT_NE(ReadFile(TestHome() / ".local/share/PlimbInfo/config.ini").find("UpdateTrainning=1"), std::string::npos);
}

TEST_F(Startup, ScanModeOpensTheMainWindowWhoseCloseCleansUpAndLogsItsLastLine) {
    UseProgramFolder(BinDir());
    DuiTest::WhenWindowOpens(
        "SetupWindow", [](HWND start) { DuiTest::Click(start, "GotoScan"); }, 15000);
    std::string version;
    DuiTest::WhenWindowOpens(
        "MainWindow",
        [&](HWND main) {
            version = DuiTest::TextOf(main, "MainVersion");
            const char* keep = std::getenv("YP_SCREENSHOT_DIR");
            if (keep) {
                EXPECT_TRUE(DuiTest::RenderToPng(main, (fs::path(keep) / "main-window.png").string()));
            }
            // Closing asks first.
            DuiTest::WhenWindowOpens("MsgDialog", [](HWND question) {
                DuiTest::GetManager(question)->UpdateLayout();
                DuiTest::Click(question, "OkButton");
            });
            DuiTest::Click(main, "closebtn");
        },
        15000);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_NE(version.find("Plimb_2.2.260112.0112"), std::string::npos) << version;
    EXPECT_FALSE(fs::exists(TestHome() / ".local/share/PlimbTemp"));
    EXPECT_NE(MainLog().find("[MainWindow::HandleMessage-Close_MainProgram-"), std::string::npos);
    EXPECT_FALSE(g_bStartInVideoMode);
}

TEST_F(Startup, SigtermTakesTheCloseButtonsWayOutWithoutAQuestion) {
    UseProgramFolder(BinDir());
    DuiTest::WhenWindowOpens(
        "SetupWindow", [](HWND start) { DuiTest::Click(start, "GotoScan"); }, 15000);
    bool asked = false;
    DuiTest::WhenWindowOpens(
        "MainWindow",
        [&](HWND) {
            DuiTest::WhenWindowOpens(
                "MsgDialog",
                [&](HWND question) {
                    asked = true;
                    DuiTest::Click(question, "OkButton");
                },
                5000);
            // A logout, or `kill`.
            std::raise(SIGTERM);
        },
        15000);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(fs::exists(TestHome() / ".local/share/PlimbTemp"));
    const std::string log = MainLog();
    EXPECT_NE(log.find("Signal 15: the program closes"), std::string::npos);
    EXPECT_NE(log.find("[MainWindow::HandleMessage-Close_MainProgram-"), std::string::npos);
    EXPECT_FALSE(IsImageProcessServerRunning(1));
}

TEST_F(Startup, AnUnknownModelShowsItsMessageAndEndsWithZero) {
    fs::path dir = CopyOfInstallation();
    yp::testing::WriteFile(dir / "install.ini", ReadFile(dir / "install.ini") + "\n");
    std::string ini = ReadFile(dir / "install.ini");
    ini.replace(ini.find(";ModelCode=YP-V01"), 17, "ModelCode=NO-SUCH");
    yp::testing::WriteFile(dir / "install.ini", ini);
    UseProgramFolder(dir);
    std::string shown;
    EXPECT_EQ(RunProgramAnsweringMessageBoxes(shown), 0);
    EXPECT_EQ(shown, "Current Device Not Define In Config file");
    EXPECT_NE(MainLog().find("Not found device in config file!"), std::string::npos);
}

TEST_F(Startup, APinnedModelIsTakenByItsShowName) {
    fs::path dir = CopyOfInstallation();
    std::string ini = ReadFile(dir / "install.ini");
    ini.replace(ini.find(";ModelCode=YP-V01"), 17, "ModelCode=YP-V01");
    yp::testing::WriteFile(dir / "install.ini", ini);
    UseProgramFolder(dir);
    DuiTest::WhenWindowOpens(
        "SetupWindow", [](HWND start) { DuiTest::Click(start, "closebtn"); }, 15000);
    EXPECT_EQ(RunProgram(), 0);
    const std::string log = MainLog();
    EXPECT_NE(log.find("Current Device Setting Info Query By ShowName: DevName = DM01, DevPid = CA30"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("open name CA30): the installation pins model YP-V01"), std::string::npos) << log;
}

TEST_F(Startup, AMissingDeviceFileEndsWithMinusOne) {
    fs::path dir = CopyOfInstallation();
    fs::remove(dir / "skin/DeviceUILimit.xec");
    UseProgramFolder(dir);
    EXPECT_EQ(RunProgram(), -1);
    EXPECT_NE(MainLog().find("Demo ---line 300 Copy File Error! error code is"), std::string::npos) << MainLog();
    // The device list was copied at this start, replacing an older copy.
    EXPECT_TRUE(fs::exists(TestHome() / ".local/share/PlimbInfo/DeviceSetting.xec"));
}

// The splash stays at least 3,000 ms, longer while its thread works.
void ExpectSplashTime(int workMs, int atLeastMs, int belowMs) {
    UseProgramFolder(BinDir());
    CSetupWindowLibary::SetExtraInitWork([workMs] { Sleep(static_cast<DWORD>(workMs)); });
    auto opened = std::chrono::steady_clock::now();
    auto closed = opened;
    DuiTest::WhenWindowOpens(
        "SetupWindowLibary",
        [&](HWND splash) {
            opened = std::chrono::steady_clock::now();
            const char* keep = std::getenv("YP_SCREENSHOT_DIR");
            if (keep) {
                EXPECT_TRUE(DuiTest::RenderToPng(splash, (fs::path(keep) / "splash.png").string()));
            }
        },
        15000);
    DuiTest::WhenWindowOpens(
        "SetupWindow",
        [&](HWND start) {
            closed = std::chrono::steady_clock::now();
            DuiTest::Click(start, "closebtn");
        },
        20000);
    EXPECT_EQ(RunProgram(), 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(closed - opened).count();
    EXPECT_GE(ms, atLeastMs);
    EXPECT_LT(ms, belowMs);
}

TEST_F(Startup, SplashStaysThreeSecondsWhenItsWorkTakesOne) { ExpectSplashTime(1000, 2900, 4500); }
TEST_F(Startup, SplashStaysAsLongAsItsWorkWhenThatTakesFive) { ExpectSplashTime(5000, 4900, 6500); }

// Also for a user whose session has no runtime folder and whose temp
// folder's name for it another user made first: the lock moves, never goes.
TEST_F(Startup, ASecondStartRaisesTheFirstAndEndsWithZeroTouchingNothing) {
    const std::string exe = (BinDir() / "YelkPlimb").string();
    // An installation whose survey was answered.
    fs::create_directories(TestHome() / ".local/share/PlimbInfo");
    std::string answered = ReadFile(BinDir() / "config.ini");
    const std::size_t at = answered.find("UpdateTrainning=0");
    ASSERT_NE(at, std::string::npos);
    answered.replace(at, 17, "UpdateTrainning=1");
    for (bool foreignName : {false, true}) {
        SCOPED_TRACE(foreignName ? "temp name taken by another user" : "session runtime folder");
        std::optional<yp::testing::ForeignRuntimeName> foreign;
        if (foreignName) {
            foreign.emplace();
            ASSERT_TRUE(foreign->Ok());
        }
        std::error_code ec;
        fs::remove_all(LogFolder(), ec);
        yp::testing::WriteFile(TestHome() / ".local/share/PlimbInfo/config.ini", answered);
        HANDLE first = StartProcess(exe, {}, true);
        ASSERT_NE(first, nullptr);
        // The first instance is up once its splash has done its work; then it
        // waits on the start page and writes nothing more.
        for (int i = 0; i < 500 && MainLog().find("InitData--13") == std::string::npos; ++i) Sleep(20);
        ASSERT_NE(MainLog().find("InitData--13"), std::string::npos);
        Sleep(3500);
        const std::string before = MainLog();
        const std::string config = ReadFile(TestHome() / ".local/share/PlimbInfo/config.ini");
        HANDLE second = StartProcess(exe, {}, true);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(WaitForSingleObject(second, 10000), WAIT_OBJECT_0);
        DWORD code = 99;
        GetExitCodeProcess(second, &code);
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the first runs on";
        EXPECT_EQ(MainLog(), before);
        EXPECT_EQ(ReadFile(TestHome() / ".local/share/PlimbInfo/config.ini"), config);
        for (HANDLE h : {second, first}) {
            TerminateProcess(h, 0);
            WaitForSingleObject(h, 5000);
            CloseHandle(h);
        }
    }
}

}  // namespace

namespace {

// An info folder that cannot be made (a file holds its name or its
// parent's): the program says so in a message box and on stderr and ends,
// writing nothing into its working folder.
TEST_F(Startup, AnInfoFolderThatCannotBeMadeIsToldAndNothingIsWritten) {
    UseProgramFolder(BinDir());
    const fs::path data = MakeTempDir("data");
    yp::testing::WriteFile(data / "PlimbInfo", "not a folder");
    yp::testing::WriteFile(data / "file", "not a folder either");
    const struct {
        fs::path dataHome;
        std::string said;
    } cases[] = {{data, "/PlimbInfo is not a folder"}, {data / "file" / "share", "/file/share cannot be made"}};
    const std::string savedData = std::getenv("XDG_DATA_HOME");
    const fs::path savedCwd = fs::current_path();
    for (const auto& c : cases) {
        const fs::path work = MakeTempDir("cwd");
        ::setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
        fs::current_path(work);
        std::string shown;
        const int rc = RunProgramAnsweringMessageBoxes(shown);
        fs::current_path(savedCwd);
        ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
        EXPECT_EQ(rc, -1);
        EXPECT_NE(shown.find("The program's information folder cannot be used"), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
        EXPECT_TRUE(fs::is_empty(work));
    }
    EXPECT_EQ(yp::testing::ReadFile(data / "PlimbInfo"), "not a folder");
}

// No private runtime folder at all (no session folder, the temp name taken,
// a data folder that cannot be made): the program says so and ends rather
// than running without its lock.
TEST_F(Startup, WithoutAnyPrivateRuntimeFolderTheProgramSaysSoAndEnds) {
    UseProgramFolder(BinDir());
    yp::testing::ForeignRuntimeName foreign;
    ASSERT_TRUE(foreign.Ok());
    const fs::path data = MakeTempDir("data");
    yp::testing::WriteFile(data / "file", "not a folder");
    yp::testing::ScopedEnv dataHome("XDG_DATA_HOME", (data / "file" / "share").c_str());
    std::string shown;
    EXPECT_EQ(RunProgramAnsweringMessageBoxes(shown), -1);
    EXPECT_NE(shown.find("cannot make a runtime folder of this user's own"), std::string::npos) << shown;
    EXPECT_EQ(yp::testing::ReadFile(data / "file"), "not a folder");
}

}  // namespace

namespace {

constexpr const char* kRecordChildVariable = "YP_PROGRAM_RECORD_CHILD_FILE";
constexpr const char* kRecordChildFramesVariable = "YP_PROGRAM_RECORD_CHILD_FRAMES";

// Runs in the child process only: records with the camera SDK's recorder,
// ten frames a second (none when told so), until it is killed.
TEST(KilledRecording, ChildRecordsUntilKilled) {
    const char* file = std::getenv(kRecordChildVariable);
    if (!file) GTEST_SKIP() << "run by TheNextStartRecoversAKilledRecordingAndListsIt";
    const bool frames = std::getenv(kRecordChildFramesVariable) != nullptr;
    void* recorder = VRE_Create();
    const std::int32_t encoder[] = {3, 35}, video[] = {0, 320, 240, 10};
    ASSERT_EQ(VRE_Startup(recorder, nullptr, file, encoder, video, nullptr, nullptr, nullptr), VRE_OK);
    cv::Mat picture(240, 320, CV_8UC3);
    for (int i = 0; i < 600; ++i) {
        if (frames) {
            picture = cv::Scalar(40 + i % 200, 120, 200);
            ASSERT_EQ(VRE_X264Encode(recorder, nullptr, 0, 100, 0, 0, 0, 320, 240, picture.data), VRE_OK);
        }
        Sleep(100);
    }
}

// kill -9 of a recording process, once after ten frames and once before its
// first: the next start makes the first the recording, a normal MP4 under
// its own name, and lists it; the second is removed. A download of the
// user's that is also a ".part" stays.
TEST_F(Startup, TheNextStartRecoversAKilledRecordingAndListsIt) {
    UseProgramFolder(BinDir());
    const fs::path store = TestHome() / "Documents" / "PlimbDoc" / "sources";  // the default storage folder
    fs::create_directories(store);
    yp::testing::WriteFile(store / "film.mp4.part", "a download of the user's");
    const struct {
        const char* name;
        bool frames;
    } kills[] = {{"VIDEO_2026_01_12_08_30_38.mp4", true}, {"VIDEO_2026_01_12_08_31_02.mp4", false}};
    for (const auto& k : kills) {
        const std::string part = (store / k.name).string() + ".part";
        std::vector<std::string> variables{std::string(kRecordChildVariable) + "=" + (store / k.name).string()};
        if (k.frames) variables.push_back(std::string(kRecordChildFramesVariable) + "=1");
        const pid_t child = yp::testing::SpawnTestChild("KilledRecording.ChildRecordsUntilKilled", variables);
        ASSERT_NE(child, 0);
        // With frames: killed once two fragments (a second each) are on disk.
        auto fragments = [&] {
            const std::string bytes = ReadFile(part);
            std::size_t n = 0;
            for (std::size_t at = bytes.find("moof"); at != std::string::npos; at = bytes.find("moof", at + 4)) ++n;
            return n;
        };
        std::error_code ec;
        for (int i = 0;
             i < 600 && !(fs::exists(part, ec) && fs::file_size(part, ec) > 0 && fragments() >= 2 * k.frames); ++i)
            Sleep(50);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_TRUE(fs::exists(part)) << k.name;
    }

    DuiTest::WhenWindowOpens(
        "SetupWindow", [](HWND start) { DuiTest::Click(start, "GotoScan"); }, 15000);
    std::vector<std::string> listed;
    DuiTest::WhenWindowOpens(
        "MainWindow",
        [&](HWND main) {
            DuiTest::PumpUntil([] { return FileListSize() > 0; }, 10000);
            DuiTest::Pump(300);
            {
                std::lock_guard lock(FileListLock());
                for (const ImageUnitCells& r : g_vecFileList) listed.push_back(r.strFilePath);
            }
            DuiTest::WhenWindowOpens("MsgDialog", [](HWND question) { DuiTest::Click(question, "OkButton"); });
            DuiTest::Click(main, "closebtn");
        },
        15000);
    EXPECT_EQ(RunProgram(), 0);
    const fs::path recovered = store / kills[0].name;
    EXPECT_EQ(listed, std::vector<std::string>{recovered.string()});
    const std::string video = ReadFile(recovered);
    EXPECT_GT(video.size(), 1000u);
    EXPECT_EQ(video.find("moof"), std::string::npos) << "a normal MP4";
    EXPECT_NE(video.find("avc1"), std::string::npos);
    for (const auto& k : kills) EXPECT_FALSE(fs::exists((store / k.name).string() + ".part")) << k.name;
    EXPECT_FALSE(fs::exists(store / kills[1].name));
    EXPECT_EQ(ReadFile(store / "film.mp4.part"), "a download of the user's");
    EXPECT_NE(MainLog().find("holds no frame and is removed"), std::string::npos);
}

// A settings file that takes no change (here a folder): the first lost
// change is told in the user's language, the ones after it are not.
TEST(SettingsNotice, AChangeTheSettingsFileDoesNotTakeIsToldOnce) {
    ui_test::Language english("eng");
    const fs::path info = MakeTempDir("info");
    fs::create_directory(info / "config.ini");
    g_ConctrlIni.EnsureIniFile(info.string() + "/", info.string() + "/", "config.ini");
    TellWhenSettingsCannotBeSaved();
    int boxes = 0;
    std::string text;
    DuiTest::WhenWindowOpens(
        "MsgDialog",
        [&](HWND box) {
            ++boxes;
            text = DuiTest::TextOf(box, "MsgContent");
            if (const char* keep = std::getenv("YP_SCREENSHOT_DIR"))
                DuiTest::RenderToPng(box, (fs::path(keep) / "settings-not-saved.png").string());
            DuiTest::Click(box, "OkButton");
        },
        10000);
    EXPECT_EQ(g_ConctrlIni.WriteIniInt("SettingInfo", "AllowNetwork", 0), 0);
    EXPECT_EQ(g_ConctrlIni.WriteIniString("SettingInfo", "SavePath", "/x"), 0);
    for (int i = 0; i < 100; ++i) {
        QApplication::processEvents();
        Sleep(10);
    }
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(text, kSettingsNotSavedText);  // the key text; the box shows its translation
    ConctrlIni::SetWriteFailedHandler({});
}

}  // namespace
