#pragma once
// The camera library's public face: one abstract camera object. A host gets
// it from CDLL_OstrixImp::CreateInstance, sets its window and message
// numbers, calls YELK_Initialize and YELK_OpenDevice, and returns it with
// CDLL_OstrixImp::Realease. The library answers only by posting the
// registered messages to the host window (records in OstrixRecords.h).
//
// Texts are UTF-8. Every operation that returns int returns a VXError
// unless its comment says otherwise; no exception leaves an operation.
#include "camera_control/OstrixRecords.h"
#include "platform/win/WinTypes.h"

#include <cstdint>

#define OSTRIX_API __attribute__((visibility("default")))

class OSTRIX_API CDLL_OstrixImp {
public:
    enum VXError : std::int32_t {
        VX_OK = 0,
        VX_ERR_FAILED = 1,
        VX_ERR_NOT_INITIALIZED = 2,
        VX_ERR_ALREADY_INITIALIZED = 3,
        VX_ERR_INVALID_ARGUMENT = 4,
        VX_ERR_QUALITY_RANGE = 6,
        VX_ERR_OUT_OF_MEMORY = 7,
        VX_ERR_INVALID_INDEX = 8,
        VX_ERR_INVALID_COLOR = 9,
        VX_ERR_INVALID_CAPTURE_SIZE = 10,
        VX_ERR_UNSUPPORTED_FILE_TYPE = 11,
        VX_ERR_UNSUPPORTED_COMPRESSION = 13,
        VX_ERR_THREAD = 14,
        VX_ERR_ALREADY_OPEN = 16,
        VX_ERR_DEVICE_DENIED = 17,
        VX_ERR_DEVICE_NOT_FOUND = 18,
        VX_ERR_NOT_OPEN = 19,
        VX_ERR_LIST_EMPTY = 20,
        VX_ERR_BUSY = 23,
        VX_ERR_UNSUPPORTED_RECORD_FORMAT = 27,
        VX_ERR_INVALID_ANGLE = 28,
        VX_ERR_PROCESS_FAILED = 29,
        VX_ERR_MSYH_FONT_PACKAGE_NOT_EXIST = 30,
        VX_ERR_INVALID_PROCESS_TYPE = 31,
        VX_ERR_RECORDING = 32,
        // A picture of a grab cannot be written: no room left (the disk or
        // the quota is full), or another refusal (folder gone, read-only).
        VX_ERR_DISK_FULL = 33,
        VX_ERR_FILE_WRITE = 34,
        VX_ERR_DEVICE_BUSY = 35,    // the camera is in use by another program
        VX_ERR_USB_BANDWIDTH = 36,  // not enough USB bandwidth to start the camera's stream
        VX_ERR_NO_PICTURE = 37,     // no recent picture from the camera: nothing captured
        // 5, 12, 21, 22, 24 and 26 come only from translated component errors.
    };

    CDLL_OstrixImp();
    CDLL_OstrixImp(const CDLL_OstrixImp&);
    CDLL_OstrixImp& operator=(const CDLL_OstrixImp&);
    virtual ~CDLL_OstrixImp();

    // Null when the object cannot be made.
    static CDLL_OstrixImp* CreateInstance();
    // Destroys the object (closing the device, stopping the threads) when p
    // is not null; p is null afterwards in every case.
    static void Realease(CDLL_OstrixImp*& p);

