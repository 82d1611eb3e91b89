/*
 * Fills a tree list with one row per file and gives the rows near the visible part thumbnails made
 * by worker threads. m_vecItems runs parallel to the rows, so code that adds, removes or moves a
 * row has to change both. Scrolling, painting and row removal post messages to m_hWake, which lead
 * to LoadVisibleThumbnails on the UI thread; it submits a job per row still in need. A job works
 * through the shared ThumbnailSink and holds no pointer to the list; the sink posts a wake-up, and
 * ApplyThumbnails puts the finished files into the rows.
 */
#include "canvas/MyDuiListviewUI.h"

#include "canvas/ThumbnailWorkers.h"
#include "canvas/WorkerTestHook.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/SystemHelpers.h"
#include "core/ui/ShellThumbnail.h"
#include "platform/win/WinMessages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>

int32_t g_bFileListReady = 1;

namespace {

WorkerTestHook g_thumbnailHook;

// Messages of the list's own UI-thread handle.
constexpr UINT kWakeThumbnails = WM_USER + 1;
constexpr UINT kWakeRefresh = WM_USER + 2;
constexpr UINT kWakeScrollCheck = WM_USER + 3;

std::string ThumbnailFolder() {
    std::string dir = WorkingFolders.m_strThumbnailDir;
    if (dir.empty()) dir = CPublicData::GetYelkTempPath() + "thumbnail";
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir;
}

// Worker side: writes the thumbnail file of path and sizes it for the box.
FileListThumbnail MakeRowThumbnail(int index, const std::string& path) {
    FileListThumbnail result;
    result.nIndex = index;
    result.strPath = path;
    const std::string dir = ThumbnailFolder();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    result.strThumbFile = dir + "/" + std::to_string(NextThumbnailIndex()) + ".jpg";
    const ThumbnailSize size = MakeThumbnailFile(path, result.strThumbFile);
    const float box = static_cast<float>(CMyDuiListviewUI::kThumbBox);
    // The tighter side sets the scale and the shape is kept: a picture twice as wide as the box
    // and exactly as tall has s = 2, giving the full box width and half its height.
    const float s = std::max(static_cast<float>(size.cx) / box, static_cast<float>(size.cy) / box);
    if (s > 0.0f) {
        result.nWidth = static_cast<int32_t>(static_cast<float>(size.cx) / s);
        result.nHeight = static_cast<int32_t>(static_cast<float>(size.cy) / s);
    } else {
        // A size of 0 x 0 gives s = 0, which must not be divided by; the row then gets the full
        // square.
        result.nWidth = result.nHeight = CMyDuiListviewUI::kThumbBox;
    }
    return result;
}

bool IsScrollKey(TCHAR key) {
    switch (key) {
        case VK_RETURN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_UP:
        case VK_DOWN:
            return true;
        default:
            return false;
    }
}

}  // namespace

// What one list shares with its thumbnail jobs: the stop flag, the finished
// results and the handle that wakes the list on the UI thread. Jobs keep it
// alive after the list is gone; once stopped, results are dropped.
class ThumbnailSink {
public:
    explicit ThumbnailSink(HWND wake) : m_wake(wake) {}
    bool Enabled() const { return m_enabled.load(); }
    void Stop() {
        // Cleared before the lock is taken: a Deliver already holding the lock has its result
        // wiped by the clear below, and a later one sees the flag and drops its own. Jobs under
        // way go on running.
        m_enabled = false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_results.clear();
    }
    // Stops and waits for the jobs already making a thumbnail: none may
    // outlive the list (at the program's end its libraries go next).
    void StopAndWait() {
        Stop();
        // After Stop no Begin succeeds, so m_running can only fall; the wait lets go of the mutex
        // so that End can lower it.
        std::unique_lock<std::mutex> lock(m_mutex);
        // A thumbnail takes well under a second; a stuck file system is not waited out.
        m_idle.wait_for(lock, std::chrono::seconds(10), [this] { return m_running == 0; });
    }
    // Worker side, around one job: false once stopped (the job is dropped).
    bool Begin() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checked under the same lock as the count: otherwise StopAndWait could see zero jobs
        // between this test and the increment and return while one starts.
        if (!m_enabled) return false;
        ++m_running;
        return true;
    }
    void End() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_running == 0) m_idle.notify_all();
    }
    // Worker side; the list is woken once for every bunch of results.
    void Deliver(FileListThumbnail&& result) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_enabled) return;
            m_results.push_back(std::move(result));
            // Only the first result since the last Take posts. If three finish before the list
            // wakes, one message is posted and Take returns all three.
            wake = !m_wakePosted;
            m_wakePosted = true;
        }
        if (wake) ::PostMessage(m_wake, kWakeThumbnails, 0, 0);
    }
    // UI side.
    std::vector<FileListThumbnail> Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Reset under the same lock that empties the results, so a result delivered just
        // afterwards posts a wake-up of its own and is not left lying.
        m_wakePosted = false;
        return std::exchange(m_results, {});
    }

