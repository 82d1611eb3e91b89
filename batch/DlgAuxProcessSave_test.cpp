/*
 * Checks when the save dialog closes, that deleting it waits for the worker, that open dialogs are
 * counted, and that conversions carry the resolution over. The dialogs run against HeldOwner,
 * whose operation can be held to look at the running state and counts its calls. A call count that
 * stays unchanged is how the tests show that a mode or a missing source never reached the owner.
 * Because the calls arrive on a worker thread, the tests pump messages until the expected state
 * appears.
 */
#include "batch/DlgAuxProcessSave.h"

#include "batch/DlgAuxProcessPreview.h"
#include "batch/DlgChangeOneModal.h"
#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/ui/UiTestSetup.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

using ui_test::Language;

// Pictures go to the folder named by YP_SCREENSHOT_DIR when it is set, otherwise to the test home.
std::string ShotPath(const std::string& name) {
    const char* keep = std::getenv("YP_SCREENSHOT_DIR");
    return (keep ? std::string(keep) : yp::testing::TestHome().string()) + "/" + name;
}

// An owner whose operation waits until it is released.
struct HeldOwner : IAuxProcessOwner {
    // Starts released, so operations return at once unless a test clears it before opening the
    // dialog.
    std::atomic<bool> release{true};
    std::atomic<int> calls{0};
    std::atomic<bool> done{false};
    AuxDialogKind kind = AuxDialogKind::Save;
    int mode = -1;
    int RunAuxOperation(AuxDialogKind k, int m) override {
        // kind and mode are plain fields written before the atomic count is raised, so a test that
        // has seen the count change can read them.
        kind = k;
        mode = m;
        ++calls;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        done = true;
        return 1;
    }
};

template <class Dialog>
void Open(Dialog& dlg, int mode) {
    // The change-one dialog is opened without a mode, so the argument is ignored for it; if
    // constexpr keeps the call from being compiled for that type.
    if constexpr (!std::is_same_v<Dialog, CDlgChangeOneModal>) dlg.SetProcessType(mode);
    dlg.Create(nullptr, "保存辅助处理结果", UI_WNDSTYLE_DIALOG, WS_EX_WINDOWEDGE);
    dlg.ShowWindow(false);
    dlg.CenterWindow();
    dlg.ShowWindow(true);
}

TEST(DlgAuxProcessSave, ModesCloseWhenTheirOperationReturns) {
    Language zho("zho");
    struct Case {
        int mode;
        bool closes;
    };
    // 2, 9 and 12 have an operation and close by themselves; 13 and 0 have none and need the close
    // button.
    for (const Case c : {Case{2, true}, Case{9, true}, Case{12, true}, Case{13, false}, Case{0, false}}) {
        SCOPED_TRACE(c.mode);
        HeldOwner owner;
        // Held before the dialog opens, so the operation cannot finish before the test has seen it
        // running.
        owner.release = false;
        auto dlg = std::make_unique<CDlgAuxProcessSave>("DlgChangeOneModal.xml", &owner);
        Open(*dlg, c.mode);
        const HWND h = dlg->GetHWND();
        if (!c.closes) {
            DuiTest::Pump(100);
            EXPECT_TRUE(IsWindow(h)) << "no operation: stays until closed";
            EXPECT_EQ(owner.calls, 0);
            DuiTest::Click(h, "closebtn");
            EXPECT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(h); }));
            continue;
        }
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return owner.calls == 1; }));
        DuiTest::Pump(30);
        EXPECT_TRUE(IsWindow(h)) << "open while the operation runs";
        owner.release = true;
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return owner.done.load(); }));
        // Mode 2 is exempt from the check for a pause. For 9 and 12, 20 ms lies well within the
        // 500 ms pause, so the window must still be there.
        if (c.mode != 2) {
            DuiTest::Pump(20);
            EXPECT_TRUE(IsWindow(h)) << "waits after the operation";
        }
        // The limit of 3000 ms leaves ample room for the 500 ms pause before the close.
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(h); }, 3000));
        EXPECT_EQ(owner.mode, c.mode);
        EXPECT_EQ(owner.kind, AuxDialogKind::Save);
    }
    EXPECT_EQ(g_bProcessDialogOpen, 0);
}

TEST(DlgAuxProcessSave, DeletionWaitsForTheWorker) {
    Language zho("zho");
    HeldOwner owner;
    owner.release = false;
    auto dlg = std::make_unique<CDlgAuxProcessSave>("DlgChangeOneModal.xml", &owner);
    Open(*dlg, 1);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return owner.calls == 1; }));
    // The release has to come from another thread, because the deletion below blocks this one
    // until the worker is done.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        owner.release = true;
    });
    dlg.reset();
    // Set as the operation's last step, so finding it true shows that the destructor did not
    // return early.
    EXPECT_TRUE(owner.done);
    releaser.join();
}

