// The camera object's device and frame pipeline, and its view operations.
#include "camera_control/DLL_Ostrix.h"

#include "platform/base/PictureDensity.h"
#include "platform/camera_sdk/LibVDV.h"
#include "platform/camera_sdk/LibVIM.h"
#include "platform/camera_sdk/LibVRE.h"
#include "platform/camera_sdk/LibVUT.h"
#include "platform/win/WinMessages.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// ---- Open and close -------------------------------------------------------

namespace {

// Whether the camera a name selects offers a mode of that size (a camera
// outside the maker's line opens at its own sizes).
bool CameraOffersSize(const std::string& name, int width, int height) {
    std::vector<VDV_MODE> modes(256);
    int count = 0;
    // A camera whose modes cannot be listed counts as not offering the size, so the open is
    // refused.
    if (VDV_EnumModes(name.c_str(), modes.data(), static_cast<int>(modes.size()), &count) != VDV_OK) return false;
    // The reported count is limited to the buffer's 256 entries, so the search below cannot run
    // past its end.
    count = std::min(count, static_cast<int>(modes.size()));
    // Modes with a negative kind are skipped even when their size matches.
    return std::any_of(modes.begin(), modes.begin() + count,
                       [&](const VDV_MODE& m) { return m.kind >= 0 && m.width == width && m.height == height; });
}

// The scan key's trouble in plain words, for the log.
std::string ScanKeyProblem(int error) {
    if (error == VDV_ERR_ACCESS)
        return "the camera's scan key cannot be used: this user may not open the key's input device (it belongs to "
               "root and the input group). The set-up's udev rule (scripts/udev) gives it to the local session; "
               "capture by button and by page turn work without it";
    if (error == VDV_ERR_UNSUPPORTED) return "the camera has no scan key (no input device beside its video node)";
    return std::string("the camera's scan key cannot be used: ") + VDV_GetErrorStr(error);
}

}  // namespace

// Opens in a fixed order: device, renderer, preview, scan key. A failure in the first three undoes
// the steps before it and returns an error, while a scan key failure is only logged and the open
// still succeeds. The last two parameters are ignored.
int CDLL_Ostrix::YELK_OpenDevice(int index, int width, int height, int, int) {
    if (!m_bInitialized) return VX_ERR_NOT_INITIALIZED;
    if (index < 0 || index > 1) return VX_ERR_INVALID_INDEX;
    // Refusals leave the running view alone: the view is reset only for an open that can go ahead.
    if (m_bOpen) return VX_ERR_ALREADY_OPEN;
    if (!ostrix::IsCaptureSize(width, height) && !CameraOffersSize(m_strVideoDevice, width, height))
        return VX_ERR_INVALID_CAPTURE_SIZE;
    ResetOpenState(width, height);

    const int e = VDV_OpenDeviceEx(m_hDevice, m_hWnd.load(), m_msgDeviceStatus.load(), m_strVideoDevice.c_str(),
                                   &m_videoFormat, &CDLL_Ostrix::VideoCallback, 0, this);
    if (e) {
        Log("YELK_OpenDevice, VDV_OpenDeviceEx() error: %s", VDV_GetErrorStr(e));
        return ostrix::DeviceOpenError(e);
    }
    // Command 1 starts the renderer with the font file, command 2 without one. The call returns
    // once the frame thread has done it, so the renderer is up before the preview starts.
    const int r = QueueRenderCommand(m_strFontPath.empty() ? 2 : 1);
    if (r) {
        VDV_CloseDevice(m_hDevice);
        Log("YELK_OpenDevice, VGR_Startup() error: %s", VGR_GetErrorStr(r));
        return VX_ERR_FAILED;
    }
    // Open before the first frame can arrive: the frame thread drops frames of a closed device.
    m_view.Recompute();
    m_bOpen = true;
    if (const int s = VDV_StartPreview(m_hDevice)) {
        // Cleared before the clean-up, so a frame that already reached the queue is dropped and
        // not drawn on a renderer that is being taken down.
        m_bOpen = false;
        Log("YELK_OpenDevice, VDV_StartPreview() error: %s", VDV_GetErrorStr(s));
        QueueRenderCommand(3);
        VDV_CloseDevice(m_hDevice);
        return ostrix::DeviceOpenError(s);
    }
    char firmware[64] = {0};
    // Only the first three characters count. A failed query leaves the flag false, and DetectNow
    // then lets each frame through without asking for the focus state.
    m_bSpecialFirmware = GetFirmwareVersion(firmware, sizeof firmware) == 0 && std::strncmp(firmware, "FXQ", 3) == 0;
    // The mode depends on the firmware and the capture width: a width of 4160 gives 13 with the
    // special firmware but 2 without it, and 2592 gives 14 or 1.
    const int mode = m_bSpecialFirmware ? (width == 4160 ? 13 : 14) : (width == 2592 ? 1 : 2);
    const int k = VDV_StartDetectHardwareScan(m_hDevice, mode, &CDLL_Ostrix::ScanKeyCallback, this);
    // Logged only when the error differs from that of the previous open, so reopening the same
    // camera does not repeat the long text. A success stores 0, after which the same error is
    // logged again.
    if (k && k != m_nScanKeyError)
        Log("[%s--%d]VDV_StartDetectHardwareScan failed, error[%d]: %s", "DLL_Ostrix", 448, k,
            ScanKeyProblem(k).c_str());
    m_nScanKeyError = k;
    return VX_OK;
}

