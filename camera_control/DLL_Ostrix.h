#pragma once
// The camera object. One object drives one camera for one host window.
//
// Threads: the host calls the operations from one thread; the device
// library delivers frames, sound and scan-key presses on its threads; the
// library runs a command worker (grabs), the frame thread (renders the
// newest frame), a barcode thread and an outline thread. Shared state:
// the frame-and-render queue (queue lock), the latest frame (frame lock),
// the view (its own lock), the detected outline and the multi-object record
// (their locks); flags read on several threads are atomic.
#include "camera_control/DLL_OstrixImp.h"
#include "camera_control/OstrixRules.h"
#include "camera_control/OstrixView.h"
#include "camera_control/YelkRender.h"
#include "platform/camera_sdk/LibVDV.h"
#include "platform/pagora/ImageProcessParam.h"
#include "platform/win/WinSync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CDLL_Ostrix : public CDLL_OstrixImp {
public:
    CDLL_Ostrix();
    ~CDLL_Ostrix() override;

    int YELK_Initialize(const char* bsrFileName) override;
    void YELK_Deinitialize() override;
    int YELK_OpenDevice(int index, int width, int height, int hp, int vp) override;
    int YELK_GrabImage(int index, const char* bsrFileName, int dpi, int color, int bcr, int bpd, int quality,
                       int compress, const char* secondFileName, unsigned* outCount) override;
    int SetPreviewFrozen(bool frozen) override;
    int YELK_GrabBase64(int index, int dpi, int color, int bcr, int bpd, int quality) override;
    int YELK_CloseDevice(int index) override;
    int YELK_SetAngle(int angle) override;
    int YELK_SetProcessType(int type) override;
    int YELK_WaterMark_Add(int index, int type, int pos, int size, int angle, int timestamp, int format,
                           const char* bsrText, int red, int green, int blue, int alpha) override;
    int YELK_WaterMark_Clear(int index, int type) override;
    int YELK_StartRecord(int index, int width, int height, const char* bsrFileName) override;
    void YELK_StopRecord() override;
    int YELK_Http_Create(const char* bsrFileName, const char* bsrURL, const char* bsrOption,
                         const char* bsrName) override;
    void YELK_Http_Delete() override;
    int YELK_Pdf_Create(const char* bsrFileName, int quality) override;
    void YELK_Pdf_Delete() override;
    int YELK_List_Add(const char* bsrFileName) override;
    int YELK_List_Clear() override;
    void Reserved20(int value) override;
    int SetDetectMode(std::uint8_t mode) override;
    void SetFontPath(const char* path) override;
    void SetScaleRatio(float ratio) override;
    void SetOutputSize(int width, int height) override;
    void SetNotifyWindow(HWND window, int left, int top, int right, int bottom) override;
    void SetDeviceName(const char* video, const char* audio) override;
    void SetDeviceStatusMessage(std::uint16_t message) override;
    void SetStreamMessages(std::uint16_t audioMessage, std::uint16_t videoMessage) override;
    void SetPdfMessage(std::uint16_t message) override;
    void SetHttpMessage(std::uint16_t message) override;
    void SetRecordMessage(std::uint16_t message) override;
    void SetImageMessage(std::uint16_t message) override;
    void SetFileSavedMessage(std::uint16_t message) override;
    void SetCaptureTriggerMessage(std::uint32_t message) override;
    void SetSpareMessage(std::uint16_t message) override;
    void SetSaveFolder(const char* folder) override;
    void SetAreaRecord(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
                       std::int32_t f) override;
    void SetWorkFolder(const char* folder) override;
    void SetOriginalFolder(const char* folder) override;
    void SetCornerWhite(int value) override;
    void SetBarcodeNotify(int enable, std::uint32_t message) override;
    void SetFingerRemoval(std::uint8_t value) override;
    void SetSplitPages(std::uint8_t mode) override;
    void SetMultiObjectMode(int enable) override;
    void SetPageTurnDetect(int enable) override;
    int GetGainValue() override;
    void SetGainValue(int gain) override;
    bool HasPendingFrames() override;
    void GetAreaRecord(std::int32_t out[6]) override;
    int GetDeviceStatus() override;
    void FreeEventBuffer(void* buffer) override;
    void OnVideoStream(CamFrameData* frame, CamPicture* picture) override;
    void OnAudioStream(CamAudioData* audio, int reserved) override;
    void OnMouseWheel(int keys, short delta, int x, int y) override;
    void OnLButtonDown(int flags, int x, int y) override;
    void OnLButtonUp(int flags, int x, int y) override;
    void OnLButtonDblClk(int flags, int x, int y) override;
    void OnMouseMove(int flags, int x, int y) override;
    void OnRButtonUp(int flags, int x, int y) override;
    void SetRotateByOri(int value) override;
    int SetAutoFocus() override;
    void SetRepairBlackEdge(int value) override;
    void SetPageFilling(int value) override;
    void SetGdiMode(bool on) override;
    void SetPreviewScale(int enable, float divisor) override;
    int SetManualProperty(int value) override;
    int SetPowerLineFrequency(int hz) override;

    // Implementation only: device instruction 18 and 29. 0 on success.
    virtual int GetDeviceFocusState(int* type, int* position, int* state);
    // Writes the firmware text, terminated, cut to capacity.
    virtual int GetFirmwareVersion(char* text, std::size_t capacity);

    // A full-size copy of the latest picture for grabs, taken under the frame
    // lock (decoded again from the raw frame when the preview kept a reduced
    // one). out->pixels is the caller's (VUT_Free). 4 before the first frame.
    int CopyLatestPicture(CamPicture* out);
    // The latest frame's bytes when it is a whole JPEG (every MCU, the end
    // marker), with its record at the frame's full size (no pixels): 0; 4
    // before the first frame; 1 when the frame is no whole JPEG.
    int CopyLatestJpeg(std::vector<unsigned char>* jpeg, CamPicture* record);

    // The device library's callbacks (context: the object).
    static void VideoCallback(int kind, int width, int height, int value1, int value2, const void* data, int length,
                              void* context);
    static void AudioCallback(int a, int b, int c, int value1, int value2, const void* data, int length, void* context);
    static void ScanKeyCallback(void* context);
    static void RecordCallback(std::int64_t elapsedMs, std::int64_t bytesWritten, void* context);

    // For tests: the view and the state the frame thread reads.
    const ostrix::CamView& View() const { return m_view; }
    bool IsSpecialFirmware() const { return m_bSpecialFirmware; }
    int FrameRate() const { return m_videoFormat.frameRate; }

