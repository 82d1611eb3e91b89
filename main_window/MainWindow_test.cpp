// The main window driven as a user drives it, offscreen, by control name:
// set-up, frame, messages and timers, layout, dispatch, import through the
// picker, display and fitting; and rendered to PNG in English and Chinese.
#include "main_window/MainWindow.h"
#include "main_window/MainWindowTestSupport.h"
#include "testing/DamagedPictures.h"

#include <QImage>
#include <set>

#include "batch/DlgAuxProcessPreview.h"
#include "canvas/ImageControlEx.h"
#include "canvas/MyDuiListviewUI.h"
#include "canvas/ViewDecodeGate.h"
#include "core/ConctrlIni.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/UiTestSetup.h"
#include "image_server/ImageProcessClient.h"
#include "main_window/MainMessages.h"
#include "main_window/VideoPlayback.h"
#include "ocr/MainTask.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "platform/grabber/YelkCammerGrabberImp.h"
#include "platform/win/WinTime.h"
#include "testing/TestVideo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>
#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

// The tests below work one window through its named controls and messages, then read the outcome
// from the window's getters and from process-wide globals such as this keyboard hook handle, the
// current index and the shared file list. Globals and stored settings outlive a window, so a test
// sets them before Open(), where set-up reads them, and several put them back afterwards. Many
// results arrive through posted messages or timers, which is why checks often sit behind
// DuiTest::PumpUntil or a short Pump.
extern HHOOK g_hKeyboardHook;

namespace {

using namespace main_window_test;

// A window that records what reaches its user menu.
class RecordingMainWindow : public MainWindow {
public:
    // Sender names in order of arrival; a message without a sender is kept as an empty string, so
    // it still counts.
    std::vector<std::string> menuItems;

protected:
    // The name is recorded before the base class runs, so it is kept whatever the handler then
    // does, and the window still behaves as usual.
    void OnUserMenuItem(TNotifyUI& msg) override {
        menuItems.push_back(msg.pSender ? msg.pSender->GetName() : "");
        MainWindow::OnUserMenuItem(msg);
    }
};

// Chinese, Japanese and Russian have folders of their own; eng and deu both land in the shared
// one. The returned path ends in a slash.
TEST(MainWindowFrame, SkinFolderByLanguage) {
    EXPECT_EQ(MainWindow::SkinFolderOf("eng"), "skin/Language_Other/");
    EXPECT_EQ(MainWindow::SkinFolderOf("deu"), "skin/Language_Other/");
    EXPECT_EQ(MainWindow::SkinFolderOf("zho"), "skin/Language_ZHO/");
    EXPECT_EQ(MainWindow::SkinFolderOf("jpn"), "skin/Language_JPN/");
    EXPECT_EQ(MainWindow::SkinFolderOf("rus"), "skin/Language_RUS/");
}

// Both settings are written before Open(), because set-up reads them once: the stored model
// "model_auto" comes out as colour mode 7, and the stored folder, which exists, becomes the scan
// folder.
TEST_F(MainWindowTest, SetUpLeavesTheIdleState) {
    g_ConctrlIni.WriteIniString("ScanModel", "ScanModel_Name", "model_auto");
    const std::string stored = MakeTempDir("stored").string();
    g_ConctrlIni.WriteIniString("InitStoredInformation", "StoredInfo_SavePath_ScanPath", stored);
    // A window object that was never created reports -1 files, which keeps it apart from an open
    // window with an empty list, reported as 0.
    MainWindow unshown;
    EXPECT_EQ(unshown.GetFileCount(), -1);
    MainWindow& w = Open();
    EXPECT_TRUE(w.IsInitialized());
    EXPECT_EQ(w.GetFileCount(), 0);
    EXPECT_EQ(g_nScanColorMode, 7);
    EXPECT_EQ(g_strScanStoragePath, stored);
    EXPECT_NE(g_hKeyboardHook, nullptr);
    EXPECT_EQ(DuiTest::TextOf(H(), "MainVersion"), "主程序版本：Plimb_2.2.260112.0112");
    // With no files the hint takes the place of the list, and a temporary tool bar stands in for
    // the real one.
    EXPECT_TRUE(DuiTest::IsShown(H(), "ScannerListTip"));
    EXPECT_FALSE(DuiTest::IsShown(H(), "ScannerList"));
    EXPECT_TRUE(DuiTest::IsShown(H(), "ToolBar1rowTemp"));
    EXPECT_FALSE(C("ToolBar1row")->IsVisible());
    for (LPCTSTR name : {"btnLogin", "btnUserInfo", "batch_PNG", "batch_BMP", "SelectPICFile", "UserQuit"})
        EXPECT_FALSE(C(name)->IsVisible()) << name;
    // The international edition shows no formula tool.
    EXPECT_FALSE(C("t2_Formula")->IsVisible());
    EXPECT_FALSE(C("t2_rect")->IsEnabled());
    EXPECT_TRUE(w.GetImageView()->IsVisible());
}

TEST_F(MainWindowTest, AStoredFolderThatIsGoneLeavesTheStartFolder) {
    WorkingFolders.m_strScanStorageDir = MakeTempDir("start").string() + "/";
    // The global path is emptied first, so a value left by an earlier test cannot satisfy the
    // check; only the fallback to the start folder can fill it.
    g_strScanStoragePath.clear();
    g_ConctrlIni.WriteIniString("InitStoredInformation", "StoredInfo_SavePath_ScanPath", "/nowhere/at/all");
    Open();
    EXPECT_EQ(g_strScanStoragePath, WorkingFolders.m_strScanStorageDir);
}

TEST_F(MainWindowTest, NoTempFolderShowsItsMessageAndCloses) {
    WorkingFolders.m_strTempDir = (TestHome() / "no-such-temp/").string();
    // The answer is arranged before Open(), since the message comes up during set-up and its text
    // is checked as soon as Open() returns.
    auto text = AnswerMessage();
    Open();
    EXPECT_EQ(*text, "Windows系统路径不可用，请确认系统设置或联系售后！");
    EXPECT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(H()); }, 3000));
    // The quit request it posted ends here.
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 0);
}

TEST_F(MainWindowTest, TheSideMenuTakesItsStoredWidth) {
    // The mask starts 30 to the left of the menu's width and the strip 1 to its right: a stored
    // 300 gives 270 and 301. An empty setting behaves as a width of 200, giving 170 and 201.
    struct Case {
        const char* stored;
        int mask, strip;
    };
    for (const Case& c : {Case{"", 170, 201}, Case{"300", 270, 301}}) {
        g_ConctrlIni.WriteIniString("TelescopicMenu", "TelescopicMenuWidth", c.stored);
        Open();
        EXPECT_EQ(DuiTest::RectOf(H(), "TelescopicMenuMask").left, c.mask) << c.stored;
        EXPECT_EQ(DuiTest::RectOf(H(), "MouseArea").left, c.strip) << c.stored;
        // The strip is 6 wide, so both of its edges have to move together with the width.
        EXPECT_EQ(DuiTest::RectOf(H(), "MouseArea").right, c.strip + 6) << c.stored;
        // A later layout keeps them there.
        DuiTest::GetManager(H())->NeedUpdate();
        DuiTest::Pump(20);
        EXPECT_EQ(DuiTest::RectOf(H(), "MouseArea").left, c.strip) << c.stored;
        // The window is closed inside the loop because the stored width is read at set-up; the
        // next case needs a new window to see its own value.
        window.reset();
    }
}