private:
    std::atomic<bool> m_enabled{true};
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;
    std::vector<FileListThumbnail> m_results;
    bool m_wakePosted = false;
    HWND m_wake;
};

CMyDuiListviewUI::CMyDuiListviewUI() {
    SetTextCallback(this);
    m_hWake = ::RegisterWindowHandle([this](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == kWakeThumbnails) ApplyThumbnails();
        if (msg == kWakeRefresh) RunRefresh();
        if (msg == kWakeScrollCheck) CheckScrollThumbnails(0);
        return 0;
    });
    m_sink = std::make_shared<ThumbnailSink>(m_hWake);
}

CMyDuiListviewUI::~CMyDuiListviewUI() {
    if (m_pManager) m_pManager->RemoveMessageFilter(this);
    // Has to come before the handle is unregistered, since a running job still posts to it from
    // Deliver.
    m_sink->StopAndWait();
    ::UnregisterWindowHandle(m_hWake);
    m_vecItems.clear();
}

LPCTSTR CMyDuiListviewUI::GetClass() const { return "MyDuiListviewUI"; }

LPVOID CMyDuiListviewUI::GetInterface(LPCTSTR pstrName) {
    // The pointer leaves as void*, so it is converted to the interface first: the caller can only
    // cast it back to IMyDuiListview, whose part may lie at another address than this.
    if (std::strcmp(pstrName, kMyDuiListviewInterface) == 0) return static_cast<IMyDuiListview*>(this);
    return CTreeViewUI::GetInterface(pstrName);
}

LPCTSTR CMyDuiListviewUI::GetItemText(CControlUI*, int iItem, int iSubItem) {
    if (iSubItem != 0 || iItem < 0 || iItem >= static_cast<int>(m_vecItems.size())) return "";
    return m_vecItems[iItem].strPath.c_str();
}

HWND CMyDuiListviewUI::OwnerWindow() const { return m_pManager ? m_pManager->GetPaintWindow() : nullptr; }

CTreeNodeUI* CMyDuiListviewUI::GetNode(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    CControlUI* item = GetItemAt(index);
    return item ? static_cast<CTreeNodeUI*>(item->GetInterface("TreeNode")) : nullptr;
}

CControlUI* CMyDuiListviewUI::GetThumbImage(int index) const { return FindByName(GetNode(index), "sub_ThumbImage"); }

// Depth first, root included, and the first match wins. A null root is accepted, so the result of
// GetNode can be passed straight in.
CControlUI* CMyDuiListviewUI::FindByName(CControlUI* root, LPCTSTR name) {
    if (!root) return nullptr;
    if (root->GetName() == name) return root;
    auto* container = static_cast<IContainerUI*>(root->GetInterface("IContainer"));
    if (!container) return nullptr;
    for (int i = 0; i < container->GetCount(); ++i)
        if (CControlUI* found = FindByName(container->GetItemAt(i), name)) return found;
    return nullptr;
}

// ---- Loading -----------------------------------------------------------------

void CMyDuiListviewUI::LoadFileList(FileListLoadRequest request) {
    m_nClickedRow = -1;
    DropRoom();
    m_nThumbnailMode = request.nThumbnailMode;
    m_nLoadMode = request.nLoadMode;
    auto append = [this, &request](int first) {
        for (std::size_t i = 0; i < request.files.size(); ++i)
            m_vecItems.push_back(stu_ListItem{first + static_cast<int32_t>(i), 0, std::move(request.files[i]), this});
    };
    // Mode 0 replaces the list, mode 2 adds at the end, mode 1 replaces what follows the selected
    // row. With row 2 of six selected, keep is 3: rows 3 to 5 go and the new files start at index
    // 3. With no selection GetCurSel is -1, keep is 0 and all rows go.
    if (m_nLoadMode == 0) {
        ClearAll();
        append(0);
    } else if (m_nLoadMode == 2) {
        append(GetCount());
    } else if (m_nLoadMode == 1) {
        const int keep = GetCurSel() + 1;
        while (static_cast<int>(m_vecItems.size()) > keep) {
            m_vecItems.pop_back();
            if (GetCount() > 0) RemoveAt(GetCount() - 1);
        }
        append(keep);
    }
    AddListItemInThread();
}

