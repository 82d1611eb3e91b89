// The camera object: factory, initialisation and shut-down, setters.
#include "camera_control/DLL_Ostrix.h"

#include "platform/camera_sdk/LibVGR.h"
#include "platform/camera_sdk/LibVIM.h"
#include "platform/camera_sdk/LibVRE.h"
#include "platform/camera_sdk/LibVUT.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinThreadpool.h"

#include <cstdarg>
#include <cstdio>
#include <new>

// ---- Exported interface --------------------------------------------------

CDLL_OstrixImp::CDLL_OstrixImp() = default;
// The copy operations cover the interface part alone: CDLL_Ostrix holds mutexes, atomics and a
// unique_ptr, so the full object cannot be copied.
CDLL_OstrixImp::CDLL_OstrixImp(const CDLL_OstrixImp&) = default;
CDLL_OstrixImp& CDLL_OstrixImp::operator=(const CDLL_OstrixImp&) = default;
CDLL_OstrixImp::~CDLL_OstrixImp() = default;

// The factory turns an exception from allocation or construction into a null pointer, so the
// caller must test the result. The object still needs YELK_Initialize before its threads and
// components exist.
CDLL_OstrixImp* CDLL_OstrixImp::CreateInstance() {
    try {
        return new CDLL_Ostrix;
    } catch (...) {
        return nullptr;
    }
}

// Takes the pointer by reference and nulls it, so a second call with the same variable does
// nothing. The destructor is virtual, so the delete also runs the shut-down in ~CDLL_Ostrix.
void CDLL_OstrixImp::Realease(CDLL_OstrixImp*& p) {
    if (p) delete p;
    p = nullptr;
}

// ---- Object ----------------------------------------------------------------

CDLL_Ostrix::CDLL_Ostrix() : m_view([this](int* w, int* h) { ClientSize(w, h); }) {}

// YELK_Deinitialize returns at once on an object that is not initialised. Otherwise it joins the
// threads, which is why the renderer is dropped only after it.
CDLL_Ostrix::~CDLL_Ostrix() {
    YELK_CloseDevice(0);
    YELK_Deinitialize();
    m_render.reset();
}

void CDLL_Ostrix::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VUT_Log_VPrint(m_hLog, format, args);
    va_end(args);
}

// Posting queues the message and returns without waiting for the window. A call that waited could
// deadlock when the window's thread is itself inside StopThreads, waiting for the posting thread
// to end.
void CDLL_Ostrix::Post(UINT message, WPARAM wParam, LPARAM lParam) {
    PostMessage(m_hWnd.load(), message, wParam, lParam);
}

// The view reaches this through the lambda given to its constructor, so each query uses the window
// and capture size held at that moment, not those of construction time.
void CDLL_Ostrix::ClientSize(int* width, int* height) {
    VGR_GetTargetSize(m_hWnd.load(), m_nCaptureWidth, m_nCaptureHeight, width, height);
}