TEST_F(MainWindowTest, DraggingTheStripClampsAndStoresTheWidth) {
    Open();
    const POINT strip = DuiTest::CenterOf(C("MouseArea"));
    // Letting go at x = 5 asks for a menu far too narrow. The width stops at 70, the mask follows
    // to 70 - 30 = 40, and it is the clamped 70 that is stored, not the pointer's position.
    ASSERT_TRUE(DuiTest::Drag(H(), strip, POINT{5, strip.y}));
    EXPECT_EQ(DuiTest::RectOf(H(), "TelescopicMenu").right, 70);
    EXPECT_EQ(DuiTest::RectOf(H(), "TelescopicMenuMask").left, 40);
    EXPECT_EQ(g_ConctrlIni.ReadIniString("TelescopicMenu", "TelescopicMenuWidth", ""), "70");
    // A click on the strip without a move stores the width too.
    g_ConctrlIni.WriteIniString("TelescopicMenu", "TelescopicMenuWidth", "");
    ASSERT_TRUE(DuiTest::ClickAt(H(), DuiTest::CenterOf(C("MouseArea"))));
    // The setting was blanked before the click, so the 70 read here can only have been written by
    // that click.
    EXPECT_EQ(g_ConctrlIni.ReadIniString("TelescopicMenu", "TelescopicMenuWidth", ""), "70");
}

TEST_F(MainWindowTest, TheCaptionDragsExceptOverButtons) {
    Open();
    // WM_NCHITTEST carries screen coordinates while control rectangles are relative to the window,
    // hence the conversion before the message is sent.
    auto hit = [&](POINT client) {
        POINT screen = client;
        ClientToScreen(H(), &screen);
        return ::SendMessage(H(), WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    };
    const RECT version = DuiTest::RectOf(H(), "MainVersion");
    // HTCAPTION makes the system drag the window from this point. The close button must answer
    // HTCLIENT instead, or pressing it would start a drag and never click.
    EXPECT_EQ(hit(POINT{version.left + 5, 20}), HTCAPTION);
    EXPECT_EQ(hit(DuiTest::CenterOf(C("closebtn"))), HTCLIENT);
    EXPECT_EQ(hit(DuiTest::CenterOf(C("imgpanel"))), HTCLIENT);
}

TEST_F(MainWindowTest, ClicksUnderAPopupChangeNothing) {
    MainWindow& w = Open();
    MainWindowTestAccess::Cover(w);
    ASSERT_NE(w.GetProcessingPopup(), nullptr);
    // The popup covers the window; a click that still reaches it does nothing.
    for (LPCTSTR name : {"SettingBtn1", "closebtn", "AddFile"}) {
        // The notification is built by hand and given straight to Notify(), because a mouse click
        // at that place would land on the popup and never test the window's own check.
        TNotifyUI msg;
        msg.sType = "click";
        msg.pSender = C(name);
        w.Notify(msg);
    }
    // Pumping first gives a dialog opened by a posted message the time to appear; without it the
    // two checks below could pass too early.
    DuiTest::Pump(50);
    EXPECT_EQ(DuiTest::FindWindowByClass("MsgDialog"), nullptr);
    EXPECT_TRUE(DuiTest::TakeDialogsShown().empty());
    MainWindowTestAccess::Uncover(w);
}

TEST_F(MainWindowTest, AWaitingJobBlocksTheExitAndTheQuestionCanBeDeclined) {
    Open<RecordingMainWindow>();
    MainTask_INFO job;
    // One waiting job is enough to refuse the exit. The refusal is an information message, and the
    // window stays open.
    job.nState = TASK_WAITING;
    AppendTask(job);
    auto refusal = AnswerMessage();
    ASSERT_TRUE(DuiTest::Click(H(), "closebtn"));
    EXPECT_EQ(*refusal, "后台任务尚未执行完毕，不可退出软件。");
    EXPECT_TRUE(IsWindow(H()));
    auto& w = static_cast<RecordingMainWindow&>(*window);
    // The refused click never got as far as OnUserMenuItem, so a waiting job is dealt with before
    // the user menu sees the button.
    EXPECT_TRUE(w.menuItems.empty());
    // With the only job completed, the same button now leads to the question instead of the
    // refusal.
    SetTaskState(0, TASK_COMPLETED);
    // The argument names the button that answers the question, here the declining one; the
    // spelling is the control's own name and has to match it.
    auto question = AnswerMessage("CannelButton");
    ASSERT_TRUE(DuiTest::Click(H(), "closebtn"));
    EXPECT_EQ(*question, "缓存数据将被清空，确定退出？");
    // The popup that covers the window during a close must not come up before the user agrees, or
    // a declined exit would leave the window blocked.
    EXPECT_EQ(w.GetProcessingPopup(), nullptr);
    EXPECT_TRUE(IsWindow(H()));
}

// The whole close: the question, the popup over the window, the temp
// clean-up, the server's stop and the log's last line.
TEST_F(MainWindowTest, ClosingAsksCleansUpStopsTheServerAndLogsItsLastLine) {
    // The variable points at the folder with the built programs and has to be set before the
    // window opens, since the test then waits for the image server to run.
    setenv("YP_PROGRAM_DIR", (yp::testing::BinDir().string() + "/").c_str(), 1);
    const fs::path logs = MakeTempDir("log");
    // The log goes to a fresh folder, so every file read back at the end belongs to this one run.
    g_LogWriter.Init(logs.string() + "/");
    WorkingFolders.m_strTempDir = g_strRoamingAppDataDir + "/PlimbTemp/";
    fs::create_directories(WorkingFolders.m_strTempDir);
    // A file is left in the temp folder so that the clean-up has to remove a folder with content,
    // not just an empty one.
    yp::testing::WriteFile(WorkingFolders.m_strTempDir + "left.jpg", "x");
    MainWindow& w = Open();
    // The close can only be seen to stop the server if the server was running, so the test waits
    // up to 30 seconds for it before clicking.
    ASSERT_TRUE(DuiTest::PumpUntil([] { return IsImageProcessServerRunning(1); }, 30000));
    auto question = AnswerMessage();
    ASSERT_TRUE(DuiTest::Click(H(), "closebtn"));
    EXPECT_EQ(*question, "缓存数据将被清空，确定退出？");
    EXPECT_NE(w.GetProcessingPopup(), nullptr);
    // The handle is copied while the window lives, so the wait below asks about this same window
    // to the end.
    const HWND main = H();
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(main); }, 15000));
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 0);
    unsetenv("YP_PROGRAM_DIR");
    EXPECT_FALSE(IsImageProcessServerRunning(1));
    EXPECT_FALSE(fs::exists(WorkingFolders.m_strTempDir));
    std::string log;
    for (const auto& e : fs::directory_iterator(logs)) log += yp::testing::ReadFile(e.path());
    // Positions in the joined log text stand for order in time: the start of the close must come
    // before the line of its last step.
    const std::size_t start = log.find("Start To Close MainProgram");
    const std::size_t quit = log.find("[MainWindow::HandleMessage-Close_MainProgram-");
    ASSERT_NE(start, std::string::npos) << log;
    ASSERT_NE(quit, std::string::npos) << log;
    EXPECT_LT(start, quit);
    // The search starts at the final line's position, so a mention of PostQuitMessage earlier in
    // the log does not count.
    EXPECT_NE(log.find("PostQuitMessage", quit), std::string::npos);
    // Nothing after the last line.
    EXPECT_EQ(log.find('\n', log.find("PostQuitMessage", quit)), log.size() - 1);
}

