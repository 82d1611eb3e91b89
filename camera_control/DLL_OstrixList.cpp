// Image list, PDF and upload operations and their done messages.
#include "camera_control/DLL_Ostrix.h"

#include "core/TextConvert.h"
#include "platform/camera_sdk/LibVIM.h"
#include "platform/camera_sdk/LibVUT.h"
#include "platform/win/WinMessages.h"

#include <cstring>

// Copies size() + 1 bytes, so the terminator goes along: "abc" takes 4 bytes. Returns null when
// VUT_Alloc fails. The copy is not freed here; the callbacks below pass it on in a posted message.
char* ostrix::EventText(const std::string& text) {
    auto* copy = static_cast<char*>(VUT_Alloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

int CDLL_Ostrix::YELK_List_Add(const char* bsrFileName) {
    if (!m_bInitialized) return VX_ERR_NOT_INITIALIZED;
    // m_hPdf stays set after PdfCallback has posted its result, so the host has to call
    // YELK_Pdf_Delete before the list can change again. The PDF job was given this same list
    // handle.
    if (m_hPdf) return VX_ERR_BUSY;
    if (int e = VIM_List_Add(m_hImageList, bsrFileName)) {
        Log("YELK_List_Add, VIM_List_Add() error: %s", VIM_GetErrorStr(e));
        return ostrix::ListAddError(e);
    }
    return VX_OK;
}

int CDLL_Ostrix::YELK_List_Clear() {
    if (!m_bInitialized) return VX_ERR_NOT_INITIALIZED;
    if (m_hPdf) return VX_ERR_BUSY;
    if (int e = VIM_List_Clear(m_hImageList)) {
        Log("YELK_List_Clear, VIM_List_Clear() error: %s", VIM_GetErrorStr(e));
        return VX_ERR_FAILED;
    }
    return VX_OK;
}

// Starts one PDF job over the current list; the result arrives later through PdfCallback. State is
// checked before arguments, so a null name during a running job gives VX_ERR_BUSY. Quality 0 and
// 100 are both accepted, 101 is not.
int CDLL_Ostrix::YELK_Pdf_Create(const char* bsrFileName, int quality) {
    if (!m_bInitialized) return VX_ERR_NOT_INITIALIZED;
    if (m_hPdf) return VX_ERR_BUSY;
    if (!bsrFileName) return VX_ERR_INVALID_ARGUMENT;
    if (quality < 0 || quality > 100) return VX_ERR_QUALITY_RANGE;
    // Starts at 0 because the result of VIM_List_Count is not checked: if the call leaves it
    // untouched, the list counts as empty.
    int count = 0;
    VIM_List_Count(m_hImageList, &count);
    if (count <= 0) return VX_ERR_LIST_EMPTY;
    m_hPdf = VIM_Pdf_Create(m_hImage, m_hImageList, bsrFileName, quality, &CDLL_Ostrix::PdfCallback, this);
    return m_hPdf ? VX_OK : VX_ERR_FAILED;
}

void CDLL_Ostrix::YELK_Pdf_Delete() {
    if (!m_hPdf) return;
    VIM_Pdf_Delete(m_hPdf);
    // Clearing the handle makes a second call harmless and lets the list operations and
    // YELK_Pdf_Create run again.
    m_hPdf = nullptr;
}

int CDLL_Ostrix::YELK_Http_Create(const char* bsrFileName, const char* bsrURL, const char* bsrOption,
                                  const char* bsrName) {
    if (!m_bInitialized) return VX_ERR_NOT_INITIALIZED;
    // One upload at a time, independent of any PDF job. The handle outlives HttpCallback, so
    // YELK_Http_Delete must come before the next upload.
    if (m_hUpload) return VX_ERR_BUSY;
    if (!bsrFileName || !bsrURL || !bsrOption || !bsrName) return VX_ERR_INVALID_ARGUMENT;
    m_hUpload = VUT_Http_Create(bsrFileName, bsrURL, 0, bsrOption, bsrName, &CDLL_Ostrix::HttpCallback, this);
    return m_hUpload ? VX_OK : VX_ERR_FAILED;
}

void CDLL_Ostrix::YELK_Http_Delete() {
    if (!m_hUpload) return;
    VUT_Http_Delete(m_hUpload);
    m_hUpload = nullptr;
}

void CDLL_Ostrix::PdfCallback(int error, const char* file, int pages, void* context) {
    auto* self = static_cast<CDLL_Ostrix*>(context);
    const char* name = file ? file : "";
    if (error) self->Log("pdf_callback() error: %s, %s", VIM_GetErrorStr(error), name);
    auto* record = static_cast<CamPdfResult*>(VUT_Alloc(sizeof(CamPdfResult)));
    if (!record) {
        self->Log("pdf_callback, VUT_Alloc() error: Out Of Memory");
        return;
    }
    record->file = ostrix::EventText(name);
    if (!record->file) {
        self->Log("pdf_callback, SysAllocString() error: Out Of Memory");
        // Set before the translation below, so the host sees this failure in place of any earlier
        // error. The record is still posted, with a null file.
        error = 9;
    }
    record->error = error == 0 ? 0 : ostrix::PdfError(error);
    record->pageCount = pages;
    self->Post(self->m_msgPdf, reinterpret_cast<WPARAM>(record), 0);
}

void CDLL_Ostrix::HttpCallback(int, int error, const char* message, void* context) {
    auto* self = static_cast<CDLL_Ostrix*>(context);
    std::string text = message ? message : "";
    if (error)
        self->Log("http_callback() error, %s, %s", Utf16ToUtf8Text(VUT_GetErrorStr(error)).c_str(), text.c_str());
    // Comes after the log line, which therefore shows the message as received. The host gets the
    // library's error text instead, or the fixed text when that is null or empty.
    if (text.empty()) {
        const char16_t* t = VUT_GetErrorStr(error);
        text = t && *t ? Utf16ToUtf8Text(t) : "HTTP Status Code";
    }
    const int translated = error == 0 ? 0 : ostrix::HttpError(error);
    // Unlike the PDF result there is no record: the error travels in WPARAM and the text in
    // LPARAM, which is null if EventText could not allocate.
    self->Post(self->m_msgHttp, static_cast<WPARAM>(translated), reinterpret_cast<LPARAM>(ostrix::EventText(text)));
}