// Builds everything in stages, each run only while result is still VX_OK, and ends in one shared
// failure path. A second call without YELK_Deinitialize between is refused before any handle is
// touched.
int CDLL_Ostrix::YELK_Initialize(const char* bsrFileName) {
    if (m_bInitialized) return VX_ERR_ALREADY_INITIALIZED;
    m_hDevice = m_hImage = m_hRecorder = m_hTextList1 = m_hTextList2 = m_hImageList = nullptr;
    m_hUpload = m_hPdf = nullptr;
    m_bOpen = m_bRecording = false;
    m_view.ResetForOpen();

    // The overlay texts need the system's UI font.
    char font[4096];
    // Checked before anything is created, so this early return has nothing to release. m_hLog does
    // not exist yet, hence the short-lived log for the one message.
    if (VGR_GetSystemFont(font, sizeof font) != VGR_OK) {
        if (void* log = VUT_Log_Create(bsrFileName)) {
            VUT_Log_Print(log, "YELK_Initialize, VX_ERR_MSYH_FONT_PACKAGE_NOT_EXIST");
            VUT_Log_Delete(log);
        }
        return VX_ERR_MSYH_FONT_PACKAGE_NOT_EXIST;
    }
    m_hLog = VUT_Log_Create(bsrFileName);
    int result = VX_OK;
    m_hRecorder = VRE_Create();
    m_hTextList1 = VGR_Text_Create();
    m_hTextList2 = VGR_Text_Create();
    m_hImageList = VIM_List_Create();
    m_hImage = VIM_Create();
    m_hDevice = VDV_Create();
    // One test covers all the creations. Log is not called on this path, as m_hLog may be the
    // handle that is null.
    if (!m_hLog || !m_hRecorder || !m_hTextList1 || !m_hTextList2 || !m_hImageList || !m_hImage || !m_hDevice)
        result = VX_ERR_OUT_OF_MEMORY;
    if (!result) {
        if (int e = VIM_Startup(m_hImage)) {
            Log("YELK_Initialize, VIM_Startup() error: %s", VIM_GetErrorStr(e));
            result = VX_ERR_FAILED;
        } else if (int d = VDV_Startup(m_hDevice, m_hLog)) {
            Log("YELK_Initialize, VDV_Startup() error: %s", VDV_GetErrorStr(d));
            result = VX_ERR_FAILED;
        }
    }
    if (!result) {
        // With INVALID_HANDLE_VALUE the port is bound to no file and serves purely as a queue that
        // wakes the command worker.
        m_hPort = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
        if (!m_hPort) {
            Log("YELK_Initialize, CreateIoCompletionPort() error: %d", static_cast<int>(GetLastError()));
            result = VX_ERR_FAILED;
        }
    }
    if (!result) {
        // The second argument makes these manual-reset events: once set, a stop event stays set,
        // so a thread that is busy at that moment still finds it at its next wait.
        m_hBarcodeStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_hBarcodeEnable = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_hOutlineStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_render = std::make_unique<CYelkRender>(m_hLog);
        {
            std::lock_guard g(m_queueLock);
            // The queue outlives a shut-down, and a leftover null entry would stop the new frame
            // thread, so it is emptied before that thread starts.
            m_queue.clear();
        }
        static const char* const failures[4] = {"YELK_Initialize, CreateThread() error: %d",
                                                "YELK_Initialize hStreamThread, CreateThread() error: %d",
                                                "YELK_Initialize m_hThreadBarcode, CreateThread() error: %d",
                                                "YELK_Initialize m_hGetClipThread, CreateThread() error: %d"};
        // The order fixes the slots of m_hThreads: 0 command worker, 1 frame thread, 2 barcodes, 3
        // outline. StopThreads picks its stop signal by the same index, and failures follows it
        // too.
        std::function<DWORD()> bodies[4] = {[this] { return CommandWorker(); }, [this] { return VideoProcess(); },
                                            [this] { return BarcodeThread(); }, [this] { return OutlineThread(); }};
        for (int i = 0; i < 4; ++i) {
            m_hThreads[i] = StartThread(bodies[i]);
            if (!m_hThreads[i]) {
                Log(failures[i], static_cast<int>(GetLastError()));
                // The loop carries on after a failure; StopThreads later skips the empty slot and
                // joins the threads that did start.
                result = VX_ERR_THREAD;
            }
        }
    }
    // Both calls test each handle for null, so they can undo a set-up that stopped at any stage.
    // Threads end first because they use the port, events and components.
    if (result) {
        StopThreads();
        ReleaseComponents();
        return result;
    }
    // Raised last, so methods that test it refuse calls until every component and thread is in
    // place.
    m_bInitialized = true;
    return VX_OK;
}

// Gives each running thread its own stop signal, then waits for it without a time limit. It must
// not run on one of these four threads, which would then wait for itself.
void CDLL_Ostrix::StopThreads() {
    if (m_hThreads[0]) {
        // A completion with a null OVERLAPPED carries no command and is the worker's signal to
        // end.
        PostQueuedCompletionStatus(m_hPort, 0, 0, nullptr);
        WaitForSingleObject(m_hThreads[0], INFINITE);
    }
    if (m_hThreads[1]) {
        {
            std::lock_guard g(m_queueLock);
            m_queue.push_back(nullptr);
        }
        m_queueWake.notify_all();
        WaitForSingleObject(m_hThreads[1], INFINITE);
    }
    if (m_hThreads[2]) {
        SetEvent(m_hBarcodeStop);
        WaitForSingleObject(m_hThreads[2], INFINITE);
    }
    if (m_hThreads[3]) {
        SetEvent(m_hOutlineStop);
        WaitForSingleObject(m_hThreads[3], INFINITE);
    }
    for (HANDLE& h : m_hThreads) {
        if (h) CloseHandle(h);
        h = nullptr;
    }
}

// Call only after StopThreads. Handles are nulled once freed, so a repeated call finds nothing to
// do.
void CDLL_Ostrix::ReleaseComponents() {
    if (m_hUpload) VUT_Http_Delete(m_hUpload);
    if (m_hPdf) VIM_Pdf_Delete(m_hPdf);
    m_hUpload = m_hPdf = nullptr;
    if (m_hDevice) {
        VDV_Cleanup(m_hDevice);
        VDV_Delete(m_hDevice);
    }
    if (m_hImage) {
        VIM_Cleanup(m_hImage);
        VIM_Delete(m_hImage);
    }
    if (m_hRecorder) VRE_Delete(m_hRecorder);
    if (m_hTextList1) VGR_Text_Delete(m_hTextList1);
    if (m_hTextList2) VGR_Text_Delete(m_hTextList2);
    if (m_hImageList) VIM_List_Delete(m_hImageList);
    m_hDevice = m_hImage = m_hRecorder = m_hTextList1 = m_hTextList2 = m_hImageList = nullptr;
    for (HANDLE* h : {&m_hPort, &m_hBarcodeStop, &m_hBarcodeEnable, &m_hOutlineStop}) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
    // The log goes last because the device was given this handle in VDV_Startup and is cleaned up
    // above.
    if (m_hLog) VUT_Log_Delete(m_hLog);
    m_hLog = nullptr;
}

