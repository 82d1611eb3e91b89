#pragma once
// The main view's pictures of one file (the shown picture, the original and
// the undo copy) decoded on a thread of the view's own, so that showing a
// large page does not hold up the user-interface thread. One request runs
// at a time; a request replaced before it started is never decoded.
#include "core/ui/CvvImage.h"
#include "platform/win/WinMessages.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// What ImageControlEx::SetImageFile makes of a file, from one decode.
struct ViewPictures {
    // The file decoded: false leaves the view with an empty picture.
    bool loaded = false;
    // A JPEG that is not whole, shown as far as it could be read.
    bool damaged = false;
    std::unique_ptr<CvvImage> view;
    // Null when the file gave no picture.
    std::unique_ptr<CvvImage> original;
    // A copy of the view picture for the undo copy (asynchronous loads only).
    cv::Mat undo;
};

// withUndo: also the copy for the undo picture.
ViewPictures DecodeViewPictures(const std::string& path, bool withUndo);

// One request, shared by the view and the loader's thread.
class ViewPictureRequest {
public:
    explicit ViewPictureRequest(std::string path) : m_path(std::move(path)) {}
    const std::string& Path() const { return m_path; }
    // The decoded pictures, waiting for them; once (later calls get none).
    ViewPictures Take();
    // The view no longer wants it: not decoded when not started, dropped when done.
    void Cancel();
    bool Cancelled() const;
    // Decoded (or given up): Take no longer waits.
    bool Ready() const;

private:
    friend class ViewPictureLoader;
    void Finish(ViewPictures pictures);
    const std::string m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_bDone = false;
    bool m_bCancelled = false;
    ViewPictures m_result;
};

class ViewPictureLoader {
public:
    // wake gets wakeMsg (wParam 0, lParam 0) posted when a request is decoded.
    ViewPictureLoader(HWND wake, UINT wakeMsg);
    // A running decode finishes first; its result is dropped.
    ~ViewPictureLoader();
    ViewPictureLoader(const ViewPictureLoader&) = delete;
    ViewPictureLoader& operator=(const ViewPictureLoader&) = delete;

    // Queues the file; requests still queued are cancelled (and ready, empty).
    std::shared_ptr<ViewPictureRequest> Start(const std::string& path);

    // Tests: runs on the loader's thread before every decode (null: none).
    static void SetDecodeHookForTesting(std::function<void(const std::string&)> hook);

private:
    void Run();

    HWND m_hWake;
    UINT m_nWakeMsg;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<ViewPictureRequest>> m_queue;
    bool m_bStop = false;
    std::thread m_thread;
};
