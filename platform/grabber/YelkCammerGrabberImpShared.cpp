// The grabber object, its log and the records it hands out.
#include "platform/grabber/YelkCammerGrabberImpShared.h"
#include "platform/grabber/YelkCammerGrabberImpLive.h"
#include "platform/grabber/YelkCammerGrabberImpPlayer.h"
#include "platform/win/WinMessages.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vidrel {
// Keeps the state the grabber's parts share and hands records to the notify window as raw pointers
// inside messages. PostRecord enters a record in a set before posting it, the receiver gives it
// back through Take, and the destructor frees what never returned once the player and live parts
// are gone. The set, window, rectangle and log path are read and changed under one lock. Times
// come from a steady clock, so setting the system time does not disturb playing.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace vidrel

namespace {
constexpr std::int32_t kRecordTag = 0x56524C44;  // "VRLD"
}

HWND CYelkCammerGrabberImp::Shared::Notify() const {
    std::lock_guard g(lock);
    return notify;
}

vidrel::Box CYelkCammerGrabberImp::Shared::Rect() const {
    std::lock_guard g(lock);
    return rect;
}

void CYelkCammerGrabberImp::Shared::Post(UINT message, WPARAM wParam, LPARAM lParam) const {
    const HWND w = Notify();
    if (w && message) PostMessage(w, message, wParam, lParam);
}

bool CYelkCammerGrabberImp::Shared::PostRecord(UINT message, std::int64_t value, std::int32_t kind, std::uint64_t bytes,
                                               std::int64_t marker) {
    const HWND w = Notify();
    if (!w || !message) return false;
    auto* r = new VidrelRecord{value, kind, kRecordTag, {marker, 0}, bytes};
    {
        std::lock_guard g(lock);
        // Entered before posting, because the window's thread may give the record back before
        // PostMessage returns.
        records.insert(r);
    }
    if (!PostMessage(w, message, reinterpret_cast<WPARAM>(r), 0)) {
        // Nobody will receive the record, so it is removed and freed here.
        Take(r);
        return false;
    }
    return true;
}

bool CYelkCammerGrabberImp::Shared::Take(VidrelRecord* record, std::int64_t* marker) {
    if (!record) return false;
    std::lock_guard g(lock);
    // Looks up the pointer's value without following it, so a pointer already given back is simply
    // not found.
    if (records.erase(record) == 0) return false;  // not ours, or given back already
    if (marker) *marker = record->reserved[0];
    delete record;
    return true;
}

int CYelkCammerGrabberImp::Shared::Outstanding() const {
    std::lock_guard g(lock);
    return static_cast<int>(records.size());
}

void CYelkCammerGrabberImp::Shared::FreeAll() {
    std::lock_guard g(lock);
    for (VidrelRecord* r : records) delete r;
    records.clear();
}

void CYelkCammerGrabberImp::Shared::Log(const std::string& text) const {
    std::string file;
    {
        std::lock_guard g(lock);
        file = logFile;
    }
    if (file.empty()) return;
    // A changed path is noticed at the next line, which opens the new file. If that fails, the
    // line is dropped.
    if (log.Path() != file && !log.Open(file)) return;
    const yp::base::LocalTime now = yp::base::LocalNow();
    log.WriteLineF("%02d:%02d:%02d-ERROR:%s", now.tm.tm_hour, now.tm.tm_min, now.tm.tm_sec, text.c_str());
}

CYelkCammerGrabberImp* CYelkCammerGrabberImp::CreateSelfInstance(HWND notifyWindow, int left, int top, int right,
                                                                 int bottom) {
    auto* grabber = new CYelkCammerGrabberImp;
    grabber->m_shared->notify = notifyWindow;
    grabber->m_shared->rect = vidrel::Box{left, top, right, bottom};
    return grabber;
}

// Live and Player receive the raw pointer of m_shared, so that member has to be declared, and
// thereby built, before them.
CYelkCammerGrabberImp::CYelkCammerGrabberImp()
    : m_shared(std::make_shared<Shared>()),
      m_live(std::make_unique<Live>(m_shared.get())),
      m_player(std::make_unique<Player>(m_shared.get())) {}

CYelkCammerGrabberImp::~CYelkCammerGrabberImp() {
    // Threads first: nothing posts or reads after this.
    m_player.reset();
    m_live.reset();
    m_shared->FreeAll();
}

// The object deletes itself; the caller's pointer must not be used afterwards.
void CYelkCammerGrabberImp::Release() { delete this; }

void CYelkCammerGrabberImp::SetLogFile(const std::string& path) {
    {
        std::lock_guard g(m_shared->lock);
        m_shared->logFile = path;
    }
    // Called after the lock is released, so the live part may take it or write to the log.
    m_live->UseLogFile(path);
}

void CYelkCammerGrabberImp::SetNotifyWindow(HWND window) {
    std::lock_guard g(m_shared->lock);
    m_shared->notify = window;
}

void CYelkCammerGrabberImp::Log(const std::string& text) const { m_shared->Log(text); }

int CYelkCammerGrabberImp::OutstandingRecords() const { return m_shared->Outstanding(); }