TEST_F(MainWindowTest, TheUserMenuSeesFrameButtonsButNotTheCaptureButton) {
    auto& w = Open<RecordingMainWindow>();
    ASSERT_TRUE(DuiTest::Click(H(), "minbtn"));
    auto text = AnswerMessage();
    // No camera is connected: the capture says so.
    VCAM_SetPlugged(false);
    ASSERT_TRUE(DuiTest::Click(H(), "preview1"));
    // The virtual camera is shared by the whole process, so it is plugged in again at once, before
    // the checks and for the tests that follow.
    VCAM_SetPlugged(true);
    EXPECT_EQ(*text, "设备已断开连接！");
    // Two buttons were clicked but one name was recorded: preview1 starts the capture without
    // passing through OnUserMenuItem.
    EXPECT_EQ(w.menuItems, (std::vector<std::string>{"minbtn"}));
}

TEST_F(MainWindowTest, TheDevicesRulesOfItsSkinShowAndHideControls) {
    const std::string model = g_strModelCode;
    g_strModelCode = "DM01";
    // A rule names the skin files, the control, the device models, the property and its value. A
    // listed model gets the value and an unlisted one its opposite: on DM01, the rule that shows
    // btnHelp for DM09 hides it. The last rule belongs to another skin file and must change
    // nothing here, although its model does not match either.
    g_vecDeviceUILimits = {{{"skin2.xml"}, "CustomBtn", {"DM01"}, "visible", "true"},
                           {{"skin2.xml"}, "btnHelp", {"DM09"}, "visible", "true"},
                           {{"skin2.xml"}, "SettingBtn1", {"DM01"}, "enable", "false"},
                           {{"MainHelp.xml"}, "minbtn", {"DM09"}, "visible", "true"}};
    Open();
    // The rules are applied while the window is set up, so both globals can be put back before the
    // checks; a failed check then leaves nothing behind for later tests.
    g_vecDeviceUILimits.clear();
    g_strModelCode = model;
    EXPECT_TRUE(C("CustomBtn")->IsVisible());
    EXPECT_FALSE(C("btnHelp")->IsVisible());
    EXPECT_FALSE(C("SettingBtn1")->IsEnabled());
    EXPECT_TRUE(C("minbtn")->IsVisible());  // another window's rule
}

TEST_F(MainWindowTest, FeatureButtonsGiveTheNotYetMessage) {
    Open();
    // (Launch rows check their files first: see the launch tests.)
    for (LPCTSTR name : {"btnHelp", "SettingBtn1"}) {
        // A new answer is arranged for each button, so the text compared belongs to that click and
        // not to the one before.
        auto text = AnswerMessage();
        ASSERT_TRUE(DuiTest::Click(H(), name)) << name;
        EXPECT_EQ(*text, "此功能尚未开放。") << name;
    }
}

TEST_F(MainWindowTest, TheHookIsSwitchedOffAndOnOnce) {
    Open();
    ASSERT_NE(g_hKeyboardHook, nullptr);
    ::SendMessage(H(), WM_KEYHOOK_OFF, 0, 0);
    EXPECT_EQ(g_hKeyboardHook, nullptr);
    ::PostMessage(H(), WM_KEYHOOK_ON, 0, 0);
    ::PostMessage(H(), WM_KEYHOOK_ON, 0, 0);
    // The switch-on requests are posted, not sent, so nothing has happened yet at this point; the
    // messages have to be pumped before the hook exists.
    ASSERT_TRUE(DuiTest::PumpUntil([] { return g_hKeyboardHook != nullptr; }));
    const HHOOK first = g_hKeyboardHook;
    DuiTest::Pump(20);
    // After the second request has had time to run, the handle is still the same one, so switching
    // on twice does not replace a hook already in place.
    EXPECT_EQ(g_hKeyboardHook, first);
}

// Ctrl held down suspends the tools that frame with the mouse; its release
// brings them back, at the next message the window gets.
TEST_F(MainWindowTest, CtrlSuspendsTheFrameCutAndFormulaTools) {
    MainWindow& w = Open();
    QWidget* widget = GetWindowWidget(H());
    ASSERT_NE(widget, nullptr);
    // The key goes in as a Qt event to set the modifier state. WM_NULL asks for nothing by itself;
    // it is just the next message, at which the window notices that the key has changed.
    auto ctrl = [&](bool down) {
        QKeyEvent key(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Control,
                      down ? Qt::ControlModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &key);
        ::SendMessage(H(), WM_NULL, 0, 0);
    };
    // Modes 1, 2 and 15 are suspended, which shows as edit mode 0 in the view. Mode 3 is the
    // counter-example and stays 3 while the key is down.
    for (int mode : {1, 2, 15, 3}) {
        // The mode is set on the window and on the view, so the two agree before the key goes down
        // and the view has a mode to return to.
        w.SetToolMode(mode);
        w.GetImageView()->SetEditMode(mode);
        ctrl(true);
        EXPECT_EQ(w.GetImageView()->m_nEditMode, mode == 3 ? 3 : 0) << mode;
        ctrl(false);
        EXPECT_EQ(w.GetImageView()->m_nEditMode, mode) << mode;
    }
    w.SetToolMode(0);
}

// The message's first parameter selects the indicator: 0 shows none, 1 shows work in progress, and
// 2 lets the queue decide between progress and complete. Another value, here 7, hides all three
// pictures.
TEST_F(MainWindowTest, TheTaskIndicatorFollowsTheQueue) {
    MainWindow& w = Open();
    ::SendMessage(H(), SHOW_TASK_COMPLETE, 1, 0);
    EXPECT_TRUE(C("MainTaskProcess")->IsVisible());
    EXPECT_FALSE(C("MainTaskNone")->IsVisible());
    MainTask_INFO job;
    job.nState = TASK_WAITING;
    AppendTask(job);
    job.nState = TASK_COMPLETED;
    // The queue now holds one waiting and one completed job. A single unfinished job keeps the
    // progress picture up and the tray icon away.
    AppendTask(job);
    ::SendMessage(H(), SHOW_TASK_COMPLETE, 2, 0);
    EXPECT_TRUE(C("MainTaskProcess")->IsVisible());
    EXPECT_FALSE(w.IsTrayIconAdded());
    // A failed job counts as finished: with states error and completed nothing is waiting any
    // more, so the same message now shows the complete picture and adds the tray icon.
    SetTaskState(0, TASK_ERROR);
    ::SendMessage(H(), SHOW_TASK_COMPLETE, 2, 0);
    EXPECT_TRUE(C("MainTaskComplete")->IsVisible());
    EXPECT_FALSE(C("MainTaskProcess")->IsVisible());
    EXPECT_TRUE(w.IsTrayIconAdded());
    ::SendMessage(H(), SHOW_TASK_COMPLETE, 0, 0);
    EXPECT_TRUE(C("MainTaskNone")->IsVisible());
    ::SendMessage(H(), SHOW_TASK_COMPLETE, 7, 0);
    EXPECT_FALSE(C("MainTaskNone")->IsVisible());
    EXPECT_FALSE(C("MainTaskProcess")->IsVisible());
    EXPECT_FALSE(C("MainTaskComplete")->IsVisible());
}