// Called only once the checks of an open have passed. The renderer start and PreviewSize later
// read the capture size set here.
void CDLL_Ostrix::ResetOpenState(int width, int height) {
    m_view.ClearRectsDragCorners();
    m_bRecording = false;
    m_nFrameCounter = 0;
    m_view.ResetForOpen();
    m_nCaptureWidth = width;
    m_nCaptureHeight = height;
    m_videoFormat = VDV_VIDEO_FORMAT{0, width, height, 0};
}

// A running recording must be stopped first, otherwise the close is refused as busy. The returned
// value is the result of the renderer's clean-up.
int CDLL_Ostrix::YELK_CloseDevice(int) {
    if (!m_bInitialized) return VX_ERR_NOT_INITIALIZED;
    if (m_bRecording) return VX_ERR_BUSY;
    if (!m_bOpen) return VX_ERR_NOT_OPEN;
    // Comes before the teardown so that the frame thread drops whatever is still queued.
    m_bOpen = false;
    m_bRecording = false;
    VDV_StopPreview(m_hDevice);
    VDV_StopDetectHardwareScan(m_hDevice);
    VDV_CloseDevice(m_hDevice);
    // This waits for the frame thread to run the command, so that thread has finished with any
    // frame it was showing before ReleaseLatest frees the pixels.
    const int r = QueueRenderCommand(3);
    ReleaseLatest();
    m_view.ClearCropCorners();
    return r;
}

// Has the frame thread start up or clean up the renderer and waits for the result. It needs that
// thread to be running and must not be called from it, since the thread would then wait for itself
// without end.
int CDLL_Ostrix::QueueRenderCommand(int command) {
    auto* entry = new (std::nothrow) QueueEntry;
    if (!entry) return VX_ERR_OUT_OF_MEMORY;
    entry->command = command;
    // A manual-reset event that starts unset: if the frame thread answers before the wait below
    // begins, the signal is still there.
    entry->event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    {
        std::lock_guard g(m_queueLock);
        m_queue.push_back(entry);
    }
    m_queueWake.notify_all();
    WaitForSingleObject(entry->event, INFINITE);
    CloseHandle(entry->event);
    const int result = entry->result;
    // The waiting side deletes the entry. The frame thread must not touch it once the event is
    // set, because it may be gone by then.
    delete entry;
    return result;
}

// Runs on the frame thread with the queue lock held. The started flag is set whatever the start-up
// returned, so the thread's exit also cleans up after a start that failed.
void CDLL_Ostrix::RunRenderCommand(QueueEntry* entry, bool* started) {
    Log("[ProcessVideoCommand--%d]ipp->dwCmd = %d", __LINE__, entry->command);
    switch (entry->command) {
        case 1:
            entry->result =
                m_render->StartupEx(m_strFontPath.c_str(), 3, m_nCaptureWidth, m_nCaptureHeight, m_hWnd.load());
            Log("[ProcessVideoCommand-m_Render.StartupEx--%d]ipp->nRe = %d", __LINE__, entry->result);
            *started = true;
            break;
        case 2:
            entry->result = m_render->Startup(3, m_nCaptureWidth, m_nCaptureHeight, m_hWnd.load());
            Log("[ProcessVideoCommand-m_Render.Startup--%d]ipp->nRe = %d", __LINE__, entry->result);
            *started = true;
            break;
        case 3:
            entry->result = m_render->Cleanup();
            break;
        default:
            // An unknown command still gets a result, so the waiting caller does not read an unset
            // one.
            entry->result = VX_ERR_FAILED;
            break;
    }
}

// ---- Frames -----------------------------------------------------------------

void CDLL_Ostrix::ReleaseFrame(CamFrameData* frame, CamPicture* picture) {
    // Frees the inner buffer before the block that points to it. Use this only for a pair that
    // KeepLatest has not taken over, since after that the inner buffers belong to the latest
    // picture.
    if (frame) {
        VUT_Free(frame->data);
        VUT_Free(frame);
    }
    if (picture) {
        VUT_Free(picture->pixels);
        VUT_Free(picture);
    }
}