void CMyDuiListviewUI::AddListItemInThread() {
    const std::vector<stu_ListItem> items = m_vecItems;
    // Entries that already have rows are skipped: with 3 rows kept and 2 files added, nodes are
    // made for entries 3 and 4.
    const std::size_t start = m_nLoadMode == 0 ? 0 : static_cast<std::size_t>(GetCount());
    g_bFileListReady = 0;
    try {
        for (std::size_t i = start; i < items.size(); ++i) {
            auto* node = new CTreeNodeUI;
            if (CPublicData::InitFileListNode(items[i].strPath, node, m_nThumbnailMode, this) != 0) delete node;
        }
    } catch (...) {
        LOG_ERROR("---AddListItemInThread Error---LastError:%d", static_cast<int>(GetLastError()));
    }
    g_bFileListReady = 1;
    const HWND owner = OwnerWindow();
    ::PostMessage(owner, WM_LIST_ITEMS_ADDED, 0, 0);
    // Posted second, so the message about the new rows arrives before the one that selects; a
    // pending select is used once.
    if (m_bPendingSelect == 1) {
        ::PostMessage(owner, WM_SELECT_LIST_NODE, 0, 0);
        m_bPendingSelect = 0;
    }
}

void CMyDuiListviewUI::ClearAll() {
    m_nClickedRow = -1;
    m_bPressNoted = false;
    DropRoom();
    // No real scroll position is -1, so the next check counts as a move even at the top.
    m_nLastScrollPos = -1;
    m_vecItems.clear();
    RemoveAll();
}

void CMyDuiListviewUI::RemoveItem(int index) {
    if (!GetNode(index)) return;
    DropRoom();
    m_bPressNoted = false;
    RemoveAt(index);
    if (index < static_cast<int>(m_vecItems.size())) m_vecItems.erase(m_vecItems.begin() + index);
    // Rows from below move into view and may lack thumbnails. Jobs already submitted carry the old
    // index; ApplyThumbnail finds their rows by path.
    RefreshThumbnails();
}

bool CMyDuiListviewUI::MoveItem(int from, int to) {
    CTreeNodeUI* node = GetNode(from);
    if (!node || to < 0 || to >= GetCount()) return false;
    if (from == to) return true;
    DropRoom();
    if (!SetItemIndex(node, to)) return false;
    if (from < static_cast<int>(m_vecItems.size()) && to < static_cast<int>(m_vecItems.size())) {
        const auto first = m_vecItems.begin();
        // Shifts the entries between the two places by one. With A B C D, moving 1 to 3 gives A C
        // D B and moving 3 to 1 gives A D B C.
        if (from < to)
            std::rotate(first + from, first + from + 1, first + to + 1);
        else
            std::rotate(first + to, first + from, first + from + 1);
        for (std::size_t i = 0; i < m_vecItems.size(); ++i) m_vecItems[i].nIndex = static_cast<int32_t>(i);
    }
    return true;
}

// ---- Thumbnails ----------------------------------------------------------------

void CMyDuiListviewUI::LoadThumbnail(int index, int force) {
    LoadThumbnailInBatch(index, force, ThumbnailWorkers::Instance().NewBatch());
}

void CMyDuiListviewUI::LoadThumbnailInBatch(int index, int force, std::uint64_t batch) {
    if (index < 0 || index >= GetCount()) return;
    if (m_nThumbnailMode != 1 && force == 0) return;
    // Marked on submission, so a later pass does not ask again for a row already at full height.
    if (index < static_cast<int>(m_vecItems.size())) m_vecItems[index].bThumbLoaded = 1;
    CTreeNodeUI* node = GetNode(index);
    if (!node) return;
    std::string path = node->GetUserData();
    std::shared_ptr<ThumbnailSink> sink = m_sink;
    ThumbnailWorkers::Instance().Submit(batch, [sink, index, path = std::move(path)] {
        if (!sink->Begin()) return;
        // End runs on leaving the scope, thus after Deliver: while the count is above zero a job
        // may still post to the wake handle.
        struct Ending {
            ThumbnailSink& sink;
            ~Ending() { sink.End(); }
        } ending{*sink};
        g_thumbnailHook.Run(path);
        sink->Deliver(MakeRowThumbnail(index, path));
    });
}

void CMyDuiListviewUI::LoadVisibleThumbnails(int useFirstVisibleIndex) {
    const int n = GetCount();
    if (n == 0) return;
    const SIZE pos = GetScrollPos(), range = GetScrollRange();
    // Estimates the first row from the scroll position: 300 of a range of 1200 in 200 rows gives
    // row 50. A set m_nFirstVisibleIndex takes its place when the caller asks for it, and is reset
    // after the pass.
    const double ratio = pos.cy == 0 || range.cy == 0 ? 0.0 : static_cast<double>(pos.cy) / range.cy;
    const int first =
        m_nFirstVisibleIndex != -1 && useFirstVisibleIndex != 0 ? m_nFirstVisibleIndex : static_cast<int>(n * ratio);
    // Goes back by a full view: at the very bottom the ratio is 1 and first equals n, past the
    // last row, though the rows showing are those above it.
    const int start = std::max(0, first - GetHeight() / kThumbRowHeight - kRowsAbove);
    // The last bound keeps m_vecItems[row] in range when there are more rows than entries.
    const int last = std::min({first + kRowsBelow, n - 1, static_cast<int>(m_vecItems.size()) - 1});
    const std::uint64_t batch = ThumbnailWorkers::Instance().NewBatch();
    for (int row = start; row <= last; ++row) {
        CTreeNodeUI* node = GetNode(row);
        if (!node) continue;
        if (!m_vecItems[row].bThumbLoaded || node->GetHeight() < kThumbRowHeight) LoadThumbnailInBatch(row, 0, batch);
    }
    m_nFirstVisibleIndex = -1;
}