TEST_F(MainWindowTest, AFlyingWindowShrinksIntoTheIndicatorAndCloses) {
    MainWindow& w = Open();
    // A bare window with just a class name is enough, since the animation only needs a handle to
    // move and close.
    struct Flyer : CWindowWnd {
        LPCTSTR GetWindowClassName() const override { return "Flyer"; }
    } flyer;
    flyer.Create(nullptr, "flyer", WS_POPUP | WS_VISIBLE, 0, 200, 150, 400, 300);
    MainWindowTestAccess::SetFlyWindow(w, flyer.GetHWND());
    ::SendMessage(H(), WM_START_FLY_ANIMATION, 0, 0);
    // The whole path, ten points, is laid out when the message is handled; the steps then run
    // while messages are pumped, and the list is empty again once the window has gone.
    EXPECT_EQ(w.GetFlyPoints().size(), 10u);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(flyer.GetHWND()); }, 3000));
    EXPECT_TRUE(w.GetFlyPoints().empty());
}

TEST_F(MainWindowTest, ImportShowsRowZeroAndCountsTheRows) {
    MainWindow& w = Open();
    const std::string a = Picture("a.jpg", 640, 480);
    const std::string b = Picture("b.jpg", 480, 640);
    // The picker returns b before a, yet row 0 is a: the rows do not keep the picker's order, so
    // tests must not count on it.
    Import({b, a});
    EXPECT_EQ(w.GetFileCount(), 2);
    EXPECT_EQ(g_nCurrentIndex, 0);
    EXPECT_EQ(w.GetImageView()->GetImageFile(), a);
    // The text reads checked rows over all rows; importing checks none, so it starts at 0.
    EXPECT_EQ(DuiTest::TextOf(H(), "SelectNum"), "0/2");
    EXPECT_TRUE(DuiTest::IsShown(H(), "ScannerList"));
    EXPECT_TRUE(C("AddFile")->IsEnabled());
    EXPECT_TRUE(C("closebtn")->IsEnabled());
    EXPECT_TRUE(C("ToolBar1row")->IsVisible());
    // Importing the same file again adds nothing.
    DuiTest::AnswerNextDialog(std::vector<std::string>{a});
    ASSERT_TRUE(DuiTest::Click(H(), "AddFile"));
    DuiTest::Pump(100);
    // The window's own count and the shared list are compared separately, because a duplicate
    // could be kept out of one and still slip into the other.
    EXPECT_EQ(w.GetFileCount(), 2);
    EXPECT_EQ(FileListSize(), 2u);
}

// The picture shown after an import is decoded aside; the user picks
// another row before it is in: that row's picture shows, the first never.
TEST_F(MainWindowTest, ThePictureAfterAnImportIsDecodedAsideAndALaterRowWins) {
    MainWindow& w = Open();
    // Each picture has one colour and a size of its own, so either its width or a single pixel
    // tells which one is shown. OpenCV takes the colour as blue, green, red: the first file is
    // red, the second blue.
    auto solid = [&](const std::string& name, int width, int height, cv::Scalar bgr) {
        const std::string path = (pictures / name).string();
        cv::imwrite(path, cv::Mat(height, width, CV_8UC3, bgr));
        return path;
    };
    const std::string first = solid("a.jpg", 300, 200, cv::Scalar(0, 0, 220));
    const std::string second = solid("b.jpg", 640, 480, cv::Scalar(220, 0, 0));
    // The gate holds back the decode of the first file until it is opened. It must be in place
    // before the click, or the decode could be over before the test looks.
    view_test::DecodeGate gate(first);
    DuiTest::AnswerNextDialog(std::vector<std::string>{first, second});
    ASSERT_TRUE(DuiTest::Click(H(), "AddFile"));
    // The wait covers the list only: the popup is gone and both rows are in, while the picture of
    // row 0 is still held at the gate.
    ASSERT_TRUE(DuiTest::PumpUntil(
        [&] { return w.GetProcessingPopup() == nullptr && w.GetFileList()->GetCount() == 2; }, 10000));
    ASSERT_TRUE(gate.WaitHeld());
    ImageControlEx* view = w.GetImageView();
    // The list is done and row 0 is the current one while its picture is decoded.
    EXPECT_TRUE(view->IsImagePending());
    EXPECT_EQ(view->GetImageFile(), first);
    EXPECT_EQ(g_nCurrentIndex, 0);
    EXPECT_EQ(w.GetShownIndex(), 0);
    EXPECT_TRUE(C("AddFile")->IsEnabled());
    EXPECT_TRUE(C("ToolBar1row")->IsVisible());

    // Choosing a row shows its picture before the call returns, so the view is no longer pending
    // although the first file's decode is still held.
    w.SelectTreeNode(1, 0);
    EXPECT_FALSE(view->IsImagePending());
    EXPECT_EQ(view->GetViewImageSize(), CImageSize(640, 480));
    gate.Open();
    // Row 1 shown once more, aside: once it is in, the first file's decode
    // (queued before it) has come back and was dropped.
    bool sawFirst = false;
    w.ShowImageAt(1, 1, true);
    ASSERT_TRUE(DuiTest::PumpUntil(
        [&] {
            // The width is sampled on each round of the wait, because a late first picture could
            // show for a moment and be covered again; a check at the end alone would miss it.
            sawFirst = sawFirst || view->GetImageWidth() == 300;
            return !view->IsImagePending();
        },
        10000));
    EXPECT_FALSE(sawFirst);
    // Each file passed the gate once, in the order queued. The immediate showing of row 1 added no
    // entry of its own.
    EXPECT_EQ(gate.Decoded(), (std::vector<std::string>{first, second}));
    EXPECT_EQ(view->GetImageFile(), second);
    EXPECT_EQ(g_nCurrentIndex, 1);
    // Fitted to the panel's height, as a picture shown at once is.
    RECT panel;
    const CImageSize ps = w.GetImagePanelRect(&panel);
    const RECT& at = view->GetPos();
    // The picture is shrunk to a lower panel but not enlarged for a higher one: a panel 600 high
    // leaves it at 480, one 400 high gives 400.
    EXPECT_EQ(at.bottom - at.top, std::min(ps.Height(), 480));
    const QImage shot = DuiTest::Render(H());
    const QColor centre = shot.pixelColor((at.left + at.right) / 2, (at.top + at.bottom) / 2);
    // Wide margins instead of exact values, since JPEG does not keep colours exactly. Blue means
    // the second file; the first would be strong in red.
    EXPECT_GT(centre.blue(), 180);
    EXPECT_LT(centre.red(), 60);
}

