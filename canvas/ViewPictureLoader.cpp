/*
 * Start queues a request, the loader's thread decodes it, Finish stores the pictures and wakes
 * Take, and the window then gets its message. The loader's mutex guards the queue and the stop
 * flag, each request's own mutex its result and flags. Where both are held, the loader's is taken
 * first; keep that order.
 */
#include "canvas/ViewPictureLoader.h"

#include "canvas/WorkerTestHook.h"

namespace {

WorkerTestHook g_decodeHook;

}  // namespace

ViewPictures DecodeViewPictures(const std::string& path, bool withUndo) {
    ViewPictures pictures;
    // The original keeps the decode (and its channel count); the view a copy.
    auto decoded = std::make_unique<CvvImage>();
    try {
        pictures.loaded = decoded->Load(path, 1);
        pictures.damaged = pictures.loaded && decoded->IsDamaged();
        if (pictures.loaded && decoded->GetImage()) {
            pictures.view = std::make_unique<CvvImage>();
            pictures.view->CopyOf(*decoded, -1);
            if (withUndo && pictures.view->GetImage()) pictures.undo = pictures.view->GetImage()->clone();
            pictures.original = std::move(decoded);
        }
    } catch (...) {
        pictures = ViewPictures{};
    }
    // Without a usable picture the decode object was not moved to original, so it serves as the
    // view, which is therefore never null.
    if (!pictures.view) pictures.view = decoded ? std::move(decoded) : std::make_unique<CvvImage>();
    return pictures;
}

ViewPictures ViewPictureRequest::Take() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The flag stays set, so a second call returns at once with empty pictures.
    m_done.wait(lock, [this] { return m_bDone; });
    return std::exchange(m_result, ViewPictures{});
}

void ViewPictureRequest::Cancel() {
    // Declared before the lock and so destroyed after it: the pictures are freed with the mutex
    // released.
    ViewPictures dropped;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bCancelled = true;
    dropped = std::exchange(m_result, ViewPictures{});
}

bool ViewPictureRequest::Cancelled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bCancelled;
}

bool ViewPictureRequest::Ready() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bDone;
}

void ViewPictureRequest::Finish(ViewPictures pictures) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bDone = true;
        // A cancelled request's pictures are freed by the caller, off the
        // user-interface thread.
        if (!m_bCancelled) std::swap(m_result, pictures);
    }
    m_done.notify_all();
}

// The thread is the last member, so all that Run uses exists when it starts.
ViewPictureLoader::ViewPictureLoader(HWND wake, UINT wakeMsg)
    : m_hWake(wake), m_nWakeMsg(wakeMsg), m_thread([this] { Run(); }) {}

ViewPictureLoader::~ViewPictureLoader() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
        for (auto& request : m_queue) {
            request->Cancel();
            request->Finish(ViewPictures{});
        }
        m_queue.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

std::shared_ptr<ViewPictureRequest> ViewPictureLoader::Start(const std::string& path) {
    auto request = std::make_shared<ViewPictureRequest>(path);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A request already being decoded has left the queue and is not cancelled here.
        for (auto& queued : m_queue) {
            queued->Cancel();
            queued->Finish(ViewPictures{});
        }
        m_queue.clear();
        m_queue.push_back(request);
    }
    m_wake.notify_one();
    return request;
}

void ViewPictureLoader::SetDecodeHookForTesting(std::function<void(const std::string&)> hook) {
    g_decodeHook.Set(std::move(hook));
}

void ViewPictureLoader::Run() {
    for (;;) {
        std::shared_ptr<ViewPictureRequest> request;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
            if (m_bStop) return;
            request = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (request->Cancelled()) continue;
        g_decodeHook.Run(request->Path());
        // The result is stored before the message is posted, so whoever handles the message finds
        // the request ready.
        request->Finish(DecodeViewPictures(request->Path(), true));
        ::PostMessage(m_hWake, m_nWakeMsg, 0, 0);
    }
}
