// Live detection on the preview frames: page turns (frame thread), the page
// outline and separate objects (outline thread), barcodes (barcode thread).
#include "camera_control/DLL_Ostrix.h"

#include "core/BarcodeDecode.h"
#include "platform/camera_sdk/LibVIM.h"
#include "platform/camera_sdk/LibVUT.h"
#include "platform/pagora/Pagora.h"
#include "platform/win/WinMessages.h"

#include <algorithm>
#include <cstring>

namespace {

// A copy of a picture and its pixels; false when out of memory.
bool CopyPicture(const CamPicture& from, CamPicture* to) {
    *to = from;
    // The struct copy also brought over the source's pixel pointer, so it is replaced here before
    // anything can free it. On failure it stays null and the caller's slot flag stays false, so
    // the slot counts as empty.
    to->pixels = static_cast<unsigned char*>(VUT_Alloc(static_cast<std::size_t>(from.size)));
    if (!to->pixels) return false;
    std::memcpy(to->pixels, from.pixels, static_cast<std::size_t>(from.size));
    return true;
}

}  // namespace

// Gives the page turn detector its starting picture. It is called with the latest picture when
// detection is switched on, or with the next frame when none was held yet. A failure is only
// logged.
void CDLL_Ostrix::InitPageTurnWatch(const CamPicture& reference) {
    const int ret = PG_PageTurningDetectFromData_Init(reference.pixels, reference.width, reference.height, 2, 0, 0);
    Log("PG_PageTurningDetectFromData_Init nRet = %d ", ret);
}

// Clearing the pending flag first means that switching off also cancels a start still waiting for
// its first frame.
void CDLL_Ostrix::SetPageTurnDetect(int enable) {
    m_nPageTurnDetect = enable;
    m_bPageTurnInitPending = false;
    if (!m_bOpen || !enable) return;
    // The lock keeps KeepLatest from freeing the latest pixels while the detector reads them.
    std::lock_guard g(m_frameLock);
    // Before the first frame there is nothing to watch from: the first frame
    // that comes starts the watch.
    if (!m_bHasLatest) {
        m_bPageTurnInitPending = true;
        return;
    }
    InitPageTurnWatch(m_latestPicture);
}

void CDLL_Ostrix::SetMultiObjectMode(int enable) {
    // Only the change from off to on empties the list, so a repeated enable does not make the
    // drawn objects vanish.
    if (enable && !m_nMultiObject) {
        std::lock_guard g(m_multiObjectLock);
        m_objects.clear();
    }
    m_nMultiObject = enable;
}

void CDLL_Ostrix::SetBarcodeNotify(int enable, std::uint32_t message) {
    m_nBarcodeDetect = enable;
    m_msgBarcode = message;
    // The event acts as a gate: FeedDetections copies frames and BarcodeThread runs only while it
    // is set. A message number of 0 keeps it closed even when enable is set, as there would be
    // nothing to post.
    if (m_hBarcodeEnable) (enable && message) ? SetEvent(m_hBarcodeEnable) : ResetEvent(m_hBarcodeEnable);
}

// With the special firmware a page turn check waits until the camera reports focus state 1, and a
// failed query counts as not ready. Other cameras are checked on each frame.
bool CDLL_Ostrix::DetectNow() {
    if (!m_bSpecialFirmware) return true;
    int type = 0, position = 0, state = 0;
    return GetDeviceFocusState(&type, &position, &state) == 0 && state == 1;
}

// Runs inside OnVideoStream, so barcodes and outlines only get a copy of the frame here and the
// detection itself is left to their threads.
void CDLL_Ostrix::FeedDetections(const CamPicture* picture, std::int32_t) {
    if (!picture || !picture->pixels) return;
    // The exchange reads and clears the flag in one step, so a single frame starts the watch, and
    // that frame is not compared with itself.
    if (m_nPageTurnDetect && m_bPageTurnInitPending.exchange(false))
        InitPageTurnWatch(*picture);
    else if (m_nPageTurnDetect && DetectNow() &&
             PG_PageTurningDetectFromData_Update(picture->pixels, picture->width, picture->height, 0, 0) == 1)
        Post(m_msgCaptureTrigger, 0, 0);

    if (m_hBarcodeEnable && WaitForSingleObject(m_hBarcodeEnable, 0) == WAIT_OBJECT_0) {
        std::lock_guard g(m_barcodeLock);
        // There is one slot. While the barcode thread still works on a frame the flag stays set
        // and newer frames are passed over instead of queued.
        if (!m_bHasBarcodeFrame) m_bHasBarcodeFrame = CopyPicture(*picture, &m_barcodeFrame);
    }

    // The toggle flips on each frame, so at most every second one goes to the outline thread:
    // starting from false, frames 1, 3 and 5 qualify.
    m_bOutlineToggle = !m_bOutlineToggle;
    if (m_bOutlineToggle && !m_bRecording && m_nProcessType == 1) {
        std::lock_guard g(m_pendingLock);
        if (!m_bHasPendingOutline) m_bHasPendingOutline = CopyPicture(*picture, &m_pendingOutline);
    }
}