    // bsrFileName: the library's log file.
    virtual int YELK_Initialize(const char* bsrFileName) = 0;
    virtual void YELK_Deinitialize() = 0;
    // hp and vp are not used.
    virtual int YELK_OpenDevice(int index, int width, int height, int hp, int vp) = 0;
    virtual int YELK_GrabImage(int index, const char* bsrFileName, int dpi, int color, int bcr, int bpd, int quality,
                               int compress, const char* secondFileName, unsigned* outCount) = 0;
    // Returns 0.
    virtual int SetPreviewFrozen(bool frozen) = 0;
    virtual int YELK_GrabBase64(int index, int dpi, int color, int bcr, int bpd, int quality) = 0;
    // index is not validated.
    virtual int YELK_CloseDevice(int index) = 0;
    virtual int YELK_SetAngle(int angle) = 0;
    virtual int YELK_SetProcessType(int type) = 0;
    virtual int YELK_WaterMark_Add(int index, int type, int pos, int size, int angle, int timestamp, int format,
                                   const char* bsrText, int red, int green, int blue, int alpha) = 0;
    virtual int YELK_WaterMark_Clear(int index, int type) = 0;
    virtual int YELK_StartRecord(int index, int width, int height, const char* bsrFileName) = 0;
    virtual void YELK_StopRecord() = 0;
    virtual int YELK_Http_Create(const char* bsrFileName, const char* bsrURL, const char* bsrOption,
                                 const char* bsrName) = 0;
    virtual void YELK_Http_Delete() = 0;
    virtual int YELK_Pdf_Create(const char* bsrFileName, int quality) = 0;
    virtual void YELK_Pdf_Delete() = 0;
    virtual int YELK_List_Add(const char* bsrFileName) = 0;
    virtual int YELK_List_Clear() = 0;
    // Does nothing.
    virtual void Reserved20(int value) = 0;
    // Stores 3 for mode 3 and 4 for any other value; returns mode.
    virtual int SetDetectMode(std::uint8_t mode) = 0;
    virtual void SetFontPath(const char* path) = 0;
    virtual void SetScaleRatio(float ratio) = 0;
    virtual void SetOutputSize(int width, int height) = 0;
    // The rectangle is kept and not used.
    virtual void SetNotifyWindow(HWND window, int left, int top, int right, int bottom) = 0;
    virtual void SetDeviceName(const char* video, const char* audio) = 0;
    virtual void SetDeviceStatusMessage(std::uint16_t message) = 0;
    virtual void SetStreamMessages(std::uint16_t audioMessage, std::uint16_t videoMessage) = 0;
    virtual void SetPdfMessage(std::uint16_t message) = 0;
    virtual void SetHttpMessage(std::uint16_t message) = 0;
    virtual void SetRecordMessage(std::uint16_t message) = 0;
    virtual void SetImageMessage(std::uint16_t message) = 0;
    virtual void SetFileSavedMessage(std::uint16_t message) = 0;
    virtual void SetCaptureTriggerMessage(std::uint32_t message) = 0;
    virtual void SetSpareMessage(std::uint16_t message) = 0;
    // A trailing "/" is added when missing.
    virtual void SetSaveFolder(const char* folder) = 0;
    virtual void SetAreaRecord(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
                               std::int32_t f) = 0;
    virtual void SetWorkFolder(const char* folder) = 0;
    virtual void SetOriginalFolder(const char* folder) = 0;
    virtual void SetCornerWhite(int value) = 0;
    virtual void SetBarcodeNotify(int enable, std::uint32_t message) = 0;
    virtual void SetFingerRemoval(std::uint8_t value) = 0;
    virtual void SetSplitPages(std::uint8_t mode) = 0;
    virtual void SetMultiObjectMode(int enable) = 0;
    virtual void SetPageTurnDetect(int enable) = 0;
    // Returns the gain.
    virtual int GetGainValue() = 0;
    virtual void SetGainValue(int gain) = 0;
    virtual bool HasPendingFrames() = 0;
    virtual void GetAreaRecord(std::int32_t out[6]) = 0;
    // 2 (EC_DEVICE_LOST) after the device went away.
    virtual int GetDeviceStatus() = 0;
    // Releases a buffer a message handed to the host; null is ignored.
    virtual void FreeEventBuffer(void* buffer) = 0;
    // Called by the library's own frame thread, never by the host.
    virtual void OnVideoStream(CamFrameData* frame, CamPicture* picture) = 0;
    // The host hands each WM_CAM_AUDIO_FRAME record back here; it is freed.
    virtual void OnAudioStream(CamAudioData* audio, int reserved) = 0;
    virtual void OnMouseWheel(int keys, short delta, int x, int y) = 0;
    virtual void OnLButtonDown(int flags, int x, int y) = 0;
    virtual void OnLButtonUp(int flags, int x, int y) = 0;
    virtual void OnLButtonDblClk(int flags, int x, int y) = 0;
    virtual void OnMouseMove(int flags, int x, int y) = 0;
    virtual void OnRButtonUp(int flags, int x, int y) = 0;
    virtual void SetRotateByOri(int value) = 0;
    // Returns the device library's result.
    virtual int SetAutoFocus() = 0;
    virtual void SetRepairBlackEdge(int value) = 0;
    virtual void SetPageFilling(int value) = 0;
    // Takes effect at the next YELK_Initialize.
    virtual void SetGdiMode(bool on) = 0;
    virtual void SetPreviewScale(int enable, float divisor) = 0;
    // Return the device library's result.
    virtual int SetManualProperty(int value) = 0;
    virtual int SetPowerLineFrequency(int hz) = 0;
};