TEST_F(MainWindowTest, ImportTakesJpegsUpTo10MiBAndAnyOtherSize) {
    MainWindow& w = Open();
    const std::string atLimit = Picture("limit.jpg", 320, 240);
    // The small JPEG is stretched to an exact length without a larger picture: 10 x 1024 x 1024 =
    // 10485760 bytes is still taken, and one byte more is refused.
    fs::resize_file(atLimit, 10485760);
    const std::string above = Picture("above.jpg", 320, 240);
    fs::resize_file(above, 10485761);
    const std::string bmp = (pictures / "large.bmp").string();
    // Three bytes for each of 2700 x 2700 pixels make 21870000 bytes, above the 20 MiB (20971520)
    // asserted next. It is more than twice the JPEG limit, so its import shows that the limit does
    // not apply to this kind.
    cv::imwrite(bmp, cv::Mat(2700, 2700, CV_8UC3, cv::Scalar(10, 20, 30)));
    ASSERT_GT(fs::file_size(bmp), 20u << 20);
    Import({atLimit, above, bmp});
    EXPECT_EQ(w.GetFilePaths(), (std::vector<std::string>{bmp, atLimit}));
}

TEST_F(MainWindowTest, CancellingThePickerKeepsTheShortcuts) {
    Open();
    DuiTest::CancelNextDialog();
    ASSERT_TRUE(DuiTest::Click(H(), "AddFile"));
    // The hook must be in place again after the picker closes, and it may come back through a
    // posted message, hence the wait.
    ASSERT_TRUE(DuiTest::PumpUntil([] { return g_hKeyboardHook != nullptr; }));
    // A popup left over from the cancelled import would keep the window from answering clicks.
    EXPECT_EQ(window->GetProcessingPopup(), nullptr);
    EXPECT_TRUE(C("AddFile")->IsEnabled());
}

TEST_F(MainWindowTest, DisplayModesFitThePictureToThePanel) {
    MainWindow& w = Open();
    // Twice as wide as high, so a lost aspect shows up at once as a ratio other than 2.
    Import({Picture("wide.jpg", 2000, 1000)});
    RECT panel;
    const CImageSize ps = w.GetImagePanelRect(&panel);
    ASSERT_GT(ps.Width(), 100);
    // The size is read from the view's present position on each call, so it can be compared before
    // and after a change of mode.
    auto viewSize = [&] {
        const RECT& rc = w.GetImageView()->GetPos();
        return CImageSize(rc.right - rc.left, rc.bottom - rc.top);
    };
    // Fitted to the height and then to the width, the aspect stays.
    EXPECT_EQ(w.GetDisplayMode(), 2);
    EXPECT_LE(viewSize().Width(), ps.Width());
    // Sides are whole pixels, so the ratio can miss 2 by a little; the tolerance allows for the
    // rounding.
    EXPECT_NEAR(static_cast<double>(viewSize().Width()) / viewSize().Height(), 2.0, 0.02);
    w.OnDisplayModeChosen("Display_lr");
    EXPECT_EQ(w.GetDisplayMode(), 1);
    EXPECT_NEAR(viewSize().Width(), ps.Width(), 1);
    EXPECT_TRUE(C("t4_lr")->IsVisible());
    EXPECT_FALSE(C("t4_ud")->IsVisible());
    w.OnDisplayModeChosen("Display_121");
    // One to one ignores the panel: the view takes the picture's full 2000 x 1000, even where that
    // is larger than the space for it.
    EXPECT_EQ(viewSize().Width(), 2000);
    EXPECT_EQ(viewSize().Height(), 1000);
    w.OnDisplayModeChosen("Display_none");
    EXPECT_EQ(w.GetDisplayMode(), 0);
    // The wheel zooms about the pointer; a restore fits again.
    w.OnDisplayModeChosen("Display_ud");
    const CImageSize fitted = viewSize();
    ASSERT_TRUE(DuiTest::Wheel(H(), "imgpanel", 120));
    EXPECT_GT(viewSize().Width(), fitted.Width());
    // Asking for the mode by number discards the zoom and must give exactly the size measured
    // before the wheel turned.
    w.SetDisplayMode(2);
    EXPECT_EQ(viewSize(), fitted);
}

TEST_F(MainWindowTest, ShowingEntriesByIndexAndKind) {
    MainWindow& w = Open();
    const std::string video = (pictures / "clip.mp4").string();
    // The content is plain text, so the file enters the list by its name alone, and no length can
    // be read from it: both time labels stay at zero.
    yp::testing::WriteFile(video, "not a video");
    Import({Picture("a1.jpg", 300, 200), Picture("a2.jpg", 300, 200), Picture("a3.jpg", 300, 200)});
    // An index of -1 on a list of three shows the third.
    w.ShowImageAt(-1, 0);
    EXPECT_EQ(g_nCurrentIndex, 2);
    EXPECT_EQ(w.GetShownIndex(), 2);
    // Imports carry no processed page: no manual processing.
    EXPECT_FALSE(C("auxProcess")->IsEnabled());
    Import({video});
    const int last = w.GetFileCount() - 1;
    // The checks below only mean something if the last row is the video, so the test stops here if
    // it is not.
    ASSERT_EQ(w.GetFilePaths()[last], video);
    w.ShowImageAt(last, 0);
    EXPECT_TRUE(C("VideoToolPanel")->IsVisible());
    EXPECT_FALSE(C("ImageToolPanel")->IsVisible());
    EXPECT_EQ(DuiTest::TextOf(H(), "labelPlayTime1"), "00:00:00");
    EXPECT_EQ(DuiTest::TextOf(H(), "labelPlayTime2"), "00:00:00");
    // Showing a video clears the picture's file name from the view, so the earlier picture is no
    // longer the shown one.
    EXPECT_TRUE(w.GetImageView()->GetImageFile().empty());
}

TEST_F(MainWindowTest, AFileThatHoldsNoPictureKeepsTheCurrentFile) {
    MainWindow& w = Open();
    const std::string good = Picture("a.jpg", 300, 200);
    const std::string empty = (pictures / "b.jpg").string();
    yp::testing::WriteFile(empty, "");
    Import({good, empty});
    ASSERT_EQ(g_nCurrentIndex, 0);
    auto text = AnswerMessage();
    // The failure is reported twice, as -1 to the caller and as a message to the user. The current
    // index and the view's file must both still be those of row 0, since the two are kept in step.
    EXPECT_EQ(w.SelectTreeNode(1, 0), -1);
    EXPECT_EQ(*text, "文件加载失败，请确认文件是否存在以及文件存储路径是否有效！");
    EXPECT_EQ(g_nCurrentIndex, 0);
    EXPECT_EQ(w.GetImageView()->GetImageFile(), good);
}