// Stores corners as fractions of the picture size, so they fit whatever size the preview is
// decoded at. In a picture 1920 wide, x = 960 becomes 0.5.
void CDLL_Ostrix::DetectOutline(const CamPicture& p) {
    const float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    if (m_nMultiObject) {
        MultiObjectRecord record{};
        const int ret = PG_DetectMultiPageFromData(p.pixels, p.width, p.height, &record, 2);
        // Taken only after the detector has returned, so RenderFrame can copy the old list in the
        // meantime.
        std::lock_guard g(m_multiObjectLock);
        if (ret != 0) {
            m_objects.clear();
            return;
        }
        std::vector<ostrix::Quad> objects;
        // The count comes from the detector, so it is limited to 0 to kMultiObjectMax before it is
        // used as an index bound.
        const int count = std::clamp(record.nCount, 0, kMultiObjectMax);
        for (int i = 0; i < count; ++i) {
            ostrix::Quad q{};
            for (int k = 0; k < 4; ++k) {
                q.x[k] = record.objects[i].corners[k].x / w;
                q.y[k] = record.objects[i].corners[k].y / h;
                if (q.x[k] < 0 || q.y[k] < 0) return;  // keep the previous objects
            }
            objects.push_back(q);
        }
        m_objects = std::move(objects);
        return;
    }
    ImageProcessParam param{};
    param.nCornerWhite = m_nCornerWhite;
    param.nParam76 = 2;
    PageCutResult cut{};
    // Starts as zeros, so when no page is found the stored outline is overwritten with zeros and
    // the old one does not linger.
    float outline[8] = {};
    if (PG_DetectSinglePageFromData(p.pixels, p.width, p.height, &cut, &param) == 0)
        for (int k = 0; k < 4; ++k) {
            // x and y alternate: corner 2 goes to elements 4 and 5.
            outline[2 * k] = cut.corners[k].x / w;
            outline[2 * k + 1] = cut.corners[k].y / h;
        }
    std::lock_guard g(m_outlineLock);
    std::memcpy(m_detectedOutline, outline, sizeof outline);
}

DWORD CDLL_Ostrix::OutlineThread() {
    // The 10 ms wait on the stop event also sets the pace at which the slot is polled.
    while (WaitForSingleObject(m_hOutlineStop, 10) != WAIT_OBJECT_0) {
        if (!m_bOpen || m_nProcessType != 1) continue;
        std::lock_guard g(m_pendingLock);
        if (!m_bHasPendingOutline) continue;
        DetectOutline(m_pendingOutline);
        VUT_Free(m_pendingOutline.pixels);
        m_pendingOutline = CamPicture{};
        m_bHasPendingOutline = false;
    }
    std::lock_guard g(m_pendingLock);
    VUT_Free(m_pendingOutline.pixels);
    m_pendingOutline = CamPicture{};
    m_bHasPendingOutline = false;
    return 0;
}

DWORD CDLL_Ostrix::BarcodeThread() {
    for (;;) {
        if (WaitForSingleObject(m_hBarcodeStop, 10) == WAIT_OBJECT_0) break;
        HANDLE events[2] = {m_hBarcodeStop, m_hBarcodeEnable};
        // The stop event comes first because the lowest signalled index is reported, so a stop
        // wins over an open gate.
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) break;
        CamPicture frame{};
        {
            std::lock_guard g(m_barcodeLock);
            if (!m_bHasBarcodeFrame) continue;
            // Only the struct is copied; the pixels still belong to the slot. They stay valid
            // without the lock because the slot flag remains set until the end of this round.
            frame = m_barcodeFrame;
        }
        unsigned char* grey = nullptr;
        const int e = VIM_RGB_To_GRAY(m_hImage, frame.width, frame.height, frame.pixels, &grey);
        if (e == 0 && grey) {
            // The grey rows are padded to 4 bytes; the decoder wants them packed.
            const int stride = (frame.width + 3) & ~3;
            // With a width of 1278 the grey rows start 1280 bytes apart and the packed ones 1278,
            // so each row is copied on its own.
            std::vector<unsigned char> packed(static_cast<std::size_t>(frame.width) * frame.height);
            for (int y = 0; y < frame.height; ++y)
                std::memcpy(&packed[static_cast<std::size_t>(y) * frame.width],
                            grey + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(frame.width));
            VUT_Free(grey);
            const std::vector<DecodedBarcode> found = DecodeGreyBarcodes(packed.data(), frame.width, frame.height);
            if (!found.empty()) {
                // The array goes out with the message, its count in wParam and its address in
                // lParam, so it is not freed here.
                auto* codes = static_cast<CamBarcode*>(VUT_Alloc(sizeof(CamBarcode) * found.size()));
                if (codes) {
                    std::memset(codes, 0, sizeof(CamBarcode) * found.size());
                    for (std::size_t n = 0; n < found.size(); ++n) {
                        // Longer data is cut to the field. The length gives the bytes stored, and
                        // a full field has no terminator, so readers must go by the length.
                        const std::size_t length = std::min(found[n].data.size(), sizeof codes[n].data);
                        codes[n].symbolType = static_cast<std::uint16_t>(found[n].symbolType);
                        std::memcpy(codes[n].data, found[n].data.data(), length);
                        codes[n].length = static_cast<std::int32_t>(length);
                    }
                    Post(m_msgBarcode, static_cast<WPARAM>(found.size()), reinterpret_cast<LPARAM>(codes));
                }
            }
        } else if (e) {
            Log("barcode_thread, VIM_RGB_To_GRAY() error: %s", VIM_GetErrorStr(e));
        }
        // Only now is the slot emptied, which lets FeedDetections put in the next frame.
        std::lock_guard g(m_barcodeLock);
        VUT_Free(m_barcodeFrame.pixels);
        m_barcodeFrame = CamPicture{};
        m_bHasBarcodeFrame = false;
    }
    std::lock_guard g(m_barcodeLock);
    VUT_Free(m_barcodeFrame.pixels);
    m_barcodeFrame = CamPicture{};
    m_bHasBarcodeFrame = false;
    return 0;
}
