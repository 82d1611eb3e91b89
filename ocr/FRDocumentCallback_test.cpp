/*
 * Runs the recognition callback against a window that records every progress message as a short
 * text log, so one string comparison checks which messages came, their order and their numbers.
 * The table test also checks the program-wide stage left behind; the others cover cancelling and
 * the plain interface calls. Stage and cancel flag are globals, so the tests that depend on them
 * set them first.
 */
#include "ocr/FRDocumentCallback.h"

#include "ocr/MainTask.h"
#include "ocr/OcrMessages.h"
#include "ocr/TrambyOCR.h"

#include <gtest/gtest.h>

namespace {

// "C" count (wParam/lParam), "T" text (wParam + text), "S" synthesis started.
class Window {
public:
    Window() {
        // The handler captures this, so the object must stay at its address until the destructor
        // has unregistered the handle.
        m_hwnd = RegisterWindowHandle([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (msg == WM_OCR_PROGRESS_COUNT) log += "C" + std::to_string(w) + "/" + std::to_string(l) + " ";
            if (msg == WM_OCR_PROGRESS_TEXT)
                log += "T" + std::to_string(w) + ":" + *reinterpret_cast<const std::string*>(l) + " ";
            if (msg == WM_OCR_SYNTHESIS_STARTED) log += "S ";
            return 0;
        });
    }
    ~Window() { UnregisterWindowHandle(m_hwnd); }
    HWND hwnd() const { return m_hwnd; }
    std::string log;

private:
    HWND m_hwnd;
};

// In the DOCX case stage 3 logs count and text twice, then S; stage 4 does the same with the
// synthesis text and no S, and stage 5 logs the export text once.
TEST(FRDocumentCallback, PageEventsBecomeMessages) {
    struct Case {
        int exportType, pages;
        std::vector<int> stages;
        std::string expected;
        int finalStage;
    } cases[] = {
        // One page: each counted stage reaches N with its first event and is sent twice.
        {OCR_EXPORT_DOCX,
         1,
         {0, 3, 4, 5},
         "C1/1 C1/1 T1:run C1/1 T1:run S C1/1 T1:正在分析页面准备合成... C1/1 T1:正在分析页面准备合成... C1/1 "
         "T1:正在导出文件... ",
         OCR_STAGE_EXPORTING},
        // The PDF family ignores stage 4.
        {OCR_EXPORT_PDF, 1, {3, 4, 5}, "C1/1 T1:run C1/1 T1:run C1/1 T1:正在导出文件... ", OCR_STAGE_EXPORTING},
        {OCR_EXPORT_PDFA_1B, 2, {4}, "", OCR_STAGE_RECOGNIZING},
        // Fewer pages than N (a missing input): stages 3 and 5 are never reached.
        {OCR_EXPORT_TXT, 2, {3}, "C1/2 T1:run ", OCR_STAGE_RECOGNIZING},
        // Unknown codes are accepted and ignored.
        {OCR_EXPORT_XLS, 2, {1, 2, 6, 99, -1}, "", OCR_STAGE_RECOGNIZING},
    };
    for (const auto& c : cases) {
        Window window;
        // Both globals outlive a case; without this reset the stage left by one case would decide
        // the result of the next.
        g_bCancelOcr = 0;
        g_nOcrStage = OCR_STAGE_RECOGNIZING;
        CFRDocumentCallback callback(window.hwnd(), c.pages, c.exportType);
        callback.SetText("run");
        for (int stage : c.stages) EXPECT_EQ(callback.OnPageProcessed(nullptr, 0, stage), S_OK);
        EXPECT_EQ(window.log, c.expected) << c.exportType;
        EXPECT_EQ(g_nOcrStage.load(), c.finalStage) << c.exportType;
    }
}

TEST(FRDocumentCallback, CancelStopsAtTheFirstEvent) {
    Window window;
    ClaimOcrJob(4);
    ASSERT_TRUE(RaiseOcrCancel(4));
    CFRDocumentCallback callback(window.hwnd(), 3, OCR_EXPORT_DOC);
    // The abort comes before any message, hence the empty log.
    EXPECT_EQ(callback.OnPageProcessed(nullptr, 0, 0), E_ABORT);
    EXPECT_EQ(window.log, "");
    ClaimOcrJob(5);  // the next job starts without the cancel
    // The same callback object works again, so the cancel is read from the global state and not
    // kept in the object.
    EXPECT_EQ(callback.OnPageProcessed(nullptr, 0, 0), S_OK);
    // Job 4 no longer holds the claim: its late cancel is refused and must not hit job 5.
    EXPECT_FALSE(RaiseOcrCancel(4));
    EXPECT_EQ(g_bCancelOcr.load(), 0);
}

TEST(FRDocumentCallback, InterfaceAndOtherEvents) {
    CFRDocumentCallback callback(nullptr, 1, OCR_EXPORT_PDF);
    void* object = nullptr;
    EXPECT_EQ(callback.QueryInterface(IID_IFRDocumentEvents, &object), S_OK);
    EXPECT_EQ(object, static_cast<IFRDocumentEvents*>(&callback));
    EXPECT_EQ(callback.QueryInterface(IID_IUnknown, &object), S_OK);
    GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(callback.QueryInterface(other, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(callback.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(callback.AddRef(), 1u);
    EXPECT_EQ(callback.Release(), 1u);
    // Starts as true so that the check proves the callback writes false itself.
    VARIANT_BOOL cancel = VARIANT_TRUE;
    EXPECT_EQ(callback.OnProgress(nullptr, 50, &cancel), S_OK);
    EXPECT_EQ(cancel, VARIANT_FALSE);
    cancel = VARIANT_TRUE;
    EXPECT_EQ(callback.OnWarning(nullptr, 0, "tip", &cancel), S_OK);
    EXPECT_EQ(cancel, VARIANT_FALSE);
    EXPECT_EQ(callback.OnProgress(nullptr, 50, nullptr), E_POINTER);
    EXPECT_EQ(callback.OnWarning(nullptr, 0, "tip", nullptr), E_POINTER);
}

}  // namespace