void CMyDuiListviewUI::RefreshThumbnails() {
    if (GetCount() == 0) return;
    // Many calls in one turn (a node per loader message) make one pass.
    if (m_bRefreshPending) return;
    m_bRefreshPending = true;
    ::PostMessage(m_hWake, kWakeRefresh, 0, 0);
}

void CMyDuiListviewUI::RunRefresh() {
    // Cleared before the work, so a request made during the layout posts another pass.
    m_bRefreshPending = false;
    if (GetCount() == 0) return;
    if (m_pManager) m_pManager->UpdateLayout();
    LoadVisibleThumbnails(0);
}

void CMyDuiListviewUI::CheckScrollThumbnails(int force) {
    const int pos = GetScrollPos().cy;
    if (pos == m_nLastScrollPos && force == 0) return;
    m_nLastScrollPos = pos;
    if (m_nThumbnailMode == 1) RefreshThumbnails();
}

void CMyDuiListviewUI::ResetThumbnailFlags() {
    for (auto& item : m_vecItems) item.bThumbLoaded = 0;
}

void CMyDuiListviewUI::SetThumbnailHookForTesting(std::function<void(const std::string&)> hook) {
    g_thumbnailHook.Set(std::move(hook));
}

void CMyDuiListviewUI::StopThumbnails() {
    m_bThumbnailsEnabled = 0;
    m_sink->Stop();
}

void CMyDuiListviewUI::ApplyThumbnails() {
    for (const FileListThumbnail& result : m_sink->Take()) {
        if (!m_bThumbnailsEnabled) return;
        ApplyThumbnail(result);
    }
}

void CMyDuiListviewUI::ApplyThumbnail(const FileListThumbnail& result) {
    CTreeNodeUI* node = GetNode(result.nIndex);
    if (!node || node->GetUserData() != result.strPath) {
        // The row moved (a row above it was removed): find the file's row.
        node = nullptr;
        for (int i = 0; i < GetCount() && !node; ++i) {
            CTreeNodeUI* candidate = GetNode(i);
            if (candidate && candidate->GetUserData() == result.strPath) node = candidate;
        }
        if (!node) return;
    }
    CControlUI* image = FindByName(node, "sub_ThumbImage");
    CControlUI* column = FindByName(node, "sub_Thumb_Ver");
    if (!image || !column) return;
    const std::string previous = image->GetBkImage();
    image->SetFixedHeight(result.nHeight);
    column->SetFixedWidth(result.nWidth);
    image->SetBkImage(result.strThumbFile.c_str());
    // Dropped from the manager only after the row has the new file, and not when both names are
    // equal, which would drop the image just set.
    if (m_pManager && !previous.empty() && previous != result.strThumbFile) m_pManager->RemoveImage(previous.c_str());
    image->NeedUpdate();
}

// ---- Events ----------------------------------------------------------------------

void CMyDuiListviewUI::DoEvent(TEventUI& event) {
    const bool moves = (event.Type == UIEVENT_KEYDOWN && IsScrollKey(event.chKey)) || event.Type == UIEVENT_SCROLLWHEEL;
    if (moves) {
        // The user moves the list: the room a click made goes first, and
        // the rows under the pointer are then the ones the user sees.
        m_nClickedRow = -1;
        m_bPressNoted = false;
        DropRoom();
    }
    CTreeViewUI::DoEvent(event);
    // Comes after the base class, which does the scrolling; earlier the position would still be
    // the old one.
    if (moves || event.Type == UIEVENT_BUTTONUP) CheckScrollThumbnails(0);
}

// The scroll check is posted, not run inside the paint. Paints before it arrives may post more;
// the first check stores the position and the others find it unchanged.
void CMyDuiListviewUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    CTreeViewUI::DoPaint(hDC, rcPaint);
    // A scroll by the bar itself comes with no event of the list's own.
    if (m_nThumbnailMode == 1 && GetScrollPos().cy != m_nLastScrollPos) ::PostMessage(m_hWake, kWakeScrollCheck, 0, 0);
}
