/*
 * Turns the OCR engine's per-page events into progress messages for a window. Each stage has its
 * own page counter, and OnPageProcessed raises the one for the reported stage and sends it with
 * the page total. It also moves the global g_nOcrStage forward and is the place where a cancelled
 * task is stopped.
 */
#include "ocr/FRDocumentCallback.h"

#include "core/LogWriter.h"
#include "core/ui/TranslateText.h"
#include "ocr/MainTask.h"
#include "ocr/OcrMessages.h"
#include "ocr/TrambyOCR.h"

CFRDocumentCallback::CFRDocumentCallback(HWND window, int pageTotal, int exportType)
    : m_nExportType(exportType), m_hWnd(window), m_nPageTotal(pageTotal) {}

HRESULT CFRDocumentCallback::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IFRDocumentEvents) {
        // COM hands out a counted reference, so the caller must Release what it gets here.
        AddRef();
        *object = static_cast<IFRDocumentEvents*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Never asks for a cancel itself; that goes through the return value of OnPageProcessed.
HRESULT CFRDocumentCallback::OnProgress(IFRDocument*, int, VARIANT_BOOL* cancel) {
    if (!cancel) return E_POINTER;
    *cancel = VARIANT_FALSE;
    return S_OK;
}

HRESULT CFRDocumentCallback::OnWarning(IFRDocument*, int, const char*, VARIANT_BOOL* cancel) {
    if (!cancel) return E_POINTER;
    *cancel = VARIANT_FALSE;
    return S_OK;
}

void CFRDocumentCallback::SendCount(int count) {
    SendMessage(m_hWnd, WM_OCR_PROGRESS_COUNT, static_cast<WPARAM>(count), m_nPageTotal);
}

void CFRDocumentCallback::SendCountAndText(int count) {
    SendCount(count);
    // Passes the address of a member, which works because SendMessage returns only after the
    // window has handled the message. A posted message could be read after the text has changed or
    // this object has gone.
    SendMessage(m_hWnd, WM_OCR_PROGRESS_TEXT, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&m_strText));
}

HRESULT CFRDocumentCallback::OnPageProcessed(IFRDocument*, int, int stage) {
    // Checked before the counting, so a page reported after the cancel sends no more progress.
    if (g_bCancelOcr.load()) {
        g_LogWriter.Info("[%s--%d]The OCR task has been cancelled.", "CFRDocumentCallback::OnPageProcessed", __LINE__);
        return E_ABORT;
    }
    const bool pdfFamily = m_nExportType == 1 || m_nExportType == OCR_EXPORT_PDF ||
                           m_nExportType == OCR_EXPORT_PDFA_1A || m_nExportType == OCR_EXPORT_PDFA_1B;
    switch (stage) {
        case 0:
            SendCount(++m_nFirstStageCount);
            break;
        case 3:
            SendCountAndText(++m_nRecognitionCount);
            if (m_nRecognitionCount == m_nPageTotal) {
                g_nOcrStage = OCR_STAGE_RECOGNIZED;
                // The last count goes out a second time, now with the new stage set, so the window
                // can react to the change. Three pages send 1, 2, 3, 3.
                SendCountAndText(m_nRecognitionCount);
            }
            break;
        case 4:
            // The PDF types skip the analysis messages and never set OCR_STAGE_ANALYSED here.
            if (pdfFamily) break;
            if (m_nAnalysisCount == 0) {
                m_strText = TranslateText("正在分析页面准备合成...");
                // Sent once, ahead of the first analysis count, with the new text already in place
                // for the messages that follow.
                SendMessage(m_hWnd, WM_OCR_SYNTHESIS_STARTED, 0, 0);
            }
            SendCountAndText(++m_nAnalysisCount);
            if (m_nAnalysisCount == m_nPageTotal) {
                g_nOcrStage = OCR_STAGE_ANALYSED;
                SendCountAndText(m_nAnalysisCount);
            }
            break;
        case 5:
            if (m_nExportCount == 0) {
                // Stage and text change before the first export count is sent, so that message
                // already carries the export text.
                g_nOcrStage = OCR_STAGE_EXPORTING;
                m_strText = TranslateText("正在导出文件...");
            }
            SendCountAndText(++m_nExportCount);
            break;
        default:
            break;
    }
    return S_OK;
}