// Pointers and flags are reset under the same lock the readers take, so none of them can find a
// freed buffer. With the has-latest flag false, the copy functions refuse.
void CDLL_Ostrix::ReleaseLatest() {
    std::lock_guard g(m_frameLock);
    VUT_Free(m_pLatestRaw);
    VUT_Free(m_latestPicture.pixels);
    m_pLatestRaw = nullptr;
    m_nLatestRawLength = 0;
    m_latestPicture = CamPicture{};
    m_bLatestWhole = false;
    m_bHasLatest = false;
}

// Receives a frame from the camera library, turns it into a picture, and queues the pair for
// VideoProcess. The raw bytes are kept beside the picture because the picture may be decoded at a
// smaller size, and a grab at full size needs the original.
void CDLL_Ostrix::VideoCallback(int kind, int width, int height, int value1, int value2, const void* data, int length,
                                void* context) {
    auto* self = static_cast<CDLL_Ostrix*>(context);
    if (!self || !data || length <= 0 || self->m_bFrozen) return;
    // The value before the increment is used, so the first frame after an open has number 0.
    // Frames that arrive while the preview is frozen have already returned and are not counted.
    const std::int32_t counter = self->m_nFrameCounter.fetch_add(1);
    // Frames are thinned out by frame rate here, before any memory is allocated or a picture
    // decoded.
    if (!ostrix::KeepFrame(self->m_videoFormat.frameRate, counter)) return;
    auto* frame = static_cast<CamFrameData*>(VUT_Alloc(sizeof(CamFrameData)));
    auto* picture = static_cast<CamPicture*>(VUT_Alloc(sizeof(CamPicture)));
    auto* copy = static_cast<unsigned char*>(VUT_Alloc(static_cast<std::size_t>(length)));
    if (!frame || !picture || !copy) {
        self->Log("video_callback, VUT_Alloc() error: Out Of Memory");
        VUT_Free(frame);
        VUT_Free(picture);
        VUT_Free(copy);
        return;
    }
    std::memset(frame, 0, sizeof *frame);
    std::memset(picture, 0, sizeof *picture);
    int whole = 0;
    try {
        int w = width, h = height;
        unsigned char* pixels = nullptr;
        if (kind == VDV_FRAME_JPEG) {
            int minW = 0, minH = 0;
            // The JPEG is decoded only as large as the view needs, which saves time on each frame.
            // The decoder reports the real size in w and h.
            self->PreviewSize(&minW, &minH);
            if (const int e =
                    VIM_JPEG_To_DIB_Scaled(self->m_hImage, data, length, minW, minH, &w, &h, &pixels, &whole)) {
                self->Log("video_callback, VIM_JPEG_To_DIB() error: %s", VIM_GetErrorStr(e));
                pixels = nullptr;
            }
        } else if (length < width * height * 2) {
            // YUY2 takes two bytes per pixel, so a 640 by 480 frame needs 614400 bytes. A shorter
            // buffer is refused before the converter could read past its end.
            self->Log("video_callback, VIM_YUY2_To_DIB() error: %s", VIM_GetErrorStr(VIM_ERR_PARAM));
        } else if (const int e = VIM_YUY2_To_DIB(self->m_hImage, width, height, data, 0, &pixels)) {
            self->Log("video_callback, VIM_YUY2_To_DIB() error: %s", VIM_GetErrorStr(e));
            pixels = nullptr;
        }
        // The shared exit for each kind of failed conversion. The copy is freed separately because
        // the frame does not point to it yet.
        if (!pixels) {
            VUT_Free(copy);
            ReleaseFrame(frame, picture);
            return;
        }
        std::memcpy(copy, data, static_cast<std::size_t>(length));
        frame->data = copy;
        frame->length = length;
        picture->value1 = value1;
        picture->value2 = value2;
        picture->width = w;
        picture->height = h;
        picture->size = VIM_Stride(w) * h;
        picture->pixels = pixels;
    } catch (...) {
        self->Log("video_callback, Unknow Exception Raised");
        VUT_Free(copy);
        ReleaseFrame(frame, picture);
        return;
    }
    auto* entry = new (std::nothrow) QueueEntry;
    if (!entry) {
        self->Log("video_callback, VUT_Alloc() error: Out Of Memory");
        ReleaseFrame(frame, picture);
        return;
    }
    entry->frame = frame;
    entry->picture = picture;
    entry->kind = kind;
    // Marks a picture smaller than the camera's frame: a 4160 wide JPEG decoded at 2080 is
    // reduced. CopyLatestPicture then decodes the raw bytes again.
    entry->reduced = picture->width != width || picture->height != height;
    // The whole flag comes from the JPEG decoder, so it stays false for YUY2. CopyLatestJpeg gives
    // out raw bytes only when it is set.
    entry->whole = kind == VDV_FRAME_JPEG && whole != 0;
    {
        std::lock_guard g(self->m_queueLock);
        self->m_queue.push_back(entry);
    }
    self->m_queueWake.notify_all();
    self->Post(self->m_msgVideo.load(), reinterpret_cast<WPARAM>(frame), reinterpret_cast<LPARAM>(picture));
}