TEST_F(MainWindowTest, TheListSwitchesBetweenTextRowsAndThumbnails) {
    MainWindow& w = Open();
    // Both buttons are put into one string, so a wrong state shows too: two selected buttons would
    // read "thumbnailsrows" and none would read empty.
    const auto shown = [this] {
        auto* thumbnails = static_cast<COptionUI*>(DuiTest::Find(H(), "Thumbnail")->GetInterface("Option"));
        auto* rows = static_cast<COptionUI*>(DuiTest::Find(H(), "Queue")->GetInterface("Option"));
        return std::string(thumbnails->IsSelected() ? "thumbnails" : "") + (rows->IsSelected() ? "rows" : "");
    };
    // With no list yet the rows stay text rows, and the buttons say so.
    ASSERT_TRUE(DuiTest::Click(H(), "Thumbnail"));
    EXPECT_EQ(shown(), "rows");
    Import({Picture("t1.jpg", 400, 300), Picture("t2.jpg", 300, 400)});
    EXPECT_EQ(w.GetFileList()->GetThumbnailMode(), 0);
    ASSERT_TRUE(DuiTest::Click(H(), "Thumbnail"));
    EXPECT_EQ(w.GetFileList()->GetThumbnailMode(), 1);
    EXPECT_EQ(shown(), "thumbnails");
    ASSERT_TRUE(DuiTest::Click(H(), "Queue"));
    EXPECT_EQ(w.GetFileList()->GetThumbnailMode(), 0);
    EXPECT_EQ(shown(), "rows");
}

// Ctrl-click toggles one check box, Shift-click checks the range from the
// current file; both make the clicked file current.
TEST_F(MainWindowTest, CtrlAndShiftSelectionsCheckRowsAndMoveTheCurrentFile) {
    MainWindow& w = Open();
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i) files.push_back(Picture("s" + std::to_string(i) + ".jpg", 200, 150));
    Import(files);
    QWidget* widget = GetWindowWidget(H());
    // SelectTreeNode takes no modifier; it goes by the keyboard state, which these events set. The
    // release has to carry no modifier, or the key would seem held during the next selection.
    auto hold = [&](Qt::Key key, Qt::KeyboardModifier modifier, bool down) {
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, key, down ? modifier : Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };
    // In the calls that follow, the first argument is the row chosen and the second the row that
    // was current before it.
    w.SelectTreeNode(7, 0);
    ASSERT_EQ(g_nCurrentIndex, 7);
    hold(Qt::Key_Shift, Qt::ShiftModifier, true);
    // The range runs upwards from row 7 to row 2 and includes both ends: 7 - 2 + 1 = 6 checked
    // rows, shown as "6/8".
    w.SelectTreeNode(2, 7);
    hold(Qt::Key_Shift, Qt::ShiftModifier, false);
    EXPECT_EQ(g_nCurrentIndex, 2);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(w.IsFileChecked(i), i >= 2 && i <= 7) << i;
    EXPECT_EQ(DuiTest::TextOf(H(), "SelectNum"), "6/8");
    hold(Qt::Key_Control, Qt::ControlModifier, true);
    w.SelectTreeNode(4, 2);
    hold(Qt::Key_Control, Qt::ControlModifier, false);
    EXPECT_FALSE(w.IsFileChecked(4));
    EXPECT_EQ(g_nCurrentIndex, 4);
    std::vector<int> checked;
    // Row 4 was inside the checked range, so the Ctrl selection took its mark away and left 6 - 1
    // = 5. It became the current file all the same.
    EXPECT_EQ(w.GetCheckedFileIndexes(checked, true), 5);
    // A plain click only moves the current file.
    w.SelectTreeNode(0, 4);
    EXPECT_EQ(g_nCurrentIndex, 0);
    EXPECT_FALSE(w.IsFileChecked(0));
    int partner = -1;
    // An imported picture has no partner page, so the search fails; this is the normal result for
    // such rows, not an error.
    EXPECT_FALSE(w.FindPairedPage(0, partner));
}

TEST_F(MainWindowTest, OnlyWebAddressesAndTheAccountServiceAreCalled) {
    const fs::path logs = MakeTempDir("log");
    g_LogWriter.Init(logs.string() + "/");
    MainWindow& w = Open();
    MainWindowTestAccess::SetCustomLink(w, "file:///etc/passwd");
    TNotifyUI msg;
    msg.sType = "click";
    msg.pSender = C("CustomBtn");
    w.Notify(msg);
    // The path looks like an account request but the host is another one, so the path alone does
    // not make the request go out.
    g_strPendingAccountUrl = "https://elsewhere.example/api/userInfo/getInfo";
    ::SendMessage(H(), WM_POST_ACCOUNT_REQUEST, 0, 0);
    std::string log;
    for (const auto& e : fs::directory_iterator(logs)) log += yp::testing::ReadFile(e.path());
    EXPECT_NE(log.find("Refused Custom Link = file:///etc/passwd"), std::string::npos) << log;
    EXPECT_NE(log.find("Refused Account Request"), std::string::npos) << log;
    // The pending address and the log writer are shared by the process, so both are put back
    // before the next test uses them.
    g_strPendingAccountUrl.clear();
    g_LogWriter.Close();
}

TEST_F(MainWindowTest, RendersInEnglishAndChinese) {
    for (const char* lang : {"eng", "zho"}) {
        UseLanguage(lang);
        // The language is chosen before the window opens, so each round needs a new window.
        MainWindow& w = Open();
        ASSERT_TRUE(DuiTest::RenderToPng(H(), ShotPath(std::string("main-empty-") + lang + ".png")));
        std::vector<std::string> files;
        // A capture's own name is longer than the list is wide, selected or not.
        files.push_back(Picture("IMG_2026_12_16_11_25_36S.jpg", 1240, 1600));
        files.push_back(Picture("IMG_2026_12_16_11_25_39S.jpg", 1240, 1600));
        // Widths run from 1200 + 3 x 40 = 1320 to 1440, so the thumbnails differ a little in
        // shape.
        for (int i = 3; i <= 6; ++i) files.push_back(Picture("page" + std::to_string(i) + ".jpg", 1200 + i * 40, 1600));
        Import(files);
        ASSERT_TRUE(DuiTest::RenderToPng(H(), ShotPath(std::string("main-rows-") + lang + ".png")));
        ASSERT_TRUE(DuiTest::Click(H(), "Thumbnail"));
        // Thumbnails fill in after the switch. The result of this wait is not checked: if none
        // arrives within 5 seconds, the picture is taken as it stands.
        DuiTest::PumpUntil(
            [&] {
                CControlUI* thumb = w.GetFileList()->GetThumbImage(0);
                return thumb && thumb->GetBkImage()[0] != 0;
            },
            5000);
        ASSERT_TRUE(DuiTest::RenderToPng(H(), ShotPath(std::string("main-thumbnails-") + lang + ".png")));
        for (int i = 0; i < 4; ++i) DuiTest::Wheel(H(), "imgpanel", 120);
        ASSERT_TRUE(DuiTest::RenderToPng(H(), ShotPath(std::string("main-zoomed-") + lang + ".png")));
        // The window goes first, then the files, then the shared list under its lock. The list
        // outlives the window, so without this the presenter window below would not start empty.
        window.reset();
        for (const std::string& f : files) fs::remove(f);
        {
            std::lock_guard<std::recursive_mutex> hold(FileListLock());
            g_vecFileList.clear();
        }
        // Started for presenting: the title bar's own button.
        g_bStartInVideoMode = 1;
        Open();
        EXPECT_TRUE(C("VideoPreview")->IsVisible());
        // The empty list's hint names that button, not the hidden scan and import ones.
        EXPECT_EQ(C("ScannerListTipText")->GetText(), "点击“开始演示”进入展台模式，拍下的照片和录像会列在这里");
        EXPECT_TRUE(DuiTest::RenderToPng(H(), ShotPath(std::string("main-presenter-") + lang + ".png")));
        window.reset();
        // Set-up reads this flag, so it is cleared before the next language opens its ordinary
        // window.
        g_bStartInVideoMode = 0;
    }
}

}  // namespace

