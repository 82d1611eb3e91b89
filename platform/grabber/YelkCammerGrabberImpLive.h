#pragma once
// Internal: the live picture. The camera's frames arrive on the device
// library's thread; one composing thread decodes the newest, lays the view
// (zoom, pan) and the annotations over it at the display size, feeds the
// recorder at the capture size and posts the frame message. Recordings are
// finished on threads of their own.
#include "platform/camera_sdk/LibVDV.h"
#include "platform/grabber/GrabberSketch.h"
#include "platform/grabber/YelkCammerGrabberImpShared.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace vidrel {

// The part of a picture a view shows: zoom in percent (100 shows it all),
// centre offset relative to the picture, kept so that the view stays inside.
struct View {
    int zoom = 100;
    float centreX = 0.5f;
    float centreY = 0.5f;
    void Clamp();
    cv::Rect2f Visible() const;  // relative to the picture
};
// The view of a 24-bit picture at width x height.
cv::Mat ComposeView(const cv::Mat& picture, const View& view, int width, int height);
// The same into out (24-bit, its size the wanted one; every pixel written).
void ComposeViewInto(const cv::Mat& picture, const View& view, cv::Mat& out);
// A 24-bit picture over pixels with rows padded to 4 bytes, as the SDK's
// libraries take them (storage kept when it has that size already).
cv::Mat PaddedPicture(int width, int height, std::vector<unsigned char>& storage);
// Where a picture of pictureW x pictureH lies in an area of width x height:
// as large as fits, its proportions kept, centred.
cv::Rect FitPicture(int width, int height, int pictureW, int pictureH);

}  // namespace vidrel

struct CYelkCammerGrabberImp::Live {
    explicit Live(Shared* shared);
    ~Live();

    HRESULT Open(const std::string& videoPid, const std::string& audioName);
    void Close();
    HRESULT StartRecord(const std::string& path);
    void StopRecord();
    HRESULT Pause(int pause);
    void Paint(const std::function<void(const SurfaceFrame&, int, int)>& draw);
    HRESULT Snapshot(const std::string& path);
    void MouseDown(int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(int x, int y);
    void AddText(const std::string& text, const std::string& face, int height, int x, int y);
    void Zoom(int step);
    void SetExposure(int value);
    void FrameBack();
    void Changed();  // annotations or view changed: compose again
    // The device layer writes into the grabber's log too (which microphone
    // it took, or why the recording has no sound).
    void UseLogFile(const std::string& path);

    Shared* shared;
    void* device = nullptr;
    void* image = nullptr;
    // Every log handle the device layer was given, kept until it is gone.
    std::vector<void*> deviceLogs;
    std::mutex lock;
    std::condition_variable wake;
    UINT finishMsg = 0, noticeMsg = 0, frameMsg = 0, progressMsg = 0;
    int frameValue = 0;
    int captureW = 1920, captureH = 1080;
    bool open = false;
    bool lostPosted = false;
    VDV_AUDIO_FORMAT audio{};
    int fps = 15;
    std::atomic<bool> shortFrameSaid{false};
    // The newest camera frame, and the one the picture shows.
    struct Frame {
        int kind = 0, width = 0, height = 0;
        std::vector<unsigned char> data;
    };
    // What the camera's thread hands over, under a lock of its own so that
    // the camera is never held up by composing or encoding.
    std::mutex inLock;
    Frame incoming;
    bool fresh = false;
    std::vector<std::int16_t> soundQueue;  // samples for the recording
    bool soundWanted = false;
    std::deque<Frame> backlog;  // while recording: frames not taken yet, oldest first
    bool keepBacklog = false;
    Frame shown;
    cv::Mat picture;  // decoded shown frame, over the decoder's buffer
    std::shared_ptr<unsigned char> pictureBuffer;
    bool frozen = false;
    // Recording.
    void* recorder = nullptr;
    bool recording = false;
    bool recordPaused = false;
    int recordOption = 0;
    std::vector<std::thread> finishers;
    std::atomic<int> finishing{0};
    // Annotations and view.
    vidrel::Sketch sketch;
    int drawCode = 0;
    cv::Scalar colour{0, 0, 255};
    int lineWidth = 5;
    bool temporary = false;
    bool pressed = false;
    cv::Point2f pressAt;
    vidrel::View view, pressView;
    int exposure = 2000;
    bool dirty = false;
    // The composed display picture (32-bit) and the frame messages.
    std::vector<unsigned char> composed;
    int composedW = 0, composedH = 0;
    cv::Rect composedArea;
    cv::Mat scene;                        // a zoomed view before its conversion
    std::vector<unsigned char> recorded;  // the recorded picture, padded rows
    int framesOut = 0;
    bool composedSincePost = false;
    // Pictures composed, and those of them handed to Paint's caller.
    std::int64_t composedCount = 0, paintedCount = 0, paintedSerial = 0;
    bool stop = false;
    std::thread worker;

private:
    void Run();
    void ComposeLocked(std::unique_lock<std::mutex>& g, bool newPicture);
    bool DecodeLocked(std::unique_lock<std::mutex>& g, const Frame& frame);
    void RecordLocked();
    void FinishRecorder(void* rec, bool failed);
    cv::Point2f ToView(int x, int y) const;
    cv::Rect PictureArea() const;  // in the display rectangle
    static void VideoCallback(int kind, int width, int height, int value1, int value2, const void* data, int length,
                              void* context);
    static void AudioCallback(int, int, int, int, int, const void* data, int length, void* context);
    static void ProgressCallback(std::int64_t ms, std::int64_t bytes, void* context);
};