void CDLL_Ostrix::AudioCallback(int, int, int, int value1, int value2, const void* data, int length, void* context) {
    auto* self = static_cast<CDLL_Ostrix*>(context);
    if (!self || !data || length <= 0) return;
    auto* audio = static_cast<CamAudioData*>(VUT_Alloc(sizeof(CamAudioData)));
    auto* samples = static_cast<unsigned char*>(VUT_Alloc(static_cast<std::size_t>(length)));
    if (!audio || !samples) {
        self->Log("audio_callback, VUT_Alloc() error: Out Of Memory");
        VUT_Free(audio);
        VUT_Free(samples);
        return;
    }
    // The samples are copied because the message is handled after this callback has returned.
    std::memcpy(samples, data, static_cast<std::size_t>(length));
    *audio = CamAudioData{value1, value2, length, samples};
    // A posted message hands both blocks to the window. If it cannot be posted nobody else will
    // see them, so they are freed here.
    if (!PostMessage(self->m_hWnd.load(), self->m_msgAudio.load(), reinterpret_cast<WPARAM>(audio), 0)) {
        VUT_Free(samples);
        VUT_Free(audio);
    }
}

void CDLL_Ostrix::ScanKeyCallback(void* context) {
    auto* self = static_cast<CDLL_Ostrix*>(context);
    // The key posts the same message as a detected page turn, so the host handles both as one kind
    // of capture request.
    if (self) self->Post(self->m_msgCaptureTrigger.load(), 0, 0);
}

// The frame thread. The queue holds three kinds of entry: a null pointer asks the thread to stop,
// an entry with a command drives the renderer, and the rest are frames. Each round takes the whole
// queue, runs its commands, records the older frames and shows the newest.
DWORD CDLL_Ostrix::VideoProcess() {
    const int created = m_render->Create_Auto();
    if (created != 0)
        Log("Video_Process-->InitVGR Failed, error: %s", VGR_GetErrorStr(created));
    else
        Log("Video_Process-->InitVGR OK");
    bool started = false;
    std::vector<QueueEntry*> older;
    for (;;) {
        QueueEntry* newest = nullptr;
        {
            std::unique_lock lock(m_queueLock);
            if (m_queue.empty()) {
                // The wait ends after 1 ms even without a wake-up, and the queue is then looked at
                // again from the top.
                m_queueWake.wait_for(lock, std::chrono::milliseconds(1));
                continue;
            }
            bool stop = false;
            // The whole queue is searched before anything in it is run, so a stop also overrides
            // commands and frames queued ahead of it.
            for (QueueEntry* e : m_queue)
                if (!e) stop = true;
            if (stop) {
                for (QueueEntry* e : m_queue) {
                    if (!e) continue;
                    if (e->command) {  // a waiting host thread gets its answer
                        e->result = VX_ERR_FAILED;
                        // The entry is not deleted here: QueueRenderCommand reads the result and
                        // deletes it after this signal.
                        SetEvent(e->event);
                    } else {
                        ReleaseFrame(e->frame, e->picture);
                        delete e;
                    }
                }
                m_queue.clear();
                // The queue is empty and the waiting callers are answered, so the renderer is
                // taken down without holding up anyone who needs the lock.
                lock.unlock();
                if (started) m_render->Cleanup();
                m_render->Delete();
                return 0;
            }
            std::deque<QueueEntry*> frames;
            for (QueueEntry* e : m_queue) {
                if (e->command) {
                    // Commands run during this pass and frames are only collected, so a start-up
                    // is complete before a frame from the same batch is drawn, even one queued
                    // before it.
                    RunRenderCommand(e, &started);
                    // An entry with an event belongs to the thread waiting on it, and one without
                    // has no other owner.
                    if (e->event)
                        SetEvent(e->event);
                    else
                        delete e;
                } else {
                    frames.push_back(e);
                }
            }
            m_queue.clear();
            // only the newest frame is shown
            while (frames.size() > 1) {
                // With frames 5, 6 and 7 waiting, 5 and 6 move to the older list in that order and
                // 7 remains to be shown.
                older.push_back(frames.front());
                frames.pop_front();
            }
            if (!frames.empty()) newest = frames.front();
        }
        // A recording takes every frame, the ones passed over too, in order.
        for (QueueEntry* e : older) {
            // The recorded picture gets the same enlargement as the shown one. A frame whose
            // enlargement fails is left out of the video.
            if (m_bOpen && m_bRecording && BlowUpCentre(e->picture)) {
                std::lock_guard stream(m_streamLock);
                RecordFrame(e->picture);
            }
            ReleaseFrame(e->frame, e->picture);
            delete e;
        }
        older.clear();
        // A batch of commands alone brings no frame.
        if (!newest) continue;
        CamFrameData* frame = newest->frame;
        CamPicture* picture = newest->picture;
        // OnVideoStream takes only the frame and the picture, so the rest of the entry reaches it
        // through these members. They must be set before the call.
        m_nPendingKind = newest->kind;
        m_bPendingReduced = newest->reduced;
        m_bPendingWhole = newest->whole;
        delete newest;
        if (!m_bOpen) {
            ReleaseFrame(frame, picture);
            continue;
        }
        // A frame that could not be enlarged is dropped whole, so it does not become the latest
        // picture either.
        if (!BlowUpCentre(picture)) {
            ReleaseFrame(frame, picture);
            continue;
        }
        OnVideoStream(frame, picture);
        m_bPendingReduced = m_bPendingWhole = false;  // a direct call hands on a picture as it is
    }
}