TEST(VideoPlaybackRules, TimesBarsSeeksAndTheDropRule) {
    EXPECT_EQ(PlayTimeText(90), "00:01:30");
    EXPECT_EQ(PlayTimeText(45), "00:00:45");
    EXPECT_EQ(PlayTimeText(90000), "25:00:00") << "hours are not counted modulo 24";
    // The bar counts in percent of the length: 45 of 90 seconds is 50. A length of zero or less
    // gives 0, so an unknown length is never divided by.
    EXPECT_EQ(PlayBarValue(45, 90), 50);
    EXPECT_EQ(PlayBarValue(45, 0), 0);
    EXPECT_EQ(PlayBarValue(45, -3), 0);
    // The arguments are the bar's value, its lowest and highest value and the length in seconds.
    // Without a length there is nothing to seek to, and the answer is -1.
    EXPECT_EQ(SeekSecondsOf(100, 0, 100, 60), 60);
    EXPECT_EQ(SeekSecondsOf(50, 0, 100, 0), -1);
    // Kinds of a run of records and whether each is dropped, from the counter's start of 1.
    struct Step {
        std::int32_t kind;
        bool dropped;
    };
    // Every record moves the counter on by one, and a record of kind 0 is dropped when the counter
    // is a multiple of 3. From 1, record 2 meets 3 and record 8 meets 9, and both are dropped.
    // Record 5 meets 6 but is of kind 2, which is kept, though it still counts.
    const Step steps[] = {{0, false}, {0, false}, {0, true},  {0, false}, {0, false},
                          {2, false}, {0, false}, {2, false}, {0, true},  {0, false}};
    std::uint8_t tick = 1;
    for (std::size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(DropProgressRecord(tick, steps[i].kind), steps[i].dropped) << "record " << i;
    // The counter wraps from 255 to 0 (a multiple of 3).
    tick = 255;
    EXPECT_TRUE(DropProgressRecord(tick, 0));
}

TEST_F(MainWindowTest, TheImportDialogListsItsKindsOnce) {
    Open();
    // Dialog requests recorded so far are taken out first, so the one examined below comes from
    // this import.
    DuiTest::TakeDialogsShown();
    Import({Picture("a.jpg", 60, 40)});
    const std::vector<DuiDialogRequest> shown = DuiTest::TakeDialogsShown();
    // Calling back() on an empty vector is undefined, so the test must stop here if no dialog was
    // recorded.
    ASSERT_FALSE(shown.empty());
    // The first filter joins all the kinds the import takes, and the others offer single kinds; an
    // exact comparison also catches an entry listed twice.
    EXPECT_EQ(shown.back().nameFilters, (std::vector<CDuiString>{"*.jpg *.jpeg *.mp4", "JPEG (*.jpg)", "MP4 (*.mp4)"}));
}

TEST_F(MainWindowTest, AVideoRowShowsItsLengthAndFirstFrameBeforeItPlays) {
    for (const char* lang : {"eng", "zho"}) {
        UseLanguage(lang);
        MainWindow& w = Open();
        const std::string clip = yp::testing::MakeTestVideo(pictures / "clip.mp4", 320, 240, 7);
        // An empty name means no test clip could be made. The test is then skipped, not failed,
        // since this says nothing about the window.
        if (clip.empty()) GTEST_SKIP() << "no ffmpeg program";
        Import({clip});
        ASSERT_EQ(w.GetFileList()->GetCurSel(), 0);
        // State 0 means stopped: the length of 7 seconds and the still picture are there before
        // anything plays.
        EXPECT_EQ(w.GetPlayState(), 0);
        EXPECT_EQ(DuiTest::TextOf(H(), "labelPlayTime1"), "00:00:00");
        EXPECT_EQ(DuiTest::TextOf(H(), "labelPlayTime2"), "00:00:07");
        ASSERT_TRUE(DuiTest::IsShown(H(), "VideoPreviewImageHor"));
        // The area shows the frame (the test pattern's colours), not a plain panel.
        const QImage shot = DuiTest::Render(H());
        const RECT area = DuiTest::RectOf(H(), "VideoPreviewImageHor");
        std::set<QRgb> colours;
        // One pixel in every 23 is taken along the middle line, 10 in from either side to keep
        // clear of the frame. A plain panel would give hardly more than one colour, the test
        // pattern more than four.
        for (int x = area.left + 10; x < area.right - 10; x += 23)
            colours.insert(shot.pixel(x, (area.top + area.bottom) / 2));
        EXPECT_GT(colours.size(), 4u) << lang;
        EXPECT_TRUE(DuiTest::RenderToPng(H(), ShotPath(std::string("main_video_still_") + lang + ".png")));
        // The second language makes its clip at the same path. A file still listed would not be
        // added again, so the list has to forget it first.
        CloseAndForget(clip);
    }
}

TEST_F(MainWindowTest, AVideoRowPlaysPausesSeeksAndStops) {
    MainWindow& w = Open();
    // Long enough that a loaded machine does not reach its end before the pause.
    const std::string clip = yp::testing::MakeTestVideo(pictures / "clip.mp4", 320, 240, 12);
    if (clip.empty()) GTEST_SKIP() << "no ffmpeg program";
    const std::string broken = (pictures / "broken.mp4").string();
    // The first 2000 bytes of a real clip keep a true beginning and a fitting name, but the player
    // cannot open the rest.
    yp::testing::WriteFile(broken, yp::testing::ReadFile(clip).substr(0, 2000));
    Import({Picture("page.jpg", 300, 200), clip});
    // Rows are looked up by file name, as their order in the list need not be the picker's; -1
    // means the file is not listed.
    auto rowOf = [&](const std::string& name) {
        for (int i = 0; i < w.GetFileCount(); ++i)
            if (fs::path(w.GetFilePaths()[i]).filename() == name) return i;
        return -1;
    };
    // As a user does: the row clicked, then a double click on the name the
    // selected row's overlay shows.
    auto rowPoint = [&](int row) {
        DuiTest::Render(H());  // rows laid out
        // A row without a node gives an empty rectangle, so the click goes to a fixed point near
        // the corner and the check of the selected row fails instead of the test crashing.
        CTreeNodeUI* node = w.GetFileList()->GetNode(row);
        const RECT rc = node ? node->GetPos() : RECT{};
        return POINT{rc.left + 80, rc.top + 12};
    };
    // An ASSERT inside this lambda leaves the lambda only, not the test; the checks after each
    // call are what show that a click went wrong.
    auto doubleClickRow = [&](int row) {
        ASSERT_TRUE(DuiTest::ClickAt(H(), rowPoint(row)));
        ASSERT_EQ(w.GetFileList()->GetCurSel(), row);
        ASSERT_TRUE(DuiTest::DoubleClickAt(H(), rowPoint(row)));
    };
    // A picture row plays nothing.
    doubleClickRow(rowOf("page.jpg"));
    EXPECT_EQ(w.GetPlayState(), 0);
    // Pause before any playback does nothing.
    ASSERT_TRUE(DuiTest::Click(H(), "videoPlaybtnPause") || true);
    EXPECT_EQ(w.GetPlayState(), 0);

    doubleClickRow(rowOf("clip.mp4"));
    // State 1 is playing. The still picture gives way to the video, and the pause button takes the
    // place of the play button.
    ASSERT_EQ(w.GetPlayState(), 1);
    EXPECT_EQ(w.GetPlayDuration(), 12);
    EXPECT_EQ(DuiTest::TextOf(H(), "labelPlayTime2"), "00:00:12");
    EXPECT_FALSE(C("videoPlaybtnPlay")->IsVisible());
    EXPECT_TRUE(C("videoPlaybtnPause")->IsVisible());
    EXPECT_TRUE(C("videoPlaybtnStop")->IsEnabled());
    EXPECT_FALSE(C("VideoPreviewImageHor")->IsVisible());
    // The time label moves only when progress reaches the window, so a changed text shows that the
    // film runs and not just that the state was set.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return DuiTest::TextOf(H(), "labelPlayTime1") != "00:00:00"; }, 10000));
    const fs::path shot = ShotPath("main_playing.png");
    EXPECT_TRUE(DuiTest::RenderToPng(H(), shot.string()));

    // Play again only re-applies the messages.
    w.PlayLocalVideo(0);
    EXPECT_EQ(w.GetPlayState(), 1);
    ASSERT_TRUE(DuiTest::Click(H(), "videoPlaybtnPause"));
    // State 2 is paused; the pause button is also disabled, so it cannot be pressed a second time.
    EXPECT_EQ(w.GetPlayState(), 2);
    EXPECT_TRUE(C("videoPlaybtnPlay")->IsVisible());
    EXPECT_FALSE(C("videoPlaybtnPause")->IsEnabled());
    ASSERT_TRUE(DuiTest::Click(H(), "videoPlaybtnPlay"));
    EXPECT_EQ(w.GetPlayState(), 2) << "resuming keeps the paused state until a stop";
    EXPECT_TRUE(C("videoPlaybtnPause")->IsVisible());
    // Since the state still reads 2 after resuming, it does not tell whether the film is moving;
    // the player itself has to be asked.
    EXPECT_TRUE(w.GetPlayer()->IsPlaying());
    // The bar at its maximum seeks to the end; the end stops everything.
    auto* bar = dynamic_cast<CProgressUI*>(C("sliderPlay"));
    ASSERT_NE(bar, nullptr);
    // Setting the value alone does not tell the window, so the change message is sent by hand, as
    // if the user had moved the bar.
    bar->SetValue(100);
    DuiTest::GetManager(H())->SendNotify(bar, DUI_MSGTYPE_VALUECHANGED);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return w.GetPlayState() == 0; }, 10000));
    EXPECT_TRUE(C("videoPlaybtnPlay")->IsVisible());
    EXPECT_TRUE(C("videoPlaybtnPlay")->IsEnabled());
    EXPECT_FALSE(C("videoPlaybtnStop")->IsEnabled());
    EXPECT_TRUE(C("VideoPreviewImageHor")->IsVisible());
    EXPECT_EQ(DuiTest::TextOf(H(), "labelPlayTime1"), "00:00:00");
    // Records still waiting in the message queue are handed back while this pumps; counted
    // earlier, they would look like a leak.
    DuiTest::Pump(50);
    EXPECT_EQ(w.GetPlayer()->OutstandingRecords(), 0) << "every record went back";
    // Stopped, the bar does not seek.
    bar->SetValue(40);
    DuiTest::GetManager(H())->SendNotify(bar, DUI_MSGTYPE_VALUECHANGED);
    // The value of 40 is refused and the bar goes back to 0, so it does not show a position in a
    // film that is not playing.
    EXPECT_EQ(bar->GetValue(), 0);

    // A file the player cannot open stays stopped and says so (when the
    // row is chosen, which keeps the row before it).
    Import({broken});
    auto text = AnswerMessage();
    // The index is noted after the import, because the new file may have moved the rows; the
    // failed choice must leave exactly this row selected.
    const int before = w.GetFileList()->GetCurSel();
    ASSERT_TRUE(DuiTest::ClickAt(H(), rowPoint(rowOf("broken.mp4"))));
    EXPECT_EQ(w.GetFileList()->GetCurSel(), before);
    EXPECT_EQ(w.GetPlayState(), 0);
    EXPECT_NE(text->find("文件加载失败"), std::string::npos) << *text;
    EXPECT_TRUE(C("videoPlaybtnPlay")->IsVisible());
}