private:
    // An entry of the frame-and-render queue: a render command (1 start-up
    // with font, 2 start-up, 3 clean-up) or a frame (command 0).
    struct QueueEntry {
        std::int32_t command = 0;
        HANDLE event = nullptr;
        std::int32_t result = 0;
        CamFrameData* frame = nullptr;
        CamPicture* picture = nullptr;
        int kind = 0;
        bool reduced = false;
        bool whole = false;  // a JPEG frame that decoded without a warning
    };

    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Post(UINT message, WPARAM wParam, LPARAM lParam);
    void ReleaseComponents();
    // The state an open starts from: recording off, frame counter 0, view reset, the capture size.
    void ResetOpenState(int width, int height);
    void StopThreads();
    static void ReleaseFrame(CamFrameData* frame, CamPicture* picture);
    void ReleaseLatest();
    int QueueRenderCommand(int command);
    void RunRenderCommand(QueueEntry* entry, bool* started);
    void ClientSize(int* width, int* height);
    DWORD VideoProcess();
    DWORD CommandWorker();
    DWORD BarcodeThread();
    DWORD OutlineThread();
    void RenderFrame(CamPicture* picture);
    bool BlowUpCentre(CamPicture* picture);
    void RecordFrame(const CamPicture* picture);
    void KeepLatest(CamFrameData* frame, CamPicture* picture, int kind, bool reduced, bool whole);
    // The raw capture of a grab, turned clockwise by turn (0, 90, 180, 270),
    // its record in pic (no pixels). As received: a whole MJPEG frame is
    // written as it came (density set, no decode and encode); VX_ERR_FAILED
    // when the frame is no such JPEG, a rescale is set or the turn needs the
    // pixels. Decoded: the latest picture, rescaled when set, written as JPEG.
    // Both return 4 before the first frame, and 33 (no room) or 34 when the
    // file cannot be written.
    int SaveFrameAsReceived(int turn, const std::string& raw, const std::string& name, int dpi, CamPicture* pic);
    int SaveDecodedFrame(int turn, const std::string& raw, const std::string& name, int dpi, CamPicture* pic);
    // Smallest picture that still fills the view at the current zoom.
    void PreviewSize(int* width, int* height);
    // Seams of the live detections (page turn, outline, barcodes).
    void FeedDetections(const CamPicture* picture, std::int32_t frameNumber);
    void InitPageTurnWatch(const CamPicture& reference);

    // Grabs and their processing (DLL_OstrixCapture.cpp).
    struct CaptureCommand;
    int GrabOne(int index, const std::string& name, int dpi, int color, int bcr, int bpd, int quality, int compress,
                const std::string& name2, const float corners[8]);
    void RunCommand(CaptureCommand& cmd);
    // onlyPage: set to the one file written when a split found a single page.
    int ProcessCommand(const CaptureCommand& cmd, PageCutResult* cut, std::string* onlyPage);
    // Removes the part files (PartName) that a killed process left in the
    // folder of output, at the first capture into it (command worker only).
    void RemoveStaleParts(const std::string& output);
    // ret 0 puts part in place as out when it holds a whole picture; any
    // failure removes part. Returns the routine's result or the commit's.
    int CommitPart(int ret, const std::string& part, const std::string& out);
    ImageProcessParam CutParam(int quality, int color) const;
    ImageProcessParam UnfoldParam(int quality, int color, std::uint8_t finger) const;
    int ProcessCutSinglePage(const std::string& src, const std::string& work, const std::string& out, int quality,
                             int color, PageCutResult* cut);
    int ProcessUnfold(const std::string& src, const std::string& work, const std::string& out, int quality, int color,
                      std::uint8_t finger);
    int ProcessUnfoldTwoHalves(const std::string& src, const std::string& work1, const std::string& work2,
                               const std::string& out1, const std::string& out2, int quality, int color,
                               std::uint8_t finger, bool* onePage);
    int ProcessCutByPoints(const std::string& src, const std::string& work, const std::string& out, int quality,
                           int color, const PageCutResult& cut);
    int ProcessCutByRect(const std::string& src, const std::string& work, const std::string& out, int quality,
                         int color, const PG_Rect& rect);
    int ProcessColourOnly(const std::string& src, const std::string& work, const std::string& out, int quality,
                          int color);
    // Image list, PDF and upload callbacks (DLL_OstrixList.cpp).
    static void PdfCallback(int error, const char* file, int pages, void* context);
    static void HttpCallback(int reserved, int error, const char* message, void* context);

    // Component handles.
    void* m_hDevice = nullptr;
    void* m_hImage = nullptr;
    void* m_hRecorder = nullptr;
    void* m_hTextList1 = nullptr;
    void* m_hTextList2 = nullptr;
    void* m_hImageList = nullptr;
    void* m_hUpload = nullptr;
    void* m_hPdf = nullptr;
    void* m_hLog = nullptr;
    std::unique_ptr<CYelkRender> m_render;

    // Queues and threads.
    HANDLE m_hPort = nullptr;
    HANDLE m_hThreads[4] = {};
    std::mutex m_queueLock;
    std::condition_variable m_queueWake;
    std::deque<QueueEntry*> m_queue;  // a null entry stops the frame thread
    HANDLE m_hBarcodeStop = nullptr;
    HANDLE m_hBarcodeEnable = nullptr;
    HANDLE m_hOutlineStop = nullptr;

    // Flags.
    std::atomic<bool> m_bInitialized{false};
    std::atomic<bool> m_bOpen{false};
    std::atomic<bool> m_bRecording{false};
    std::atomic<bool> m_bFrozen{false};
    std::atomic<int> m_nPageTurnDetect{0};
    std::atomic<bool> m_bPageTurnInitPending{false};  // enabled before the first frame
    std::atomic<int> m_nBarcodeDetect{0};
    std::atomic<int> m_nMultiObject{0};
    std::atomic<int> m_nPreviewScale{0};
    std::atomic<bool> m_bSpecialFirmware{false};
    // Why the scan key last could not be used (0: it could); told once while it stays.
    int m_nScanKeyError = 0;

    // Host binding (set before YELK_Initialize; read on library threads).
    std::atomic<HWND> m_hWnd{nullptr};
    int m_rcPreview[4] = {};
    std::atomic<std::uint16_t> m_msgDeviceStatus{0}, m_msgAudio{0}, m_msgVideo{0}, m_msgPdf{0}, m_msgHttp{0},
        m_msgRecord{0}, m_msgImage{0}, m_msgFileSaved{0}, m_msgSpare{0};
    std::atomic<std::uint32_t> m_msgCaptureTrigger{0}, m_msgBarcode{0};

    // Names and folders (host thread; the two processing folders are also
    // read by the command worker, under m_folderLock).
    mutable std::mutex m_folderLock;
    std::string m_strVideoDevice, m_strAudioDevice, m_strFontPath, m_strSaveFolder, m_strWorkFolder,
        m_strOriginalFolder;
    // Folders whose stale part files are gone (command worker only).
    std::set<std::string> m_partsSwept;

    // Capture set-up.
    int m_nCaptureWidth = 0, m_nCaptureHeight = 0;
    VDV_VIDEO_FORMAT m_videoFormat{};
    VDV_AUDIO_FORMAT m_audioFormat{};
    int m_nOutputWidth = 4608, m_nOutputHeight = 3456;
    float m_fScaleRatio = 1.0f;
    std::atomic<int> m_nProcessType{0};
    std::atomic<int> m_nDetectMode{3};
    // Read by the command worker while it runs.
    std::atomic<int> m_nCornerWhite{0}, m_nRotateByOri{1}, m_nRepairBlackEdge{1}, m_nPageFilling{0};
    std::atomic<std::uint8_t> m_nFingerRemoval{0}, m_nSplitPages{0};
    std::int32_t m_area[6] = {};
    int m_nGain = 0;
    std::atomic<float> m_fPreviewDivisor{16.65f};

    ostrix::CamView m_view;

    // Latest frame (frame lock).
    std::mutex m_frameLock;
    std::mutex m_streamLock;  // one picture at a time through OnVideoStream, whoever calls it
    unsigned char* m_pLatestRaw = nullptr;
    int m_nLatestRawLength = 0;
    CamPicture m_latestPicture{};
    int m_nLatestKind = 0;
    bool m_bLatestReduced = false;  // the picture is smaller than the raw frame
    bool m_bLatestWhole = false;    // the raw frame is a whole JPEG
    bool m_bHasLatest = false;
    // The frame message goes out when a frame is queued, before the render
    // thread keeps it: a capture right after the first message waits for it.
    std::condition_variable m_latestKept;
    std::chrono::steady_clock::time_point m_latestAt{};  // when the latest frame was kept
    bool WaitForLatest(int ms);
    // VX_OK when the latest frame (if any) is recent enough to be a new
    // capture, waiting up to ms for one; VX_ERR_NO_PICTURE when it is not.
    int WaitForFreshLatest(int ms);

    // Live detection results.
    std::mutex m_outlineLock;
    float m_detectedOutline[8] = {};
    std::mutex m_multiObjectLock;
    std::vector<ostrix::Quad> m_objects;

    // Frames waiting for the outline and barcode threads (one each, own locks).
    std::mutex m_pendingLock;
    CamPicture m_pendingOutline{};
    bool m_bHasPendingOutline = false;
    std::mutex m_barcodeLock;
    CamPicture m_barcodeFrame{};
    bool m_bHasBarcodeFrame = false;
    bool m_bOutlineToggle = false;  // frame thread only
    bool DetectNow();
    void DetectOutline(const CamPicture& picture);

    std::atomic<std::int32_t> m_nFrameCounter{0};
    // Kind of the frame the frame thread is handing on (frame thread only).
    int m_nPendingKind = 0;
    bool m_bPendingReduced = false;
    bool m_bPendingWhole = false;
};