// The preview scale: the centre of the picture blown up to its whole size.
// False (logged) when that failed.
bool CDLL_Ostrix::BlowUpCentre(CamPicture* picture) {
    const float d = m_fPreviewDivisor.load();
    // At a divisor of 2 the left and right edges meet in the middle and nothing would be left to
    // cut, so the scale works only above 2.
    if (!m_nPreviewScale || d <= 2) return true;
    const int w = picture->width, h = picture->height;
    // For 1600 by 1200 and a divisor of 4 the edges are 400, 300, 1200 and 900, so the middle 800
    // by 600 is enlarged to 1600 by 1200.
    const int left = static_cast<int>(w / d), top = static_cast<int>(h / d);
    const int right = static_cast<int>(w - w / d), bottom = static_cast<int>(h - h / d);
    unsigned char* clip = nullptr;
    unsigned char* scaled = nullptr;
    int e = VIM_DIB_CLIP(m_hImage, 24, w, h, picture->pixels, left, top, right - left, bottom - top, &clip);
    if (e) {
        Log("Video_Process-->VIM_DIB_CLIP() error: %s", VIM_GetErrorStr(e));
        return false;
    }
    VUT_Free(picture->pixels);
    // Set to null because the old pixels are gone: if the scaling fails, the caller still passes
    // this picture to ReleaseFrame, which would otherwise free them twice.
    picture->pixels = nullptr;
    e = VIM_RGB_AA_SCALE(m_hImage, right - left, bottom - top, clip, w, h, &scaled);
    VUT_Free(clip);
    if (e) {
        Log("Video_Process-->VIM_RGB_AA_SCALE() error: %s", VIM_GetErrorStr(e));
        return false;
    }
    // The scaled picture has the old width and height, so the size fields stay valid.
    picture->pixels = scaled;
    return true;
}

// Both callers hold the stream lock. The angle and zoom come from the view's current state, so
// turning or zooming during a recording shows in the video. An encoder error is logged and the
// next frame is tried as usual.
void CDLL_Ostrix::RecordFrame(const CamPicture* picture) {
    m_view.ClearCorners();
    const ostrix::ViewSnapshot v = m_view.Snapshot();
    if (int e = VRE_X264Encode(m_hRecorder, m_hTextList2, v.angle, v.zoom, 3, picture->value1, picture->value2,
                               picture->width, picture->height, picture->pixels))
        Log("VRE_X264Encode() error: %s", VRE_GetErrorStr(e));
}