// Recording and device are shut while the threads still run. The flag then drops before the
// threads stop, so methods that test it turn down new work during the rest.
void CDLL_Ostrix::YELK_Deinitialize() {
    if (!m_bInitialized) return;
    YELK_StopRecord();
    YELK_CloseDevice(0);
    m_bInitialized = false;
    StopThreads();
    ReleaseComponents();
}

// Corners are cleared only when the type really changes, but the detect mode returns to 3 on every
// valid call. A host that wants another mode must call SetDetectMode afterwards.
int CDLL_Ostrix::YELK_SetProcessType(int type) {
    if (!m_bInitialized) return VX_ERR_NOT_INITIALIZED;
    if (type < 0 || type > 4) return VX_ERR_INVALID_PROCESS_TYPE;
    if (type != m_nProcessType) m_view.ClearCorners();
    m_nProcessType = type;
    m_nDetectMode = 3;
    return VX_OK;
}

// The flag drops first so that OnAudioStream stops feeding the encoder, and the device is closed
// before the recorder is cleaned up. Stopping a recording therefore ends the preview as well.
void CDLL_Ostrix::YELK_StopRecord() {
    if (!m_bRecording) return;
    m_bRecording = false;
    YELK_CloseDevice(0);
    if (int e = VRE_Cleanup(m_hRecorder)) Log("YELK_StopRecord, VRE_Cleanup() error: %s", VRE_GetErrorStr(e));
}

// Takes ownership of the record and its samples and frees both whether or not a recording runs;
// the caller must not use them afterwards. The samples go first, as their pointer lives in the
// record.
void CDLL_Ostrix::OnAudioStream(CamAudioData* audio, int) {
    if (!audio) return;
    if (m_bRecording) {
        if (int e = VRE_FAACEncode(m_hRecorder, audio->value1, audio->value2, audio->length, audio->samples))
            Log("VRE_FAACEncode() error: %s", VRE_GetErrorStr(e));
    }
    VUT_Free(audio->samples);
    VUT_Free(audio);
}

// ---- Overlays --------------------------------------------------------------

int CDLL_Ostrix::SetDetectMode(std::uint8_t mode) {
    // Only 3 and 4 are ever stored, while the argument is returned unchanged: mode 1 stores 4 and
    // returns 1.
    m_nDetectMode = mode == 3 ? 3 : 4;
    return mode;
}

void CDLL_Ostrix::SetFontPath(const char* path) { m_strFontPath = path ? path : ""; }

// The list is chosen by type, zero for the first and anything else for the second; index is only
// checked to be 0 or 1.
int CDLL_Ostrix::YELK_WaterMark_Add(int index, int type, int pos, int size, int angle, int timestamp, int format,
                                    const char* bsrText, int red, int green, int blue, int alpha) {
    if (!m_bInitialized) return VX_ERR_NOT_INITIALIZED;
    if (index < 0 || index > 1) return VX_ERR_INVALID_INDEX;
    const int e = VGR_Text_Add(type != 0 ? m_hTextList2 : m_hTextList1, pos, size, bsrText, timestamp, format, angle,
                               red, green, blue, alpha);
    if (e) Log("YELK_WaterMark_Add, VGR_List_Add() error: %s", VGR_GetErrorStr(e));
    return ostrix::WaterMarkError(e);
}

int CDLL_Ostrix::YELK_WaterMark_Clear(int index, int type) {
    if (!m_bInitialized) return VX_ERR_NOT_INITIALIZED;
    if (index < 0 || index > 1) return VX_ERR_INVALID_INDEX;
    if (int e = VGR_Text_Clear(type != 0 ? m_hTextList2 : m_hTextList1)) {
        Log("YELK_WaterMark_Clear, VGR_List_Clear() error: %s", VGR_GetErrorStr(e));
        return VX_ERR_FAILED;
    }
    return VX_OK;
}

// The setting belongs to the renderer class, not to m_render, so it can be made before
// YELK_Initialize creates one.
void CDLL_Ostrix::SetGdiMode(bool on) { CYelkRender::SetGdiMode(on); }

// ---- Setters -----------------------------------------------------------

