// The live picture: camera frames, the view, annotations, recording and
// snapshots.
#include "platform/grabber/YelkCammerGrabberImpLive.h"

#include "platform/grabber/GrabberAv.h"
#include "platform/grabber/YelkCammerGrabberImpPlayer.h"

#include "platform/camera_sdk/LibVIM.h"
#include "platform/camera_sdk/LibVRE.h"
#include "platform/camera_sdk/LibVUT.h"

#include <fontconfig/fontconfig.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include <pthread.h>

namespace vidrel {

// The zoom is limited first because the margin depends on it: at 200 the half-width is 0.25 and
// the centre may lie in 0.25..0.75, at 100 only 0.5 is left. A zoom below 100 would make the lower
// bound exceed the upper one, which std::clamp does not allow.
void View::Clamp() {
    zoom = std::clamp(zoom, 100, 800);
    const float half = 50.0f / static_cast<float>(zoom);
    centreX = std::clamp(centreX, half, 1.0f - half);
    centreY = std::clamp(centreY, half, 1.0f - half);
}

// The part of the picture in view, in relative units: zoom 200 centred at 0.5 gives a box from
// 0.25 to 0.75 both ways.
cv::Rect2f View::Visible() const {
    const float size = 100.0f / static_cast<float>(zoom);
    return {centreX - size / 2, centreY - size / 2, size, size};
}

// out must already have its size and type. The resize then writes into the memory it has, which
// callers rely on when out lies over a buffer of their own.
void ComposeViewInto(const cv::Mat& picture, const View& view, cv::Mat& out) {
    cv::Rect roi;
    if (!picture.empty()) {
        const cv::Rect2f v = view.Visible();
        roi = cv::Rect(cvRound(v.x * picture.cols), cvRound(v.y * picture.rows), cvRound(v.width * picture.cols),
                       cvRound(v.height * picture.rows));
        // Rounding the position and the size separately can reach a pixel past the edge, and a
        // region outside the picture makes OpenCV throw.
        roi &= cv::Rect(0, 0, picture.cols, picture.rows);
    }
    if (roi.width <= 0 || roi.height <= 0) {
        out.setTo(cv::Scalar(0, 0, 0));
        return;
    }
    cv::resize(picture(roi), out, out.size(), 0, 0, cv::INTER_LINEAR);
}

cv::Mat ComposeView(const cv::Mat& picture, const View& view, int width, int height) {
    cv::Mat out(std::max(1, height), std::max(1, width), CV_8UC3);
    ComposeViewInto(picture, view, out);
    return out;
}

// The returned picture only points into storage, which must outlive it and must not be resized
// meanwhile. Storage of the right size is reused with its old pixels, so the caller has to cover
// the whole picture.
cv::Mat PaddedPicture(int width, int height, std::vector<unsigned char>& storage) {
    const std::size_t size = static_cast<std::size_t>(VIM_Stride(width)) * height;
    if (storage.size() != size) storage.assign(size, 0);
    return cv::Mat(height, width, CV_8UC3, storage.data(), static_cast<std::size_t>(VIM_Stride(width)));
}

cv::Rect FitPicture(int width, int height, int pictureW, int pictureH) {
    if (width <= 0 || height <= 0 || pictureW <= 0 || pictureH <= 0)
        return {0, 0, std::max(0, width), std::max(0, height)};
    // Fits the width first, then the height if that came out too tall. A 1920 x 1080 picture in
    // 1000 x 1000 becomes 1000 x 562 at y = 219; in 1600 x 450 it becomes 800 x 450 at x = 400.
    // The products are 64-bit so that large sizes cannot overflow.
    int w = width, h = static_cast<int>(static_cast<std::int64_t>(width) * pictureH / pictureW);
    if (h > height) {
        h = height;
        w = static_cast<int>(static_cast<std::int64_t>(height) * pictureW / pictureH);
    }
    return {(width - w) / 2, (height - h) / 2, std::max(1, w), std::max(1, h)};
}

}  // namespace vidrel

namespace {

using Live = CYelkCammerGrabberImp::Live;
constexpr std::int64_t kFrameRecord = 1;  // the marker of frame records
constexpr std::size_t kMostBacklog = 60;  // frames kept for a recording while the composer is busy

// A font file for a face that has every character of text: the wanted face
// when it has them, else fontconfig's best stand-in that does.
std::string FontFileFor(const std::string& face, const std::string& text) {
    static std::mutex fcLock;
    std::lock_guard g(fcLock);
    if (!FcInit()) return {};
    FcPattern* pattern = FcPatternCreate();
    if (!face.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcCharSet* chars = FcCharSetCreate();
    const auto* p = reinterpret_cast<const FcChar8*>(text.data());
    int left = static_cast<int>(text.size());
    while (left > 0) {
        FcChar32 c = 0;
        const int n = FcUtf8ToUcs4(p, &c, left);
        // Stops at a malformed UTF-8 sequence; the characters read up to there are still asked
        // for.
        if (n <= 0) break;
        FcCharSetAddChar(chars, c);
        p += n;
        left -= n;
    }
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    // Fontconfig wants both substitutions done before a sort: they apply the configured aliases
    // and fill in the defaults the matching compares.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    std::string file;
    // The list comes with the closest match first, so the first font covering every character is
    // the best one. Trimming is off, because it would drop fonts that add no characters beyond
    // those before them.
    if (FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result)) {
        for (int i = 0; i < set->nfont && file.empty(); ++i) {
            FcCharSet* has = nullptr;
            FcChar8* path = nullptr;
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch) continue;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &path) != FcResultMatch) continue;
            // The path belongs to the font set and is copied into the string before the set is
            // destroyed. If no font qualifies the result stays empty, and DrawMark uses its
            // built-in font.
            if (FcCharSetIsSubset(chars, has)) file = reinterpret_cast<const char*>(path);
        }
        FcFontSetDestroy(set);
    }
    FcCharSetDestroy(chars);
    FcPatternDestroy(pattern);
    return file;
}

}  // namespace