// Takes over both blocks when neither is null. The order matters: the picture is first stored as
// the latest, then recorded, fed to the detectors and drawn, all from the same pixels.
void CDLL_Ostrix::OnVideoStream(CamFrameData* frame, CamPicture* picture) {
    if (!frame) {
        Log("OnVideoStream Failed, jpgPkt Is NULL");
        return;
    }
    if (!picture) {
        Log("OnVideoStream Failed, rgbPkt Is NULL");
        return;
    }
    if (!m_bOpen) {
        Log("OnVideoStream Failed, m_vxdp Has Been Closed");
        ReleaseFrame(frame, picture);
        return;
    }
    // The latest picture owns these pixels: a second caller's KeepLatest would
    // free them while this one still reads them.
    std::lock_guard stream(m_streamLock);
    // From here the raw data and the pixels belong to the latest picture, and this function only
    // reads them under the stream lock.
    KeepLatest(frame, picture, m_nPendingKind, m_bPendingReduced, m_bPendingWhole);
    // Read once, so a recording that starts or stops meanwhile cannot change the choice halfway
    // through a frame.
    const bool recording = m_bRecording;
    if (recording) RecordFrame(picture);
    FeedDetections(picture, m_nFrameCounter.load());
    if (m_nProcessType == 1 && !recording) {
        float outline[8];
        {
            std::lock_guard g(m_outlineLock);
            // Copied out under the lock, so the outline thread is not held up while the view takes
            // the corners.
            std::memcpy(outline, m_detectedOutline, sizeof outline);
        }
        m_view.SetOverlayCorners(outline);
    }
    RenderFrame(picture);
    // Only the two outer blocks are freed. ReleaseFrame would also free the buffers that
    // KeepLatest has taken over.
    VUT_Free(frame);
    VUT_Free(picture);
}

// Frees the previous buffers and takes over the new ones without copying them. The caller must not
// free the frame's data or the picture's pixels afterwards.
void CDLL_Ostrix::KeepLatest(CamFrameData* frame, CamPicture* picture, int kind, bool reduced, bool whole) {
    std::lock_guard g(m_frameLock);
    // WaitForFreshLatest measures the age of the picture from this moment.
    m_latestAt = std::chrono::steady_clock::now();
    VUT_Free(m_pLatestRaw);
    VUT_Free(m_latestPicture.pixels);
    m_pLatestRaw = frame->data;
    m_nLatestRawLength = frame->length;
    m_latestPicture = *picture;
    m_nLatestKind = kind;
    m_bLatestReduced = reduced;
    m_bLatestWhole = whole;
    m_bHasLatest = true;
    m_latestKept.notify_all();
}

bool CDLL_Ostrix::WaitForLatest(int ms) {
    std::unique_lock g(m_frameLock);
    // A closed device also satisfies the condition, so the flag is tested again: true is returned
    // only when a picture is really held.
    return m_latestKept.wait_for(g, std::chrono::milliseconds(ms), [this] { return m_bHasLatest || !m_bOpen; }) &&
           m_bHasLatest;
}

// Waits until the latest picture is recent enough to grab. It gives up after the caller's time, or
// after the shorter stall limit once the device itself reports that no picture is coming.
int CDLL_Ostrix::WaitForFreshLatest(int ms) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto end = start + std::chrono::milliseconds(ms);
    // A stalled camera sends nothing more: only a frame on its way through the pipeline is waited for.
    const auto stalledEnd = start + std::chrono::milliseconds(VDV_FRAME_STALE_MS);
    std::unique_lock g(m_frameLock);
    for (;;) {
        if (!m_bHasLatest || !m_bOpen) return VX_OK;  // no frame at all: the grab says so itself
        // The age is measured again on each round, since a new frame may have come during the
        // wait.
        const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - m_latestAt).count();
        // The limit of 1 << 30 ms, about 12 days, keeps the age within the range of an int.
        const int e = VDV_CheckFrameAge(m_hDevice, static_cast<int>(std::min<long long>(age, 1 << 30)));
        // Only the no-picture answer means too old. Other results end the wait with VX_OK and
        // leave it to the grab to report trouble.
        if (e != VDV_ERR_NO_PICTURE) return VX_OK;
        const auto now = clock::now();
        if (now >= end || (VDV_GetDeviceStatus(m_hDevice) == VDV_STATUS_NO_PICTURE && now >= stalledEnd)) {
            Log("YELK_GrabImage, no recent picture from the camera: the latest is %lld ms old",
                static_cast<long long>(age));
            return VX_ERR_NO_PICTURE;
        }
        // The wait releases the frame lock, without which KeepLatest could not store a new
        // picture. The 50 ms limit lets the device status be checked again even when no frame
        // arrives.
        m_latestKept.wait_for(g, std::chrono::milliseconds(50));
    }
}