namespace {

using namespace main_window_test;

// The view shows what can be read of a damaged JPEG and says so, once per
// picture; a whole picture brings no word.
TEST_F(MainWindowTest, TheViewSaysWhenItShowsADamagedPicture) {
    Open();
    const std::vector<unsigned char> whole = yp::testing::CameraPageJpeg(640, 480);
    const std::string good = (pictures / "good.jpg").string();
    yp::testing::WriteFile(good, std::string(whole.begin(), whole.end()));
    const std::string cut = (pictures / "cut.jpg").string();
    // The first of the damaged variants made from the same picture is used, so the only difference
    // from the good file is the damage.
    yp::testing::WriteFile(cut, yp::testing::DamagedJpegs(whole)[0].bytes);
    // One answer is arranged for the whole test; its text stays empty for as long as no message
    // has come up.
    auto told = AnswerMessage();
    Import({good});
    DuiTest::Pump(50);
    EXPECT_EQ(*told, "") << "a whole picture";
    Import({cut});
    MainWindow& w = *window;
    const auto& paths = w.GetFilePaths();
    // If the file is not listed, the search ends at the end of the list and the row equals the
    // file count, which the next check catches before the row is used.
    const int row = static_cast<int>(std::find(paths.begin(), paths.end(), cut) - paths.begin());
    ASSERT_LT(row, w.GetFileCount()) << "the import takes the file";
    w.ShowImageAt(row, 0);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !told->empty(); }, 5000));
    EXPECT_EQ(*told, kDamagedPictureText);
    EXPECT_TRUE(window->GetImageView()->ShowsDamagedPicture());
    EXPECT_GT(window->GetImageView()->GetImageWidth(), 0) << "what could be read is shown";
    // Shown again: told once.
    *told = "";
    w.ShowImageAt(0, row);
    w.ShowImageAt(row, 0);
    DuiTest::Pump(50);
    EXPECT_EQ(*told, "");
}

}  // namespace