void CDLL_Ostrix::Reserved20(int) {}
void CDLL_Ostrix::SetScaleRatio(float ratio) { m_fScaleRatio = ratio; }
void CDLL_Ostrix::SetOutputSize(int width, int height) {
    m_nOutputWidth = width;
    m_nOutputHeight = height;
}
void CDLL_Ostrix::SetNotifyWindow(HWND window, int left, int top, int right, int bottom) {
    m_hWnd = window;
    m_rcPreview[0] = left;
    m_rcPreview[1] = top;
    m_rcPreview[2] = right;
    m_rcPreview[3] = bottom;
}
void CDLL_Ostrix::SetDeviceName(const char* video, const char* audio) {
    // Null becomes an empty name, and a longer name is cut: of 300 characters the first 259 stay.
    m_strVideoDevice = std::string(video ? video : "").substr(0, 259);
    m_strAudioDevice = std::string(audio ? audio : "").substr(0, 259);
}
void CDLL_Ostrix::SetDeviceStatusMessage(std::uint16_t message) { m_msgDeviceStatus = message; }
void CDLL_Ostrix::SetStreamMessages(std::uint16_t audioMessage, std::uint16_t videoMessage) {
    m_msgAudio = audioMessage;
    m_msgVideo = videoMessage;
}
void CDLL_Ostrix::SetPdfMessage(std::uint16_t message) { m_msgPdf = message; }
void CDLL_Ostrix::SetHttpMessage(std::uint16_t message) { m_msgHttp = message; }
void CDLL_Ostrix::SetRecordMessage(std::uint16_t message) { m_msgRecord = message; }
void CDLL_Ostrix::SetImageMessage(std::uint16_t message) { m_msgImage = message; }
void CDLL_Ostrix::SetFileSavedMessage(std::uint16_t message) { m_msgFileSaved = message; }
void CDLL_Ostrix::SetCaptureTriggerMessage(std::uint32_t message) { m_msgCaptureTrigger = message; }
void CDLL_Ostrix::SetSpareMessage(std::uint16_t message) { m_msgSpare = message; }
void CDLL_Ostrix::SetSaveFolder(const char* folder) {
    m_strSaveFolder = folder ? folder : "";
    // "/a" becomes "/a/" and "/a/" stays as it is. An empty folder is left empty, since a lone
    // slash would mean the root.
    if (!m_strSaveFolder.empty() && m_strSaveFolder.back() != '/') m_strSaveFolder += '/';
}
void CDLL_Ostrix::SetAreaRecord(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
                                std::int32_t f) {
    const std::int32_t v[6] = {a, b, c, d, e, f};
    std::copy(v, v + 6, m_area);
}
// The caller's array must have room for six values; a null pointer is ignored.
void CDLL_Ostrix::GetAreaRecord(std::int32_t out[6]) {
    if (out) std::copy(m_area, m_area + 6, out);
}
void CDLL_Ostrix::SetWorkFolder(const char* folder) {
    // The command worker reads this string and the original folder under the same lock; without it
    // a grab could read the text while it is being replaced.
    std::lock_guard g(m_folderLock);
    m_strWorkFolder = folder ? folder : "";
}
void CDLL_Ostrix::SetOriginalFolder(const char* folder) {
    std::lock_guard g(m_folderLock);
    m_strOriginalFolder = folder ? folder : "";
}
// The corner, finger, split, rotate, black-edge and filling settings are atomics that the command
// worker reads as it runs, so a change can reach a grab already under way.
void CDLL_Ostrix::SetCornerWhite(int value) { m_nCornerWhite = value; }
void CDLL_Ostrix::SetFingerRemoval(std::uint8_t value) { m_nFingerRemoval = value; }
void CDLL_Ostrix::SetSplitPages(std::uint8_t mode) { m_nSplitPages = mode; }
void CDLL_Ostrix::SetGainValue(int gain) { m_nGain = gain; }
void CDLL_Ostrix::SetRotateByOri(int value) { m_nRotateByOri = value; }
void CDLL_Ostrix::SetRepairBlackEdge(int value) { m_nRepairBlackEdge = value; }
void CDLL_Ostrix::SetPageFilling(int value) { m_nPageFilling = value; }
void CDLL_Ostrix::SetPreviewScale(int enable, float divisor) {
    m_nPreviewScale = enable;
    // A divisor of 2 or less is ignored and the earlier one stays: SetPreviewScale(1, 2.0f) on a
    // new object turns scaling on with 16.65.
    if (divisor != m_fPreviewDivisor.load() && divisor > 2) m_fPreviewDivisor = divisor;
}

// Lets the host return a buffer through the library's own VUT_Free rather than through its own
// allocator, which need not match.
void CDLL_Ostrix::FreeEventBuffer(void* buffer) { VUT_Free(buffer); }