// Gives out the camera's own JPEG bytes without decoding them. It refuses with VX_ERR_FAILED when
// the latest frame is not a JPEG, is not whole or has an unreadable header.
int CDLL_Ostrix::CopyLatestJpeg(std::vector<unsigned char>* jpeg, CamPicture* record) {
    if (!jpeg || !record) return VX_ERR_INVALID_ARGUMENT;
    std::lock_guard g(m_frameLock);
    if (!m_bHasLatest) return VX_ERR_INVALID_ARGUMENT;
    yp::base::JpegHeader header;
    if (m_nLatestKind != VDV_FRAME_JPEG || !m_bLatestWhole ||
        !yp::base::ParseJpegHeader(m_pLatestRaw, static_cast<std::size_t>(m_nLatestRawLength), &header))
        return VX_ERR_FAILED;
    try {
        // The copy can throw when memory is short, and the exception is turned into a return code
        // here.
        jpeg->assign(m_pLatestRaw, m_pLatestRaw + m_nLatestRawLength);
    } catch (const std::bad_alloc&) {
        return VX_ERR_OUT_OF_MEMORY;
    }
    *record = m_latestPicture;
    // The record describes the picture but must not share its pixels, which the next frame frees.
    record->pixels = nullptr;
    // The size comes from the JPEG header because the stored picture may have been decoded
    // smaller.
    record->width = header.width;
    record->height = header.height;
    record->size = VIM_Stride(header.width) * header.height;
    return VX_OK;
}

// Hands out a copy that the caller must free. The frame lock is held throughout, the decoding
// included, because the next KeepLatest frees both source buffers.
int CDLL_Ostrix::CopyLatestPicture(CamPicture* out) {
    if (!out) return VX_ERR_INVALID_ARGUMENT;
    std::lock_guard g(m_frameLock);
    if (!m_bHasLatest) return VX_ERR_INVALID_ARGUMENT;
    *out = m_latestPicture;
    // Cleared at once, so a failure below does not leave the caller with a pointer to pixels it
    // does not own.
    out->pixels = nullptr;
    // The preview was decoded too small for a grab, so the raw JPEG is decoded again at its full
    // size and the size fields are replaced to match.
    if (m_bLatestReduced && m_nLatestKind == VDV_FRAME_JPEG) {
        int w = 0, h = 0;
        if (const int e = VIM_JPEG_To_DIB(m_hImage, m_pLatestRaw, m_nLatestRawLength, 3, &w, &h, &out->pixels)) {
            Log("CopyLatestPicture, VIM_JPEG_To_DIB() error: %s", VIM_GetErrorStr(e));
            return VX_ERR_FAILED;
        }
        out->width = w;
        out->height = h;
        out->size = VIM_Stride(w) * h;
        return VX_OK;
    }
    out->pixels = static_cast<unsigned char*>(VUT_Alloc(static_cast<std::size_t>(m_latestPicture.size)));
    if (!out->pixels) return VX_ERR_OUT_OF_MEMORY;
    std::memcpy(out->pixels, m_latestPicture.pixels, static_cast<std::size_t>(m_latestPicture.size));
    return VX_OK;
}

void CDLL_Ostrix::PreviewSize(int* width, int* height) {
    if (m_bRecording) {  // the recorder draws every frame at the video's size
        *width = m_nCaptureWidth;
        *height = m_nCaptureHeight;
        return;
    }
    // Example: a client area of 800 by 600 at zoom 150 needs 1200 by 900. A zoom below 100 counts
    // as 100, so the picture is at least as large as the window.
    int w = 0, h = 0;
    ClientSize(&w, &h);
    double need = std::max(100, m_view.Zoom()) / 100.0;
    const float d = m_fPreviewDivisor.load();
    // With a divisor of 4 the cut-out is half the picture, so the need doubles. The test for more
    // than 2 also keeps the divisor of this line above zero.
    if (m_nPreviewScale && d > 2) need /= 1.0 - 2.0 / d;  // the centre is blown up to the full size
    *width = static_cast<int>(std::ceil(w * need));
    *height = static_cast<int>(std::ceil(h * need));
}

void CDLL_Ostrix::RenderFrame(CamPicture* picture) {
    std::vector<ostrix::Quad> objects;
    {
        std::lock_guard g(m_multiObjectLock);
        // A copy, so the outline thread can replace the list while this one is being drawn.
        objects = m_objects;
    }
    // One snapshot supplies pan, angle, zoom and overlay, so they belong to the same moment even
    // if the mouse moves meanwhile.
    const ostrix::ViewSnapshot v = m_view.Snapshot();
    const ostrix::OverlayChoice c =
        ostrix::ChooseOverlay(m_bRecording, m_nProcessType, m_nMultiObject != 0, objects, v.overlay, m_nDetectMode);
    m_render->Render(c.texts ? m_hTextList1 : nullptr, c.texts ? m_hTextList2 : nullptr, v.panX, v.panY,
                     static_cast<int>(c.items.size()), c.items.empty() ? nullptr : c.items.data(), c.mode, v.angle,
                     v.zoom, picture);
}

bool CDLL_Ostrix::HasPendingFrames() {
    // Any entry counts as pending, a renderer command or a stop mark included.
    std::lock_guard g(m_queueLock);
    return !m_queue.empty();
}

