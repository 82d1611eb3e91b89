/*
 * Runs imports and list filling on one worker thread that takes its orders from its message queue.
 * A caller stores the request's data in members under m_lock and posts a thread message; Run
 * receives it and calls ImportFiles or BuildNodes, which copy what they need under the lock and
 * then work without it. ImportFiles puts the sorted paths back into m_vecFiles, and BuildNodes
 * makes its rows from that list. CreateThread has to come before the first request, because
 * requests are posted to m_threadId.
 */
#include "main_window/FileListLoadThread.h"

#include "canvas/MyDuiListviewUI.h"
#include "core/LogWriter.h"
#include "platform/win/WinTime.h"

#include <filesystem>

namespace fs = std::filesystem;

CFileListLoadThread::~CFileListLoadThread() {
    // The flag is set before the WM_QUIT: the message only wakes a thread that waits in
    // GetMessage, while a running import or row loop notices m_bStop. The join keeps the members
    // alive until the thread has left them.
    m_bStop = true;
    if (m_thread.joinable()) {
        PostThreadMessage(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }
}

bool CFileListLoadThread::CreateThread() {
    if (m_thread.joinable()) return true;
    // Run signals once its queue exists and m_threadId is set. Without this wait a request could
    // be posted to id 0 or to a thread that has no queue yet, and would be lost.
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    m_thread = std::thread([this, &ready] { Run(&ready); });
    started.wait();
    return true;
}

void CFileListLoadThread::Run(std::promise<void>* ready) {
    EnsureThreadMessageQueue();
    m_threadId = GetCurrentThreadId();
    ready->set_value();
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        // Requests queued ahead of the WM_QUIT come out first, so the flag is checked before
        // acting on each of them.
        if (m_bStop) break;
        if (msg.hwnd) {
            DispatchMessage(&msg);
        } else if (msg.message == WM_LOADER_IMPORT_FILES) {
            ImportFiles();
        } else if (msg.message == WM_LOADER_LOAD_FILES) {
            BuildNodes(static_cast<int>(msg.wParam), reinterpret_cast<CMyDuiListviewUI*>(msg.lParam));
        }
    }
}

void CFileListLoadThread::StartCopyFiles(std::vector<std::string> files, const NotifyList& notify, HWND progressWnd,
                                         UINT progressMsg) {
    {
        // The message carries no data, so the request must be complete in the members before it is
        // posted.
        std::lock_guard<std::mutex> hold(m_lock);
        m_vecFiles = std::move(files);
        m_vecImportNotify = notify;
        m_hProgressWnd = progressWnd;
        m_nProgressMsg = progressMsg;
    }
    PostThreadMessage(m_threadId, WM_LOADER_IMPORT_FILES, 0, 0);
}

void CFileListLoadThread::RequestListNodes(HWND nodeWnd, UINT nodeMsg, UINT doneMsg, int viewMode,
                                           CMyDuiListviewUI* list) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_hNodeWnd = nodeWnd;
        m_nNodeMsg = nodeMsg;
        m_nNodesDoneMsg = doneMsg;
    }
    // View mode and list travel in the message itself. As the queue is worked off in order, a call
    // made right after StartCopyFiles gets the rows of that import.
    PostThreadMessage(m_threadId, WM_LOADER_LOAD_FILES, static_cast<WPARAM>(viewMode), reinterpret_cast<LPARAM>(list));
}

std::vector<ImageUnitCells> CFileListLoadThread::GetLoadedRecords() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_vecLoadedRecords;
}

std::vector<std::string> CFileListLoadThread::GetSortedPaths() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_vecFiles;
}

std::string CFileListLoadThread::GetLastTargetFolder() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_strTargetFolder;
}