TEST(DlgAuxProcessSave, PreviewAndChangeOneModes) {
    Language zho("zho");
    HeldOwner owner;
    {
        CDlgAuxProcessPreview preview("DlgChangeOneModal.xml", owner);
        Open(preview, 2);
        const HWND h = preview.GetHWND();
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(h); }));
        EXPECT_EQ(owner.kind, AuxDialogKind::Preview);
        EXPECT_EQ(owner.mode, 2);
    }
    {
        CDlgAuxProcessPreview preview("DlgChangeOneModal.xml", owner);
        Open(preview, 8);
        DuiTest::Pump(100);
        EXPECT_TRUE(IsWindow(preview.GetHWND()));
        // Still the one call from the mode 2 preview above: mode 8 starts no operation, so its
        // window stays open.
        EXPECT_EQ(owner.calls, 1);
    }
    {
        CDlgChangeOneModal change("DlgChangeOneModal.xml", &owner);
        Open(change, 0);
        const HWND h = change.GetHWND();
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(h); }));
    }
    // Unchanged after the third dialog as well, which closed by itself without calling
    // RunAuxOperation on this owner.
    EXPECT_EQ(owner.calls, 1);
}

TEST(DlgAuxProcessSave, OverlappingDialogsKeepTheFlag) {
    Language zho("zho");
    HeldOwner owner;
    auto wait = std::make_unique<CDlgAuxProcessPreview>("DlgChangeOneModal.xml", HWND{});
    EXPECT_EQ(g_bProcessDialogOpen, 1);
    auto save = std::make_unique<CDlgAuxProcessSave>("DlgChangeOneModal.xml", &owner);
    EXPECT_EQ(g_bProcessDialogOpen, 2);
    wait.reset();
    // The value is a count, not a switch: it goes 1, 2, 1, 0, so the first dialog's end does not
    // hide that the second still exists. No window is created here, as the constructors do the
    // counting.
    EXPECT_NE(g_bProcessDialogOpen, 0);
    save.reset();
    EXPECT_EQ(g_bProcessDialogOpen, 0);
}

TEST(DlgAuxProcessSave, ConversionsKeepTheResolution) {
    const auto dir = yp::testing::MakeTempDir("save3");
    g_LogWriter.Init(dir.string() + "/");
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", cv::Mat(20, 30, CV_8UC3, cv::Scalar(200, 200, 200)), bytes);
    const std::string base = (dir / "base.jpg").string();
    const std::string work = (dir / "work.jpg").string();
    // Source and working file start with different resolutions, 300 and 72, so the value read back
    // later tells which one was kept.
    ASSERT_TRUE(WriteJpegAtomically(base, bytes, 300));
    ASSERT_TRUE(WriteJpegAtomically(work, bytes, 72));
    HeldOwner owner;
    ImageUnitCells record;
    record.strFilePath = work;
    // No source: nothing converted.
    CDlgAuxProcessSave::AuxProcessSave3(&owner, 4, record);
    EXPECT_EQ(owner.calls, 0);
    // A source that is gone: logged, nothing converted.
    record.strImportCopyPath = (dir / "gone.jpg").string();
    CDlgAuxProcessSave::AuxProcessSave3(&owner, 4, record);
    // The import copy is used here because the base path is still empty; its file does not exist,
    // so the owner is not called.
    EXPECT_EQ(owner.calls, 0);
    EXPECT_NE(yp::testing::ReadFile(g_LogWriter.FilePath()).find("GetMyExifInfo Failed---FileName="),
              std::string::npos);
    int dpi = 0;
    ASSERT_TRUE(GetYelkJpegDpi(work, &dpi));
    EXPECT_EQ(dpi, 72);
    // The colour source's resolution goes into the working file.
    record.strBasePath = base;
    CDlgAuxProcessSave::AuxProcessSave3(&owner, 4, record);
    EXPECT_EQ(owner.calls, 1);
    ASSERT_TRUE(GetYelkJpegDpi(work, &dpi));
    EXPECT_EQ(dpi, 300);
    g_LogWriter.Close();

    // The dialog closes on every path (here: no source).
    Language zho("zho");
    {
        // The inner scope releases the list lock before the dialog opens and its worker starts.
        std::lock_guard<std::recursive_mutex> lock(FileListLock());
        g_vecFileList.assign(1, ImageUnitCells{});
    }
    // Set before Open, because the dialog copies the current record during window init.
    g_nCurrentIndex = 0;
    CDlgAuxProcessSave dlg("DlgChangeOneModal.xml", &owner);
    Open(dlg, 3);
    const HWND h = dlg.GetHWND();
    EXPECT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(h); }, 3000));
    // Still the one call made directly above: the empty record ended the worker's step before it
    // reached the owner.
    EXPECT_EQ(owner.calls, 1);
    std::lock_guard<std::recursive_mutex> lock(FileListLock());
    g_vecFileList.clear();
    g_nCurrentIndex = -1;
}

TEST(DlgAuxProcessSave, RendersInEnglishAndChinese) {
    for (const char* code : {"zho", "eng"}) {
        Language lang(code);
        HeldOwner owner;
        CDlgAuxProcessSave dlg("DlgChangeOneModal.xml", &owner);
        // Mode 13 starts no worker, so the dialog stays open to be rendered and is closed by hand
        // afterwards.
        Open(dlg, 13);
        DuiTest::GetManager(dlg.GetHWND())->UpdateLayout();
        EXPECT_TRUE(DuiTest::RenderToPng(dlg.GetHWND(), ShotPath(std::string("DlgAuxProcessSave_") + code + ".png")));
        dlg.Close(2);
        DuiTest::Pump(10);
    }
}

}  // namespace