int CDLL_Ostrix::SetPreviewFrozen(bool frozen) {
    // VideoCallback tests this flag and drops new frames, so the latest picture stays as it is.
    // Frames already queued are still shown.
    m_bFrozen = frozen;
    return 0;
}

// ---- Device queries and settings ---------------------------------------

int CDLL_Ostrix::GetDeviceStatus() { return VDV_GetDeviceStatus(m_hDevice); }

int CDLL_Ostrix::GetGainValue() {
    // The query uses mode 2 at a capture width of 3264 and mode 1 at any other.
    const int mode = m_nCaptureWidth == 3264 ? 2 : 1;
    int gain = 0;
    if (const int e = VDV_GetGainValue(m_hDevice, mode, &gain))
        Log("VDV_GetGainValue err = %d", e);
    else
        m_nGain = gain;
    // After a failed read this is the last gain read successfully, so callers cannot tell the
    // failure from the value.
    return m_nGain;
}

int CDLL_Ostrix::SetAutoFocus() {
    // The result of this step is ignored; the caller gets only that of the autofocus call.
    if (m_hDevice) VDV_SetManualFocus(m_hDevice, 0);
    return VDV_SetAutoFocus(m_hDevice);
}

int CDLL_Ostrix::SetManualProperty(int value) { return VDV_SetControlPropertyManual(m_hDevice, 2, value); }

int CDLL_Ostrix::SetPowerLineFrequency(int hz) {
    const int rc = VDV_SetPowerLineFrequency(m_hDevice, hz);
    Log("[--Line:%d]nHz = %d, nRet = %d", __LINE__, hz, rc);
    return rc;
}

int CDLL_Ostrix::GetFirmwareVersion(char* text, std::size_t capacity) {
    if (!text || capacity == 0) return VX_ERR_INVALID_ARGUMENT;
    // Emptied before the query, so a failure leaves the caller an empty string.
    text[0] = 0;
    // The buffer carries the request out and the answer back, with the text starting at byte 2.
    unsigned char buffer[64] = {0x7A, 0x10};
    if (VDV_RecvInstruct(m_hDevice, 29, buffer, 64) != 0) {
        Log("[--Line%d]Failure: Send CMD To FW For GetFirmwareVersion", __LINE__);
        return VX_ERR_FAILED;
    }
    // The device's text need not be terminated: copy at most 62 bytes and end it.
    std::size_t n = 0;
    // The limit of 62 ends at byte 63, the last of the buffer. The capacity test leaves room for
    // the terminator: a capacity of 10 takes at most 9 characters.
    while (n < 62 && n + 1 < capacity && buffer[2 + n] != 0) {
        text[n] = static_cast<char>(buffer[2 + n]);
        ++n;
    }
    text[n] = 0;
    return VX_OK;
}

int CDLL_Ostrix::GetDeviceFocusState(int* type, int* position, int* state) {
    // As with the firmware query, the answer overwrites the request; bytes 2, 3 and 4 hold the
    // type, position and state.
    unsigned char buffer[6] = {0x7A, 0x21, 0, 0, 0, 0xA7};
    if (VDV_RecvInstruct(m_hDevice, 18, buffer, 6) != 0) {
        Log("[--Line%d]Failure: Send CMD To FW For GetDeviceFocusState", __LINE__);
        return VX_ERR_FAILED;
    }
    // A caller may pass null for a value it does not need. On failure the outputs are left
    // untouched, so callers should set them beforehand, as DetectNow does.
    if (type) *type = buffer[2];
    if (position) *position = buffer[3];
    if (state) *state = buffer[4];
    return VX_OK;
}

// ---- View ------------------------------------------------------------------

int CDLL_Ostrix::YELK_SetAngle(int angle) {
    if (!m_bInitialized) return VX_ERR_NOT_INITIALIZED;
    return m_view.SetAngle(angle);
}

void CDLL_Ostrix::OnMouseWheel(int, short delta, int, int) { m_view.Wheel(delta); }
// The press is the one mouse event that is told whether the device is open; the move and release
// handlers go by the view's own state.
void CDLL_Ostrix::OnLButtonDown(int flags, int x, int y) { m_view.LButtonDown(m_bOpen, m_nProcessType, flags, x, y); }
void CDLL_Ostrix::OnLButtonUp(int, int, int) { m_view.LButtonUp(); }
void CDLL_Ostrix::OnLButtonDblClk(int, int, int) { m_view.LButtonDblClk(m_nProcessType); }
void CDLL_Ostrix::OnMouseMove(int flags, int x, int y) { m_view.MouseMove(flags, x, y); }
void CDLL_Ostrix::OnRButtonUp(int, int, int) { m_view.RButtonUp(); }
