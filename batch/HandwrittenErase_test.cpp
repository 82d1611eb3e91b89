/*
 * Replaces the erase operation with one that blocks until the test releases it, which holds the
 * worker inside the first file while the test clicks or closes the window. The recorded calls then
 * show which files were reached and with which setting. The operation runs on the worker thread,
 * hence the mutex and the atomics.
 */
#include "batch/HandwrittenErase.h"

#include "batch/BatchWindowTestSupport.h"
#include "canvas/ImageControlEx2.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using batch_test::BatchWindowTest;
using ui_test::Language;

class EraseWindowTest : public BatchWindowTest {};

TEST_F(EraseWindowTest, TheBoxChangedDuringTheRunAppliesToLaterFiles) {
    Language zho("zho");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) AddPicture(name, batch_test::Page(60, 80));
    const std::string gone = AddPicture("gone.jpg", batch_test::Page(60, 80));
    CBatchHandwrittenEraseWindow window("BatchEraseHandwritten.xml", &host);
    std::mutex lock;
    std::vector<std::pair<std::string, int>> calls;
    std::atomic<bool> release{false};
    window.SetEraseOperation([&](const char* src, const char*, unsigned char white) {
        {
            std::lock_guard<std::mutex> g(lock);
            calls.emplace_back(std::filesystem::path(src).filename().string(), white);
        }
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    });
    std::string failure;
    const UINT code = Run(window, [&](HWND h) {
        Render(h, "BatchEraseHandwritten_zho");
        // Arrows page while the buttons are enabled.
        DuiTest::KeyPress(h, VK_RIGHT);
        EXPECT_EQ(DuiTest::TextOf(h, "txt_info"), "（2/4）");
        // With the button disabled the same key must leave the position at 2 of 4.
        DuiTest::Find(h, "HueContrast_Nextview")->SetEnabled(false);
        DuiTest::KeyPress(h, VK_RIGHT);
        EXPECT_EQ(DuiTest::TextOf(h, "txt_info"), "（2/4）");
        DuiTest::Find(h, "HueContrast_Nextview")->SetEnabled(true);
        // From picture 2 the first press leads to 1 and the second wraps round to 4, the last.
        DuiTest::KeyPress(h, VK_LEFT);
        DuiTest::KeyPress(h, VK_LEFT);
        EXPECT_EQ(DuiTest::TextOf(h, "txt_info"), "（4/4）");

        // Deleted only now, after the window has listed it, so the run meets a checked file that
        // is missing.
        std::filesystem::remove(gone);
        AnswerMessage(&failure);
        DuiTest::Click(h, "ScanCheckButton");
        EXPECT_FALSE(DuiTest::Find(h, "ScanCheckButton")->IsEnabled());
        EXPECT_FALSE(DuiTest::Find(h, "closebtn")->IsEnabled());
        // Waiting for the first call matters: by then a.jpg has already been given its setting, so
        // the click below can affect only b.jpg and c.jpg.
        DuiTest::PumpUntil([&] {
            std::lock_guard<std::mutex> g(lock);
            return calls.size() == 1;
        });
        DuiTest::Click(h, "chk_bk_white");
        EXPECT_TRUE(window.IsWhiteBackground());
        release = true;
    });
    EXPECT_EQ(code, 1u);
    // Three calls for four checked files: the missing one is reported as failed without reaching
    // the operation. No lock is needed, as the run has ended.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], std::make_pair(std::string("a.jpg"), 0));
    EXPECT_EQ(calls[1], std::make_pair(std::string("b.jpg"), 1));
    EXPECT_EQ(calls[2], std::make_pair(std::string("c.jpg"), 1));
    EXPECT_NE(failure.find("gone.jpg"), std::string::npos);
}

TEST_F(EraseWindowTest, ACloseDuringTheRunEndsAfterTheCurrentFile) {
    Language eng("eng");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) AddPicture(name, batch_test::Page(60, 80));
    // Checked like the others, but it must not appear in the preview count.
    AddEntry((dir / "clip.mp4").string(), true, false);
    CBatchHandwrittenEraseWindow window("BatchEraseHandwritten.xml", &host);
    std::atomic<int> calls{0};
    std::atomic<bool> release{false};
    window.SetEraseOperation([&](const char*, const char*, unsigned char) {
        ++calls;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    });
    const UINT code = Run(window, [&](HWND h) {
        ui_test::ExpectNoChinese(*DuiTest::GetManager(h), "BatchEraseHandwritten eng");
        ui_test::ExpectTextsFit(*DuiTest::GetManager(h), "BatchEraseHandwritten eng");
        Render(h, "BatchEraseHandwritten_eng");
        EXPECT_EQ(DuiTest::TextOf(h, "txt_info"), "(1/3)") << "the video is no JPEG";
        DuiTest::Click(h, "ScanCheckButton");
        DuiTest::PumpUntil([&] { return calls == 1; });
        // This thread is about to pump messages until the window is gone, so another one has to
        // release the worker. The 30 ms leave time for the close to arrive while the first file is
        // still in work.
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            release = true;
        });
        ::PostMessage(h, WM_CLOSE, 0, 0);  // the system menu's close
        DuiTest::PumpUntil([&] { return !IsWindow(h); });
        releaser.join();
    });
    // The 0 tells a run that was broken off from a finished one, which gives 1; the single call
    // shows that b.jpg and c.jpg were not begun.
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(calls, 1);
}

}  // namespace