// A folder of its own for every import, even for two in the same tick.
std::string CFileListLoadThread::MakeTargetFolder() {
    std::string base = WorkingFolders.m_strBase4ImpDir;
    if (!base.empty() && base.back() == '/') base.pop_back();
    std::error_code ec;
    fs::create_directories(base, ec);
    const std::string stem = base + "/" + std::to_string(GetTickCount());
    std::string folder = stem;
    for (int n = 1; n < 10000; ++n) {
        // An existing folder makes create_directory return false without setting ec, so the next
        // suffix is tried: 5000, then 5000_1, then 5000_2. A real error ends the search, and the
        // path is returned although no folder was made.
        if (fs::create_directory(folder, ec)) return folder;
        if (ec) break;
        folder = stem + "_" + std::to_string(n);
    }
    LOG_ERROR("Create Import Folder Failed---Folder = %s, ErrorCode = %d", folder.c_str(), ec.value());
    return folder;
}

void CFileListLoadThread::ImportFiles() {
    std::vector<std::string> files;
    NotifyList notify;
    HWND progressWnd = nullptr;
    UINT progressMsg = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Emptied at the start, so GetLoadedRecords returns nothing until the new import is
        // complete.
        m_vecLoadedRecords.clear();
        files = m_vecFiles;
        notify = m_vecImportNotify;
        progressWnd = m_hProgressWnd;
        progressMsg = m_nProgressMsg;
    }
    const std::string folder = MakeTargetFolder();
    NameGroupList groups;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (m_bStop) return;
        const fs::path source(files[i]);
        // Same-named files of one import get names of their own.
        const std::string base = folder + "/" + source.stem().string();
        const std::string copy = CPublicData::MakeUniqueFileName(base, source.extension().string());
        std::error_code ec;
        // A failed copy is only logged. The file still gets its record, with the intended copy
        // path in it, and still counts as progress.
        if (!fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec)) {
            LOG_ERROR("Copy File Failed---ErrorCode = %d, filename = %s", ec.value(), files[i].c_str());
        }
        ImageUnitCells record = CPublicData::MakeFileRecord(files[i], folder);
        record.strImportCopyPath = copy;
        CPublicData::AddToNameGroups(groups, std::move(record));
        if (progressWnd)
            PostMessage(progressWnd, progressMsg, static_cast<WPARAM>(files.size()), static_cast<LPARAM>(i + 1));
    }
    CPublicData::SortNameGroups(groups);
    {
        // Folder, paths and records are replaced under one lock, so no getter sees half of an
        // import.
        std::lock_guard<std::mutex> hold(m_lock);
        m_strTargetFolder = folder;
        m_vecFiles.clear();
        for (CRulesAndCount& group : groups) {
            for (ImageUnitCells& record : group.m_items) {
                // The path is taken before the record is moved, since the move may leave its
                // strings empty.
                m_vecFiles.push_back(record.strFilePath);
                m_vecLoadedRecords.push_back(std::move(record));
            }
        }
    }
    // Posted after the results are stored, so a receiver can read them as soon as the message
    // arrives. An empty import also gets here.
    for (const auto& [window, message] : notify) PostMessage(window, message, 0, 0);
}

// The rows of the last import; the receiver builds each node on its own
// thread (in the view mode it asked for) and numbers it by its place.
void CFileListLoadThread::BuildNodes(int /*viewMode*/, CMyDuiListviewUI* list) {
    std::vector<std::string> paths;
    HWND nodeWnd = nullptr;
    UINT nodeMsg = 0;
    UINT doneMsg = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        paths = m_vecFiles;
        nodeWnd = m_hNodeWnd;
        nodeMsg = m_nNodeMsg;
        doneMsg = m_nNodesDoneMsg;
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (m_bStop) return;
        auto* item = new stu_ListItem;
        item->nIndex = static_cast<int>(i);
        item->bThumbLoaded = 0;
        item->strPath = paths[i];
        item->pOwner = list;
        // Once posted, the item belongs to the receiver; when posting fails nobody else will free
        // it, so it is deleted here.
        if (!PostMessage(nodeWnd, nodeMsg, reinterpret_cast<WPARAM>(item), 0)) delete item;
        Sleep(kRowPacingMs);
    }
    // A stop that came during the last pause holds back the done message too.
    if (!m_bStop) PostMessage(nodeWnd, doneMsg, 0, 0);
}