CYelkCammerGrabberImp::Live::Live(Shared* s) : shared(s) {
    device = VDV_Create();
    if (device) VDV_Startup(device, nullptr);
    vidrel::QuietAv();  // the recorder's encoders too
    image = VIM_Create();
    if (image) VIM_Startup(image);
    // Started last, because Run uses the device and the image converter as soon as it begins.
    worker = std::thread([this] { Run(); });
}

// The order matters. Close hands a running recording to a finisher; the worker is joined before
// the finishers because it can add one itself when an encoder fails; the image converter goes last
// because the recorders were started with it.
CYelkCammerGrabberImp::Live::~Live() {
    Close();
    {
        std::lock_guard g(lock);
        stop = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
    for (auto& t : finishers)
        if (t.joinable()) t.join();
    if (device) {
        VDV_Cleanup(device);
        VDV_Delete(device);
    }
    for (void* log : deviceLogs) VUT_Log_Delete(log);
    if (image) {
        VIM_Cleanup(image);
        VIM_Delete(image);
    }
}

HRESULT CYelkCammerGrabberImp::Live::Open(const std::string& videoPid, const std::string& audioName) {
    // Opening again first ends the recording and the camera that are running.
    Close();
    if (!device) return E_FAIL;
    VDV_VIDEO_FORMAT format{0, 0, 0, 0};
    {
        std::lock_guard g(lock);
        format.width = captureW;
        format.height = captureH;
    }
    VDV_AUDIO_FORMAT sound{};
    int e = VDV_OpenDevice(device, nullptr, 0, videoPid.c_str(), &format, &Live::VideoCallback, audioName.c_str(),
                           &sound, &Live::AudioCallback, this);
    if (e == VDV_ERR_AUDIO) {
        shared->Log("OpenDevice: the microphone \"" + audioName + "\" cannot be opened");
        return VIDREL_E_POINTER;
    }
    if (e) {
        shared->Log("OpenDevice: camera \"" + videoPid + "\": " + VDV_GetErrorStr(e));
        return e == VDV_ERR_NO_DEVICE ? VIDREL_E_NODEVICE : E_FAIL;
    }
    {
        // Set before the preview starts, since ComposeLocked shows nothing while open is false.
        std::lock_guard g(lock);
        audio = sound.channels > 0 ? sound : VDV_AUDIO_FORMAT{};
        fps = format.frameRate > 0 ? format.frameRate : 15;
        open = true;
        lostPosted = false;
        shortFrameSaid = false;
        frozen = false;
    }
    {
        // Drops a frame or sound left over from the camera that was open before.
        std::lock_guard in(inLock);
        fresh = false;
        soundQueue.clear();
    }
    if ((e = VDV_StartPreview(device))) {
        shared->Log(std::string("OpenDevice: the preview does not start: ") + VDV_GetErrorStr(e));
        VDV_CloseDevice(device);
        std::lock_guard g(lock);
        open = false;
        return E_FAIL;
    }
    // The value may have been set while no camera was open; it was kept then and reaches the
    // device now.
    SetExposure(exposure);
    return S_OK;
}

void CYelkCammerGrabberImp::Live::UseLogFile(const std::string& path) {
    if (!device || path.empty()) return;
    void* log = VUT_Log_Create(path.c_str());
    if (!log) return;
    // Logs are collected and not deleted on a change; the destructor deletes them once the device
    // that was given them is gone.
    deviceLogs.push_back(log);
    VDV_Startup(device, log);
}

void CYelkCammerGrabberImp::Live::Close() {
    StopRecord();
    bool wasOpen;
    {
        std::lock_guard g(lock);
        // The flag is cleared under the lock, but the device is stopped outside it. AudioCallback
        // takes the same lock, so a stop that waits for a running callback would hang if it were
        // held here. A second Close finds wasOpen false and leaves the device alone.
        wasOpen = open;
        open = false;
    }
    if (wasOpen && device) {
        VDV_StopPreview(device);
        VDV_CloseDevice(device);
    }
}

void CYelkCammerGrabberImp::Live::VideoCallback(int kind, int width, int height, int, int, const void* data, int length,
                                                void* context) {
    auto* self = static_cast<Live*>(context);
    if (!data || length <= 0) return;
    // A YUY2 picture is width x height x 2 bytes: a shorter frame is not converted.
    if (kind == VDV_FRAME_YUY2 && (width <= 0 || height <= 0 || length / 2 / width < height)) {
        // Logged once per opening of the camera, as Open clears the flag; otherwise each short
        // frame would add a line.
        if (!self->shortFrameSaid.exchange(true))
            self->shared->Log("a YUY2 frame of " + std::to_string(length) + " bytes for " + std::to_string(width) +
                              "x" + std::to_string(height) + " is cut short: such frames are left out");
        return;
    }
    {
        // Only inLock is taken here, so the camera's thread does not wait while the composer draws
        // under the main lock.
        std::lock_guard g(self->inLock);
        // While recording, a frame the composer has not taken yet is kept
        // for the recording (the picture shows only the newest).
        if (self->fresh && self->keepBacklog) {
            // A full backlog loses its oldest frame, which bounds the memory: 60 frames are two
            // seconds at 30 a second.
            if (self->backlog.size() >= kMostBacklog) self->backlog.pop_front();
            self->backlog.push_back(std::move(self->incoming));
            self->incoming = Frame{};
        }
        self->incoming.kind = kind;
        self->incoming.width = width;
        self->incoming.height = height;
        const auto* bytes = static_cast<const unsigned char*>(data);
        self->incoming.data.assign(bytes, bytes + length);
        self->fresh = true;
    }
    self->wake.notify_all();
}

void CYelkCammerGrabberImp::Live::AudioCallback(int, int, int, int, int, const void* data, int length, void* context) {
    auto* self = static_cast<Live*>(context);
    std::lock_guard g(self->lock);
    // The sound goes to the encoder under the main lock, which keeps StopRecord from taking the
    // recorder away during the call. Sound that arrives during a pause is dropped.
    if (self->recording && !self->recordPaused && self->recorder) VRE_FAACEncode(self->recorder, 0, 0, length, data);
}

void CYelkCammerGrabberImp::Live::ProgressCallback(std::int64_t ms, std::int64_t bytes, void* context) {
    auto* self = static_cast<Live*>(context);
    // Called under the lock by the composing thread.
    self->shared->PostRecord(self->progressMsg, ms, 0, static_cast<std::uint64_t>(std::max<std::int64_t>(0, bytes)));
}

// The picture's place relative to the corner of the display rectangle, bars left out. Until a
// picture has been decoded the capture size stands in for its shape. The caller holds the lock.
cv::Rect CYelkCammerGrabberImp::Live::PictureArea() const {
    const vidrel::Box r = shared->Rect();
    const int pw = picture.empty() ? captureW : picture.cols;
    const int ph = picture.empty() ? captureH : picture.rows;
    return vidrel::FitPicture(r.right - r.left, r.bottom - r.top, pw, ph);
}

// Turns a client point into the 0..1 units of the marks. With a 1920 x 1080 picture in a 1000 x
// 1000 display at the origin, (250, 500) becomes (0.25, 0.5). A point on the bars gives a value
// outside 0..1.
cv::Point2f CYelkCammerGrabberImp::Live::ToView(int x, int y) const {
    const vidrel::Box r = shared->Rect();
    const cv::Rect a = PictureArea();
    if (a.width <= 0 || a.height <= 0) return {0, 0};
    return {static_cast<float>(x - r.left - a.x) / static_cast<float>(a.width),
            static_cast<float>(y - r.top - a.y) / static_cast<float>(a.height)};
}

void CYelkCammerGrabberImp::Live::Run() {
    pthread_setname_np(pthread_self(), "vidrel-live");
    std::unique_lock g(lock);
    std::int64_t lastStatusCheck = 0;
    while (!stop) {
        // The timeout lets marks expire and the camera's state be checked when nothing arrives. It
        // also limits the delay to 20 ms when a frame is announced just before the wait begins, as
        // VideoCallback notifies without this lock.
        wake.wait_for(g, std::chrono::milliseconds(20), [this] {
            // Where both locks are needed, lock is taken first and inLock inside it; the opposite
            // order elsewhere could deadlock.
            std::lock_guard in(inLock);
            return stop || fresh || dirty || !soundQueue.empty();
        });
        if (stop) break;
        const std::int64_t now = vidrel::NowMs();
        if (sketch.Expire(now)) dirty = true;
        // The camera went away: the live stream ends once.
        if (open && !lostPosted && now - lastStatusCheck >= 50) {
            lastStatusCheck = now;
            if (VDV_GetDeviceStatus(device) == VDV_STATUS_LOST) {
                // Keeps the message to one per opening; Open clears the flag.
                lostPosted = true;
                shared->Log("the camera was lost");
                shared->Post(finishMsg, 0, 0);
            }
        }
        bool newPicture = false;
        std::vector<std::int16_t> samples;
        std::deque<Frame> older;
        {
            std::lock_guard in(inLock);
            if (fresh) {
                // Frames are taken even while the picture is frozen and then ignored, so shown
                // keeps the frozen one and marks can still be drawn over it.
                fresh = false;
                if (!frozen) {
                    // Swapping copies no pixels and hands the old buffer back for the next frame
                    // to be written into.
                    std::swap(shown, incoming);
                    newPicture = true;
                }
            }
            soundWanted = recording && !recordPaused;
            keepBacklog = soundWanted;
            // Both queues are emptied by swapping, so the encoding below runs without inLock and
            // new input is not held up.
            samples.swap(soundQueue);
            older.swap(backlog);
        }
        // The recording's sound, in the order it came.
        if (!samples.empty() && recording && !recordPaused && recorder)
            VRE_FAACEncode(recorder, 0, 0, static_cast<int>(samples.size() * 2), samples.data());
        // Frames that came while the composer was busy are recorded, not shown.
        for (const Frame& f : older)
            if (recording && !recordPaused && recorder && DecodeLocked(g, f)) RecordLocked();
        if (newPicture || dirty) ComposeLocked(g, newPicture);
    }
}

// Decodes a camera frame into the picture, at the capture size while
// recording, else at about the display size. Runs with the lock held,
// dropping it for the decode; false (the last picture stays) for a broken frame.
bool CYelkCammerGrabberImp::Live::DecodeLocked(std::unique_lock<std::mutex>& g, const Frame& frame) {
    const vidrel::Box r = shared->Rect();
    // The zoom counts in the size asked for: an 800-pixel display at zoom 200 asks for 1600, so
    // the enlarged half still has a pixel for each display pixel.
    const int wantW = recording ? captureW : std::max(1, (r.right - r.left) * view.zoom / 100);
    const int wantH = recording ? captureH : std::max(1, (r.bottom - r.top) * view.zoom / 100);
    // The decode is the slow part, and mouse, paint and sound calls can run meanwhile. The
    // caller's state may therefore have changed when this returns, and frame must be one that no
    // other thread writes to.
    g.unlock();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0, whole = 1, e;
    if (frame.kind == VDV_FRAME_YUY2) {
        w = frame.width;
        h = frame.height;
        e = VIM_YUY2_To_DIB(image, w, h, frame.data.data(), 0, &pixels);
    } else {
        e = VIM_JPEG_To_DIB_Scaled(image, frame.data.data(), static_cast<int>(frame.data.size()), wantW, wantH, &w, &h,
                                   &pixels, &whole);
    }
    // The picture stays in the decoder's buffer.
    std::shared_ptr<unsigned char> buffer(pixels, [](unsigned char* p) {
        if (p) VUT_Free(p);
    });
    g.lock();
    if (e != VIM_OK || !pixels) return false;
    // The picture only points into the decoded pixels. It and pictureBuffer, which keeps them
    // alive, must be replaced together.
    picture = cv::Mat(h, w, CV_8UC3, pixels, static_cast<std::size_t>(VIM_Stride(w)));
    pictureBuffer = std::move(buffer);
    return true;
}

// The recorded picture: the view and marks over the picture at the capture size.
// Nothing when the recording stopped or paused while a decode had the lock dropped.
void CYelkCammerGrabberImp::Live::RecordLocked() {
    if (!recording || recordPaused || !recorder) return;
    // rec lies over recorded, so what is drawn into it is what the encoder is given from
    // recorded.data().
    cv::Mat rec = vidrel::PaddedPicture(captureW, captureH, recorded);
    vidrel::ComposeViewInto(picture, view, rec);
    sketch.Draw(rec);
    const int e = VRE_X264Encode(recorder, nullptr, 0, 100, 0, 0, 0, captureW, captureH, recorded.data());
    if (e == VRE_ERR_BEHIND) {
        // A moment's overload: this frame is left out, the recording goes on.
        shared->Log(std::string("recording: ") + VRE_GetErrorStr(e));
    } else if (e) {
        shared->Log(std::string("recording: ") + VRE_GetErrorStr(e) + ", the recording ends");
        // The recorder is detached under the lock before its finisher starts, so neither sound nor
        // a picture can reach it while it is being closed.
        void* rec2 = recorder;
        recorder = nullptr;
        recording = false;
        // Counted before the thread starts, so IsFinishingRecord has no moment in which the
        // unfinished file goes unnoticed.
        finishing++;
        finishers.emplace_back([this, rec2] { FinishRecorder(rec2, true); });
    }
}

// Decodes the shown frame (when new), composes the display picture and, while
// recording, the recorded one.
void CYelkCammerGrabberImp::Live::ComposeLocked(std::unique_lock<std::mutex>& g, bool newPicture) {
    // Cleared before the decode drops the lock: a change made during the decode sets it again and
    // gets a pass of its own.
    dirty = false;
    // Only this thread changes shown, so it is read in place while the lock is dropped.
    if (newPicture && !DecodeLocked(g, shown)) return;
    // Only a new camera frame is recorded. A redraw for a mark or a zoom step adds no frame; the
    // change appears in the next one.
    if (recording && !recordPaused && recorder && newPicture) RecordLocked();
    const vidrel::Box r = shared->Rect();
    const int dw = r.right - r.left, dh = r.bottom - r.top;
    // Nothing to show before the first picture, nor frames of a closed camera.
    if (dw <= 0 || dh <= 0 || picture.empty() || !open) return;
    const cv::Rect area = PictureArea();
    // The bars around the picture are drawn when the layout changes; the
    // picture covers the rest each time.
    const cv::Rect inside = area & cv::Rect(0, 0, dw, dh);
    const std::size_t bytes = static_cast<std::size_t>(dw) * dh * 4;
    // The byte count alone is not enough: 800 x 600 and 600 x 800 need the same number, yet their
    // rows and bars differ.
    const bool relaid = composed.size() != bytes || composedW != dw || composedH != dh || composedArea != inside;
    if (composed.size() != bytes) composed.assign(bytes, 0);
    cv::Mat out(dh, dw, CV_8UC4, composed.data());
    if (relaid) out.setTo(cv::Scalar(0, 0, 0, 255));
    cv::Mat target = out(inside);
    // The whole picture at its size goes straight into the display picture.
    const bool whole = view.zoom == 100 && picture.size() == area.size() && target.size() == area.size();
    if (!whole) {
        // Zoomed or rescaled pictures are composed in 24 bits first and then converted band by
        // band like the direct case. create keeps the memory while the size stays the same.
        scene.create(area.height, area.width, CV_8UC3);
        vidrel::ComposeViewInto(picture, view, scene);
    }
    const cv::Mat& from = whole ? picture : scene;
    // Each band is converted to 32 bits and gets its marks while its rows are still in the cache.
    // rows already has the right size and type, so cvtColor writes straight into composed.
    sketch.DrawOver(target, [&](int y0, int y1) {
        cv::Mat rows = target.rowRange(y0, y1);
        cv::cvtColor(from(cv::Rect(0, y0, target.cols, y1 - y0)), rows, cv::COLOR_BGR2BGRA);
    });
    composedW = dw;
    composedH = dh;
    composedArea = inside;
    composedCount++;
    // At most one frame message is out at a time, so a slow window does not collect a queue of
    // them. Pictures composed meanwhile replace one another and are only noted. If posting fails,
    // framesOut stays 0 and the next picture tries again.
    if (framesOut == 0) {
        if (shared->PostRecord(frameMsg, frameValue, 0, 0, kFrameRecord)) framesOut++;
        composedSincePost = false;
    } else {
        composedSincePost = true;
    }
}

// Called when the window gives a frame record back. If three pictures were composed while it was
// out, a single message follows, and Paint then hands over the latest.
void CYelkCammerGrabberImp::Live::FrameBack() {
    std::lock_guard g(lock);
    if (framesOut > 0) framesOut--;
    if (framesOut == 0 && composedSincePost) {
        composedSincePost = false;
        if (shared->PostRecord(frameMsg, frameValue, 0, 0, kFrameRecord)) framesOut++;
    }
}

// Takes the lock itself, and std::mutex is not recursive, so callers must have let go of it first;
// that is why they change their state in an inner block.
void CYelkCammerGrabberImp::Live::Changed() {
    {
        std::lock_guard g(lock);
        dirty = true;
    }
    wake.notify_all();
}

void CYelkCammerGrabberImp::Live::Paint(const std::function<void(const SurfaceFrame&, int, int)>& draw) {
    std::lock_guard g(lock);
    if (composed.empty() || !draw) return;
    // Painting the same picture again, for instance after the window was uncovered, counts once.
    if (paintedSerial != composedCount) {
        paintedSerial = composedCount;
        paintedCount++;
    }
    const vidrel::Box r = shared->Rect();
    SurfaceFrame f;
    f.pixels = composed.data();
    f.width = composedW;
    f.height = composedH;
    f.stride = composedW * 4;
    // The pixels are valid only during the call, which runs under the lock so that the composer
    // cannot change them. draw must not call back into a method that takes this lock.
    draw(f, r.left, r.top);
}

HRESULT CYelkCammerGrabberImp::Live::StartRecord(const std::string& path) {
    std::lock_guard g(lock);
    if (!open || recording) return E_FAIL;
    void* rec = VRE_Create();
    if (!rec) return E_OUTOFMEMORY;
    const std::int32_t encoder[2] = {3, 35};
    const std::int32_t video[4] = {0, captureW, captureH, fps};
    const std::int32_t sound[3] = {audio.channels, audio.samplesPerSec, audio.bitsPerSample};
    // Without sound channels the recorder gets a null sound format. Size and rate are those in
    // force now.
    const int e = VRE_Startup(rec, image, path.c_str(), encoder, video, audio.channels > 0 ? sound : nullptr,
                              &Live::ProgressCallback, this);
    if (e) {
        shared->Log("StartRecord " + path + ": " + VRE_GetErrorStr(e));
        // A recorder that did not start is deleted at once; the members are untouched, so a later
        // attempt can still succeed.
        VRE_Delete(rec);
        return E_FAIL;
    }
    recorder = rec;
    recording = true;
    recordPaused = false;
    return S_OK;
}

// Returns without waiting for the file: the recorder is detached under the lock and closed on a
// thread of its own. Without a recording it does nothing, so Close may call it each time.
void CYelkCammerGrabberImp::Live::StopRecord() {
    std::lock_guard g(lock);
    if (!recording || !recorder) return;
    void* rec = recorder;
    recorder = nullptr;
    recording = false;
    recordPaused = false;
    finishing++;
    finishers.emplace_back([this, rec] { FinishRecorder(rec, false); });
}

void CYelkCammerGrabberImp::Live::FinishRecorder(void* rec, bool failed) {
    // A recording that failed sends two notices, this one at once and the finished one after the
    // file is closed.
    if (failed) shared->Post(noticeMsg, VIDREL_NOTICE_RECORD_FAILED, 0);
    if (int e = VRE_Cleanup(rec)) shared->Log(std::string("finishing the recording: ") + VRE_GetErrorStr(e));
    VRE_Delete(rec);
    // Lowered before the notice is posted, so a handler that asks IsFinishingRecord no longer
    // counts this file.
    finishing--;
    shared->Post(noticeMsg, VIDREL_NOTICE_RECORD_FINISHED, 0);
}

// While recording, a pause holds back only the recording and the live picture goes on; otherwise
// it freezes the picture.
HRESULT CYelkCammerGrabberImp::Live::Pause(int pause) {
    {
        std::lock_guard g(lock);
        if (recording)
            recordPaused = pause != 0;
        else
            frozen = pause != 0;
    }
    Changed();
    return S_OK;
}

HRESULT CYelkCammerGrabberImp::Live::Snapshot(const std::string& path) {
    Frame frame;
    vidrel::View v;
    std::vector<vidrel::Mark> marks;
    int w = 0, h = 0;
    {
        // Everything needed is copied here, so the decoding, drawing and writing below run without
        // the lock and the live picture goes on.
        std::lock_guard g(lock);
        if (shown.data.empty()) return E_FAIL;
        // The camera's own frame is decoded again, because picture may have been reduced to the
        // display size.
        frame = shown;
        v = view;
        marks = sketch.Marks();
        w = captureW;
        h = captureH;
    }
    unsigned char* pixels = nullptr;
    int pw = 0, ph = 0, e;
    if (frame.kind == VDV_FRAME_YUY2) {
        pw = frame.width;
        ph = frame.height;
        e = VIM_YUY2_To_DIB(image, pw, ph, frame.data.data(), 0, &pixels);
    } else {
        e = VIM_JPEG_To_DIB(image, frame.data.data(), static_cast<int>(frame.data.size()), 3, &pw, &ph, &pixels);
    }
    if (e || !pixels) {
        shared->Log("SaveSnapshot: the picture cannot be decoded");
        return E_FAIL;
    }
    // Copied so that the decoder's buffer can be freed right away.
    const cv::Mat full = cv::Mat(ph, pw, CV_8UC3, pixels, static_cast<std::size_t>(VIM_Stride(pw))).clone();
    VUT_Free(pixels);
    std::vector<unsigned char> storage;
    cv::Mat out = vidrel::PaddedPicture(w, h, storage);
    // out has the same size and type, so copyTo fills storage in place, with the padded rows the
    // JPEG writer is given.
    vidrel::ComposeView(full, v, w, h).copyTo(out);
    for (const vidrel::Mark& m : marks) vidrel::DrawMark(m, out);
    e = VIM_DIB_To_JPEG_EX(image, 1, w, h, storage.data(), path.c_str(), 90, 96, 96);
    if (e) {
        shared->Log("SaveSnapshot " + path + ": " + VIM_GetErrorStr(e));
        return E_FAIL;
    }
    return S_OK;
}

void CYelkCammerGrabberImp::Live::MouseDown(int x, int y) {
    {
        std::lock_guard g(lock);
        const cv::Point2f p = ToView(x, y);
        pressed = true;
        pressAt = p;
        // MouseMove works out a drag from this view and pressAt, not from the previous move.
        pressView = view;
        const cv::Rect a = PictureArea();
        // The pen width in pixels becomes a share of the picture's height: 4 on a picture 800 high
        // is 0.005. The eraser's radius is then 0.02.
        const float width = a.height > 0 ? static_cast<float>(lineWidth) / static_cast<float>(a.height) : 0.005f;
        if (drawCode == VIDREL_DRAW_ERASER)
            sketch.Erase(p, width * 2 + 0.01f);
        else if (drawCode != VIDREL_DRAW_MOVE && drawCode != VIDREL_DRAW_LASER)
            sketch.Begin(drawCode, colour, width, p, temporary ? vidrel::NowMs() + 3000 : 0);
    }
    Changed();
}

void CYelkCammerGrabberImp::Live::MouseMove(int x, int y) {
    {
        std::lock_guard g(lock);
        if (!pressed) return;
        const cv::Point2f p = ToView(x, y);
        if (drawCode == VIDREL_DRAW_MOVE) {
            // Each move starts again from the view at the press, so rounding and clamping do not
            // add up and the picture returns when the pointer does. At zoom 200 a drag of 0.1 to
            // the right moves the centre 0.05 to the left.
            view = pressView;
            view.centreX -= (p.x - pressAt.x) * 100.0f / static_cast<float>(view.zoom);
            view.centreY -= (p.y - pressAt.y) * 100.0f / static_cast<float>(view.zoom);
            view.Clamp();
        } else if (drawCode == VIDREL_DRAW_ERASER) {
            const cv::Rect a = PictureArea();
            sketch.Erase(p, (a.height > 0 ? 2.0f * lineWidth / a.height : 0.01f) + 0.01f);
        } else {
            // Does nothing when no mark is in progress, as with the laser code.
            sketch.Extend(p);
        }
    }
    Changed();
}

void CYelkCammerGrabberImp::Live::MouseUp(int x, int y) {
    {
        std::lock_guard g(lock);
        if (!pressed) return;
        pressed = false;
        if (sketch.Drawing()) {
            // The release point may differ from the last move, so it is added before the mark is
            // finished.
            sketch.Extend(ToView(x, y));
            sketch.End();
        }
    }
    Changed();
}

void CYelkCammerGrabberImp::Live::AddText(const std::string& text, const std::string& face, int height, int x, int y) {
    if (text.empty()) return;
    // Looked up before the lock is taken, since a font search can be slow and would hold up the
    // composer.
    const std::string file = FontFileFor(face, text);
    {
        std::lock_guard g(lock);
        const cv::Rect a = PictureArea();
        const float rel = a.height > 0 ? static_cast<float>(height) / static_cast<float>(a.height) : 0.03f;
        sketch.AddText(text, file, rel, colour, ToView(x, y), temporary ? vidrel::NowMs() + 3000 : 0);
    }
    Changed();
}

void CYelkCammerGrabberImp::Live::Zoom(int step) {
    if (step == 0) return;
    {
        std::lock_guard g(lock);
        static constexpr int kLevels[] = {100, 125, 150, 200, 250, 300, 400, 500, 600, 800};
        constexpr int last = static_cast<int>(std::size(kLevels)) - 1;
        // Finds the highest level not above the current zoom, then moves by whole notches and
        // stops at the ends. From 150 a step of 240 is two notches and gives 250; a step of -30
        // still counts as one.
        int i = 0;
        while (i < last && kLevels[i + 1] <= view.zoom) ++i;
        const int notches = std::max(1, std::abs(step) / 120);
        i = std::clamp(step > 0 ? i + notches : i - notches, 0, last);
        view.zoom = kLevels[i];
        // Zooming out widens the view, so a centre near an edge has to be pulled inwards.
        view.Clamp();
    }
    Changed();
}

void CYelkCammerGrabberImp::Live::SetExposure(int value) {
    bool isOpen;
    {
        std::lock_guard g(lock);
        // Kept even when no camera is open; Open applies it later. The device is called after the
        // lock is released.
        exposure = value;
        isOpen = open;
    }
    if (!isOpen || !device) return;
    const int e = VDV_SetControlPropertyManual(device, VDV_PROPERTY_EXPOSURE, value == 2000 ? -1 : value);
    if (e && e != VDV_ERR_UNSUPPORTED) shared->Log(std::string("SetExposure: ") + VDV_GetErrorStr(e));
}

// ---- The object's live operations ----------------------------------------------

void CYelkCammerGrabberImp::SetDisplayRect(int left, int top, int right, int bottom) {
    {
        std::lock_guard g(m_shared->lock);
        m_shared->rect = vidrel::Box{left, top, right, bottom};
    }
    m_live->Changed();
    m_player->Place();
}

void CYelkCammerGrabberImp::SetFinishMessage(UINT message) {
    m_player->finishMsg = message;
    std::lock_guard g(m_live->lock);
    m_live->finishMsg = message;
}
void CYelkCammerGrabberImp::SetEventMessage2(UINT message) {
    std::lock_guard g(m_live->lock);
    m_live->noticeMsg = message;
}
void CYelkCammerGrabberImp::SetFrameMessage(UINT message, int value) {
    std::lock_guard g(m_live->lock);
    m_live->frameMsg = message;
    m_live->frameValue = value;
}
void CYelkCammerGrabberImp::SetRecordProgressMessage(UINT message) {
    std::lock_guard g(m_live->lock);
    m_live->progressMsg = message;
}
void CYelkCammerGrabberImp::SetCaptureSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    std::lock_guard g(m_live->lock);
    // Clearing the lowest bit rounds down to an even number, 1281 to 1280, as H.264 in its common
    // 4:2:0 form halves the colour planes both ways.
    m_live->captureW = width & ~1;
    m_live->captureH = height & ~1;
}
HRESULT CYelkCammerGrabberImp::OpenDevice(const std::string& videoPid, const std::string& audioName) {
    return m_live->Open(videoPid, audioName);
}
void CYelkCammerGrabberImp::Paint(const std::function<void(const SurfaceFrame&, int, int)>& draw) {
    m_live->Paint(draw);
}
void CYelkCammerGrabberImp::StopPreview(int) { m_live->Close(); }
bool CYelkCammerGrabberImp::IsOpen() const {
    std::lock_guard g(m_live->lock);
    return m_live->open;
}
bool CYelkCammerGrabberImp::HasSound() const {
    std::lock_guard g(m_live->lock);
    return m_live->open && m_live->audio.channels > 0;
}
void CYelkCammerGrabberImp::SetRecordOption(int option) {
    std::lock_guard g(m_live->lock);
    m_live->recordOption = option;
}
HRESULT CYelkCammerGrabberImp::StartRecord(const std::string& path) { return m_live->StartRecord(path); }
void CYelkCammerGrabberImp::StopRecord() { m_live->StopRecord(); }
bool CYelkCammerGrabberImp::IsFinishingRecord() const { return m_live->finishing.load() > 0; }
HRESULT CYelkCammerGrabberImp::PauseRecord(int pause) { return m_live->Pause(pause); }
void CYelkCammerGrabberImp::SetDrawMode(int code) {
    std::lock_guard g(m_live->lock);
    m_live->drawCode = code;
}
void CYelkCammerGrabberImp::SetPenColor(int red, int green, int blue) {
    std::lock_guard g(m_live->lock);
    // Stored in OpenCV's blue, green, red order. Only the low 8 bits count, so 256 becomes 0.
    m_live->colour = cv::Scalar(blue & 255, green & 255, red & 255);
}
void CYelkCammerGrabberImp::SetLineWidth(int width) {
    std::lock_guard g(m_live->lock);
    m_live->lineWidth = std::clamp(width, 1, 100);
}
void CYelkCammerGrabberImp::UndoDrawing() {
    {
        std::lock_guard g(m_live->lock);
        m_live->sketch.Undo();
    }
    m_live->Changed();
}
void CYelkCammerGrabberImp::ClearDrawing() {
    {
        std::lock_guard g(m_live->lock);
        m_live->sketch.Clear();
    }
    m_live->Changed();
}
int CYelkCammerGrabberImp::GetDrawingState() {
    std::lock_guard g(m_live->lock);
    return m_live->sketch.Count();
}
void CYelkCammerGrabberImp::DrawTextAt(const std::string& text, const std::string& face, int pixelHeight, bool, bool,
                                       int x, int y) {
    m_live->AddText(text, face, pixelHeight, x, y);
}
void CYelkCammerGrabberImp::OnLButtonDown(UINT, int x, int y) { m_live->MouseDown(x, y); }
void CYelkCammerGrabberImp::OnMouseMove(UINT, int x, int y) { m_live->MouseMove(x, y); }
void CYelkCammerGrabberImp::OnLButtonUp(UINT, int x, int y) { m_live->MouseUp(x, y); }
void CYelkCammerGrabberImp::ZoomStep(int step) { m_live->Zoom(step); }
void CYelkCammerGrabberImp::ResetZoom() {
    {
        std::lock_guard g(m_live->lock);
        m_live->view = vidrel::View{};
    }
    m_live->Changed();
}
std::int64_t CYelkCammerGrabberImp::ComposedPictures() const {
    std::lock_guard g(m_live->lock);
    return m_live->composedCount;
}
std::int64_t CYelkCammerGrabberImp::PaintedPictures() const {
    std::lock_guard g(m_live->lock);
    return m_live->paintedCount;
}
int CYelkCammerGrabberImp::GetZoom() const {
    std::lock_guard g(m_live->lock);
    return m_live->view.zoom;
}
void CYelkCammerGrabberImp::SetExposure(int value) { m_live->SetExposure(value); }
void CYelkCammerGrabberImp::SetTempSign(int flag, int) {
    std::lock_guard g(m_live->lock);
    // Read when a mark is begun or a text is added; marks already on the picture keep their own
    // expiry.
    m_live->temporary = flag != 0;
}
HRESULT CYelkCammerGrabberImp::SaveSnapshot(const std::string& path) { return m_live->Snapshot(path); }
void CYelkCammerGrabberImp::AnswerNotice(int, int) {}
int CYelkCammerGrabberImp::PollTimer() {
    std::lock_guard g(m_live->lock);
    // Reports a frozen live picture; a paused recording does not count.
    return m_live->frozen ? 1 : 0;
}
void CYelkCammerGrabberImp::ProcessFrameEvent(VidrelRecord* record, int) { FreeEventRecord(record); }
void CYelkCammerGrabberImp::FreeEventRecord(VidrelRecord* record) {
    std::int64_t marker = 0;
    // Progress records come back through here too, so the marker is checked: only a frame record
    // may lower framesOut and let the next frame message go out.
    if (m_shared->Take(record, &marker) && marker == kFrameRecord) m_live->FrameBack();
}
