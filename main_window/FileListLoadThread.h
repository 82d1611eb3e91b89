#pragma once
// The file-list loader: a thread with its own message queue that copies the
// files of an import into a fresh working folder, builds their records in
// name order, and then hands the list rows to the main window one by one at
// a steady pace. It touches no window: it only posts messages.
#include "core/PublicData.h"
#include "platform/win/WinMessages.h"

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CMyDuiListviewUI;

// Thread messages of the loader.
inline constexpr UINT WM_LOADER_LOAD_FILES = 1348;    // wParam view mode, lParam the list control
inline constexpr UINT WM_LOADER_IMPORT_FILES = 1408;  // 0, 0

// Pause between two rows, so that the user-interface thread paints between them.
inline constexpr DWORD kRowPacingMs = 5;

class CFileListLoadThread {
public:
    using NotifyList = std::vector<std::pair<HWND, UINT>>;

    CFileListLoadThread() = default;
    // Stops the thread: work in progress ends at the next file or row, and
    // nothing is posted after the destructor has returned.
    ~CFileListLoadThread();
    CFileListLoadThread(const CFileListLoadThread&) = delete;
    CFileListLoadThread& operator=(const CFileListLoadThread&) = delete;

    // Starts the thread; it accepts requests as soon as this returns.
    bool CreateThread();
    DWORD GetThreadId() const { return m_threadId; }

    // Import: copies the files, builds the records, then posts every
    // (window, message) of notify. The progress window, when set, gets
    // progressMsg after each file (wParam the count, lParam files done).
    void StartCopyFiles(std::vector<std::string> files, const NotifyList& notify, HWND progressWnd, UINT progressMsg);
    // Rows of the last import: one nodeMsg per record (wParam a new
    // stu_ListItem the receiver frees), then doneMsg.
    void RequestListNodes(HWND nodeWnd, UINT nodeMsg, UINT doneMsg, int viewMode, CMyDuiListviewUI* list);

    // The records of the last import in name order, and their paths.
    std::vector<ImageUnitCells> GetLoadedRecords() const;
    std::vector<std::string> GetSortedPaths() const;

    // The folder the last import copied into (for tests).
    std::string GetLastTargetFolder() const;

private:
    void Run(std::promise<void>* ready);
    void ImportFiles();
    void BuildNodes(int viewMode, CMyDuiListviewUI* list);
    static std::string MakeTargetFolder();

    mutable std::mutex m_lock;
    std::vector<ImageUnitCells> m_vecLoadedRecords;
    UINT m_nProgressMsg = 0;
    NotifyList m_vecImportNotify;
    HWND m_hNodeWnd = nullptr;
    UINT m_nNodeMsg = 0;
    UINT m_nNodesDoneMsg = 0;
    HWND m_hProgressWnd = nullptr;
    std::vector<std::string> m_vecFiles;
    std::string m_strTargetFolder;

    std::thread m_thread;
    DWORD m_threadId = 0;
    std::atomic<bool> m_bStop{false};
};
