/*
 * Shows a vertical strip of picture thumbnails that are made on system pool threads. Each item
 * gets an id of its own; giving it a picture queues a work item that writes a small JPEG, fills in
 * a request shared with the item and posts the id to the window. The strip looks the id up among
 * its items, and the match shows the finished file. Requests pass between threads through their
 * done flag, while ids and controls belong to the window's thread. Running work is counted for the
 * whole program, and a strip's destructor waits for that count to reach zero.
 */
#include "canvas/MyDuiPreviewListUI.h"

#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ui/ShellThumbnail.h"
#include "platform/base/FileChecks.h"
#include "platform/win/windows.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

namespace {

// The longest side of a thumbnail, in pixels. It leaves 2 pixels on either side in the 110 wide
// frame, which has room for the 1 pixel border.
constexpr int kThumbSide = 106;

// A new thumbnail file name in the thumbnail folder.
std::string NewThumbnailPath() {
    // A GUID in braces takes 38 characters and a terminator, which fits the 40 below. With a fresh
    // name for each thumbnail, a worker does not overwrite a file that an item is showing.
    GUID guid{};
    CoCreateGuid(&guid);
    char text[40];
    StringFromGUID2(guid, text, sizeof text);
    std::string folder = WorkingFolders.m_strThumbnailDir;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder + "/" + text + ".jpg";
}

// What one work item needs. The shared request stays alive even if its item is deleted or given
// another picture meanwhile, and the window is fixed when the work is queued, so the worker
// touches no control.
struct ThumbWork {
    std::shared_ptr<PreviewThumbRequest> request;
    HWND window = nullptr;
};

// The thumbnail work items queued or running. A strip that goes waits for
// them, so that none is still at work while the program's statics go.
struct ThumbWorkCount {
    std::mutex mutex;
    std::condition_variable done;
    int running = 0;

    void Add() {
        std::lock_guard<std::mutex> lock(mutex);
        ++running;
    }
    void Remove() {
        {
            // The inner block releases the lock before the notification, so a woken waiter does
            // not run straight into it.
            std::lock_guard<std::mutex> lock(mutex);
            --running;
        }
        done.notify_all();
    }
    void WaitNone(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns at once when nothing is running. When the limit passes it gives up just as
        // quietly, so the caller cannot tell the two apart.
        done.wait_for(lock, limit, [this] { return running == 0; });
    }
};

ThumbWorkCount& ThumbWorks() {
    static auto* count = new ThumbWorkCount;  // outlives every worker
    return *count;
}

DWORD PreviewThumbnailWorkItem(LPVOID context) {
    // The work item owns its context from here, so each way out of this function frees it.
    std::unique_ptr<ThumbWork> work(static_cast<ThumbWork*>(context));
    // Takes the work off the count on every return and after a caught exception. A missed Remove
    // would make every later strip wait out its full limit.
    struct Finished {
        ~Finished() { ThumbWorks().Remove(); }
    } finished;
    PreviewThumbRequest& r = *work->request;
    try {
        if (!yp::base::IsRegularFile(r.strSourcePath)) {
            g_LogWriter.Error("[%s--%d]File Not Exist:%s", "MyDuiPreviewList", __LINE__, r.strSourcePath.c_str());
            return 0;
        }
        const std::string thumb = NewThumbnailPath();
        HBITMAP bitmap = nullptr;
        const SIZE box{kThumbSide, kThumbSide};
        const int hr = GetShellThumbnail(r.strSourcePath, &bitmap, &box);
        ThumbnailSize size;
        if (hr == 0 && bitmap) size = SaveBitmapToFile(&bitmap, thumb);
        // Reached with an empty size when the shell gave no bitmap or saving it failed. The
        // picture is then read and scaled here instead of giving up.
        if (size.cx <= 0 || size.cy <= 0) {
            g_LogWriter.Error("[%s--%d]GetShellThumbnailImage Failed For File:%s, HRESULT = %ld GLE = %d",
                              "MyDuiPreviewList", __LINE__, r.strSourcePath.c_str(), static_cast<long>(hr),
                              static_cast<int>(GetLastError()));
            const cv::Mat picture = cv::imread(r.strSourcePath, cv::IMREAD_COLOR);
            if (picture.empty()) {
                g_LogWriter.Error("[%s--%d]Cannot read the picture %s", "MyDuiPreviewList", __LINE__,
                                  r.strSourcePath.c_str());
                return 0;
            }
            // Fits the longer side to 106 and enlarges smaller pictures too. A 424 x 300 picture
            // has scale 0.25 and becomes 106 x 75; for 424 x 3 the height would be cut to 0, so it
            // is raised to 1, as resize needs a size that is not empty.
            const double scale = static_cast<double>(kThumbSide) / std::max(picture.cols, picture.rows);
            cv::Mat small;
            cv::resize(picture, small,
                       cv::Size(std::max(1, static_cast<int>(picture.cols * scale)),
                                std::max(1, static_cast<int>(picture.rows * scale))),
                       0, 0, cv::INTER_AREA);
            if (!cv::imwrite(thumb, small)) {
                g_LogWriter.Error("[%s--%d]Cannot write the thumbnail %s", "MyDuiPreviewList", __LINE__, thumb.c_str());
                return 0;
            }
            size = {small.cols, small.rows};
        }
        r.strThumbPath = thumb;
        r.nWidth = size.cx;
        r.nHeight = size.cy;
        // Must come after the three fields above: the release here pairs with the acquire in
        // ShowThumbnail, which is what makes them readable on the window's thread.
        r.done.store(true, std::memory_order_release);
        // Sends the id and not a pointer, since the item may be gone when the message arrives. The
        // step through an unsigned 32-bit value keeps a negative id from being sign-extended: -1
        // travels as 0xFFFFFFFF and is turned back on receipt.
        PostMessage(work->window, UIEVENT_PREVIEW_THUMB_READY,
                    static_cast<WPARAM>(static_cast<std::uint32_t>(r.nItemId)), 0);
    } catch (...) {
        // An exception must not leave a pool callback. If it came before done was set,
        // ShowThumbnail goes on ignoring the request.
        g_LogWriter.Error("[%s--%d]Catch Unknown Exception", "MyDuiPreviewList", __LINE__);
    }
    return 0;
}

// Ids of the items alive now: a new item never takes a live one's.
std::set<std::int32_t>& LiveIds() {
    // There is no lock, so items must be created and destroyed on one thread.
    static std::set<std::int32_t> ids;
    return ids;
}

std::int32_t NewItemId() {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    // Only the low 32 bits of the clock are kept, so an id can be negative and two quick calls can
    // get the same value. The loop then steps to the next free one: with 500 and 501 alive, a
    // clock value of 500 gives 502.
    auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(ticks & 0xFFFFFFFF));
    while (LiveIds().count(id)) ++id;
    // The id stays reserved until the destructor of the item that carries it gives it back.
    LiveIds().insert(id);
    return id;
}

}  // namespace

// ---- One item ---------------------------------------------------------------

CMyDuiPreviewListUI::CPreviewListItem::CPreviewListItem(std::int32_t id) : m_nItemId(id) {
    // The frame takes 110 of the 149 pixels and the caption 30, which leaves 9 over.
    SetFixedWidth(110);
    SetFixedHeight(149);
    auto* column = new CVerticalLayoutUI;
    m_pImageFrame = new CContainerUI;
    m_pImageFrame->SetName("ContainerImageFrame");
    m_pImageFrame->SetFixedWidth(110);
    m_pImageFrame->SetFixedHeight(110);
    m_pImageFrame->SetBorderSize(1);
    m_pImageFrame->SetBorderColor(0xFF7F7F7F);
    auto* imageHolder = new CVerticalLayoutUI;
    m_pImage = new CLabelUI;
    m_pImage->SetName("sub_ThumbImage");
    imageHolder->Add(m_pImage);
    m_pLoadingMark = new CVerticalLayoutUI;
    m_pLoadingMark->SetName("VerMark");
    auto* gap = new CControlUI;
    gap->SetFixedHeight(30);
    auto* dark = new CVerticalLayoutUI;
    dark->SetBkColor(0xBA111111);
    m_pLoadingGif = new CGifAnimUI;
    m_pLoadingGif->SetName("GifControl");
    m_pLoadingGif->SetFixedWidth(45);
    m_pLoadingGif->SetFixedHeight(8);
    // Centres the 45 wide animation in the 110 wide frame: (110 - 45) / 2 is 32.5, taken as 33.
    m_pLoadingGif->SetPadding(RECT{33, 30, 0, 0});
    m_pLoadingGif->SetBkImage("../Loading_preview.gif");
    dark->Add(m_pLoadingGif);
    m_pLoadingMark->Add(gap);
    m_pLoadingMark->Add(dark);
    // The picture goes in first and the loading mark second, so the mark is painted over the
    // picture while it is visible.
    m_pImageFrame->Add(imageHolder);
    m_pImageFrame->Add(m_pLoadingMark);
    m_pCaption = new CLabelUI;
    m_pCaption->SetName("sub_ThumbText");
    m_pCaption->SetFixedHeight(30);
    m_pCaption->SetFont(11);
    m_pCaption->SetTextColor(0xFFC4C4C4);
    m_pCaption->SetAttribute("endellipsis", "true");
    m_pCaption->SetAttribute("align", "center");
    column->Add(m_pImageFrame);
    column->Add(m_pCaption);
    Add(column);
}

CMyDuiPreviewListUI::CPreviewListItem::~CPreviewListItem() { LiveIds().erase(m_nItemId); }

void CMyDuiPreviewListUI::CPreviewListItem::SetItemText(const std::string& caption) {
    m_pCaption->SetText(caption.c_str());
    m_pCaption->SetToolTip(caption.c_str());
}

// Starts a new request each time and forgets the one before. Older work still runs and posts the
// same id, but ShowThumbnail looks only at the current request, so a late result cannot replace a
// newer picture.
void CMyDuiPreviewListUI::CPreviewListItem::SetImageFile(const std::string& path) {
    auto request = std::make_shared<PreviewThumbRequest>();
    request->nItemId = m_nItemId;
    request->strSourcePath = path;
    m_pRequest = request;
    auto* work = new ThumbWork{request, m_pManager ? m_pManager->GetPaintWindow() : nullptr};
    // Counted before it is queued: a fast worker could otherwise call Remove first and take the
    // count below zero.
    ThumbWorks().Add();
    if (!QueueUserWorkItem(PreviewThumbnailWorkItem, work, WT_TRANSFER_IMPERSONATION)) {
        // No worker will ever see this context, so it is freed and taken off the count here.
        delete work;
        ThumbWorks().Remove();
    }
}

void CMyDuiPreviewListUI::CPreviewListItem::SetLoading(int show) {
    m_pLoadingMark->SetVisible(show != 0);
    if (show)
        m_pLoadingGif->PlayGif();
    else
        m_pLoadingGif->StopGif();
}

bool CMyDuiPreviewListUI::CPreviewListItem::IsLoading() const { return m_pLoadingMark->IsVisible(); }

void CMyDuiPreviewListUI::CPreviewListItem::ShowThumbnail() {
    const std::shared_ptr<PreviewThumbRequest> r = m_pRequest;
    // Until done reads true the worker may still be writing the other fields, so none of them is
    // touched before this check.
    if (!r || !r->done.load(std::memory_order_acquire)) return;
    if (r->strThumbPath.empty() || !yp::base::IsRegularFile(r->strThumbPath) || r->strThumbPath == m_strThumbPath) return;
    // The thumbnail shown so far is this item's own file and is deleted once a new one replaces
    // it. The error code form keeps a failed delete from throwing.
    if (!m_strThumbPath.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_strThumbPath, ec);
    }
    m_strThumbPath = r->strThumbPath;
    m_pImage->SetFixedWidth(r->nWidth);
    m_pImage->SetFixedHeight(r->nHeight);
    m_pImage->SetBkImage(m_strThumbPath.c_str());
    m_pImage->SetToolTip(CPublicData::GetFileName(GetUserData()).c_str());
    // Before the first layout the frame's rectangle is empty, so its fixed size stands in for it.
    const RECT frame = m_pImageFrame->GetPos();
    const int fw = frame.right > frame.left ? frame.right - frame.left : m_pImageFrame->GetFixedWidth();
    const int fh = frame.bottom > frame.top ? frame.bottom - frame.top : m_pImageFrame->GetFixedHeight();
    // Centres the picture by its left and top padding: a 106 x 50 thumbnail in a 110 x 110 frame
    // gets 2 and 30.
    m_pImage->SetPadding(RECT{(fw - r->nWidth) / 2, (fh - r->nHeight) / 2, 0, 0});
    m_pImage->NeedParentUpdate();
    // Marks the result as used, so a repeated message changes nothing. The worker reads only the
    // id after setting done, so this write does not clash with it.
    r->strThumbPath.clear();
}

void CMyDuiPreviewListUI::CPreviewListItem::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_PREVIEW_THUMB_READY) {
        // Never handed on: the strip would send it back here.
        if (static_cast<std::int32_t>(static_cast<std::uint32_t>(event.wParam)) == m_nItemId) ShowThumbnail();
        return;
    }
    // Opens the file named in the user data, which UpdateItem sets on request and SetItemUserData
    // sets directly; while it is empty a double click does nothing.
    if (event.Type == UIEVENT_DBLCLICK) {
        const std::string file = GetUserData();
        if (!file.empty()) ShellExecute(nullptr, "open", file, "", "", SW_SHOWNORMAL);
        return;
    }
    CContainerUI::DoEvent(event);
}

// ---- The strip --------------------------------------------------------------

CMyDuiPreviewListUI::CMyDuiPreviewListUI() = default;
// The count covers all strips, so this also waits for work that another strip has queued. It
// blocks the calling thread for at most 10 seconds.
CMyDuiPreviewListUI::~CMyDuiPreviewListUI() {
    // A thumbnail takes well under a second; a stuck file system is not waited out.
    ThumbWorks().WaitNone(std::chrono::seconds(10));
}

LPCTSTR CMyDuiPreviewListUI::GetClass() const { return "MyDuiPreviewListUI"; }

LPVOID CMyDuiPreviewListUI::GetInterface(LPCTSTR pstrName) {
    // The name must match exactly and must not be null, since a std::string is built from it.
    if (std::string(pstrName) == "MyDuiPreviewList") return this;
    return CContainerUI::GetInterface(pstrName);
}

void CMyDuiPreviewListUI::EnsureInnerList() {
    // Built on the first CreateItem, so m_pList is null until then and the other methods have to
    // check it.
    if (m_pList) return;
    m_pThumbLayout = new CHorizontalLayoutUI;
    m_pThumbLayout->SetName("sub_ThumbVer");
    // An empty control without a width takes the space left over, which pushes the 136 wide list
    // to the right edge.
    m_pThumbLayout->Add(new CControlUI);
    m_pList = new CListUI;
    m_pList->SetFixedWidth(136);
    m_pList->EnableScrollBar(true, false);
    if (CScrollBarUI* bar = m_pList->GetVerticalScrollBar()) {
        bar->SetFixedWidth(6);
        bar->SetShowButton1(false);
        bar->SetShowButton2(false);
        const char* track = "../FileListBK_Preview.png";
        const char* thumb = "../FileListThumb_Preview.png";
        bar->SetBkNormalImage(track);
        bar->SetBkHotImage(track);
        bar->SetBkPushedImage(track);
        bar->SetBkDisabledImage(track);
        bar->SetThumbNormalImage(thumb);
        bar->SetThumbHotImage(thumb);
        bar->SetThumbPushedImage(thumb);
        bar->SetThumbDisabledImage(thumb);
    }
    m_pThumbLayout->Add(m_pList);
    Add(m_pThumbLayout);
}

CMyDuiPreviewListUI::CPreviewListItem* CMyDuiPreviewListUI::CreateItem(int index) {
    EnsureInnerList();
    auto* item = new CPreviewListItem(NewItemId());
    item->SetPadding(RECT{0, m_nItemGap, 0, 0});
    // A negative index, or one at or past the end, appends. On success the list owns the item; on
    // failure it is deleted below, which also frees its id.
    const bool added = index < 0 || index >= m_pList->GetCount() ? m_pList->Add(item) : m_pList->AddAt(item, index);
    if (!added) {
        delete item;
        return nullptr;
    }
    item->SetLoading(1);
    return item;
}

CMyDuiPreviewListUI::CPreviewListItem* CMyDuiPreviewListUI::AddItem(const std::string& first,
                                                                    const std::string& second) {
    CPreviewListItem* item = CreateItem(-1);
    if (!item) return nullptr;
    // The second path is used for the picture when it names an existing file, otherwise the first.
    // The item is already in the list by now, so it can have a paint manager whose window receives
    // the result.
    item->SetImageFile(yp::base::IsRegularFile(second) ? second : first);
    if (!first.empty()) item->SetItemText(CPublicData::GetFileName(second));
    NeedUpdate();
    return item;
}

CMyDuiPreviewListUI::CPreviewListItem* CMyDuiPreviewListUI::GetItem(int index) const {
    // Gives null for an index out of range and before the list is built, which the callers rely on
    // instead of checking for themselves. The cast holds because CreateItem fills the list with
    // this one type.
    if (!m_pList || index < 0 || index >= m_pList->GetCount()) return nullptr;
    return static_cast<CPreviewListItem*>(m_pList->GetItemAt(index));
}

int CMyDuiPreviewListUI::GetItemCount() const { return m_pList ? m_pList->GetCount() : 0; }

void CMyDuiPreviewListUI::UpdateItem(int index, const std::string& path, int, int setCaption, int setUserData) {
    if (index < 0) return;
    // An index equal to the count adds an item: with three items, index 3 makes a fourth while
    // index 4 finds nothing and is ignored.
    if (index == GetItemCount()) {
        if (CPreviewListItem* item = CreateItem(-1)) item->SetImageFile(path);
        NeedUpdate();
        return;
    }
    CPreviewListItem* item = GetItem(index);
    if (!item) return;
    // The old picture stays in place until the new thumbnail is ready, and the loading mark is
    // left as it is.
    item->SetImageFile(path);
    if (setCaption) item->SetItemText(CPublicData::GetFileName(path));
    if (setUserData) {
        item->SetUserData(path.c_str());
        item->SetToolTip(CPublicData::GetFileName(path).c_str());
    }
}

void CMyDuiPreviewListUI::InsertOrRemoveAt(int index, int count, const std::string&) {
    // Appending takes a negative index, since one at or past the end returns here. With three
    // items, index 1 and count 2 put new items at 1 and 2 and move the old item 1 to 3; a count of
    // 0 or less removes the single item at the index.
    if (index >= GetItemCount()) return;
    if (count > 0) {
        for (int i = 0; i < count; ++i) CreateItem(index < 0 ? -1 : index);
    } else if (index >= 0) {
        RemoveItemAt(index);
    }
    NeedUpdate();
}

void CMyDuiPreviewListUI::RemoveItemAt(int index) {
    // Covers both a missing list and a bad index. Work queued for the item is not cancelled; once
    // the item is gone, its result finds no match in DoEvent.
    if (!GetItem(index)) return;
    m_pList->RemoveAt(index);
}

void CMyDuiPreviewListUI::SetItemLoading(int index, int show) {
    if (CPreviewListItem* item = GetItem(index)) item->SetLoading(show);
}

void CMyDuiPreviewListUI::SetItemUserData(int index, const std::string& path) {
    if (CPreviewListItem* item = GetItem(index)) item->SetUserData(path.c_str());
}

void CMyDuiPreviewListUI::SetListRect(RECT rc) {
    const int h = rc.bottom - rc.top;
    m_nRows = h / kRowHeight;
    // Spreads the height left over by whole rows across the gaps above, between and below them. If
    // a row took 150, a height of 490 would give 3 rows, 40 left over and a gap of 40 / 4 = 10.
    // The added 1 avoids dividing by zero when not even one row fits; bottom must not be less than
    // top. Items already in the list keep their old gap.
    m_nItemGap = (h % kRowHeight) / (m_nRows + 1);
}

void CMyDuiPreviewListUI::EndDown() {
    // Like the three scroll calls below, this does nothing until the first item has built the
    // list.
    if (m_pList) m_pList->EndDown();
}
void CMyDuiPreviewListUI::PageUp() {
    if (m_pList) m_pList->PageUp();
}
void CMyDuiPreviewListUI::PageDown() {
    if (m_pList) m_pList->PageDown();
}
void CMyDuiPreviewListUI::HomeUp() {
    if (m_pList) m_pList->HomeUp();
}

void CMyDuiPreviewListUI::DoEvent(TEventUI& event) {
    if (event.Type != UIEVENT_PREVIEW_THUMB_READY) {
        CContainerUI::DoEvent(event);
        return;
    }
    // Undoes the widening done by the worker, so that negative ids compare equal again.
    const auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(event.wParam));
    for (int i = 0; i < GetItemCount(); ++i) {
        CPreviewListItem* item = GetItem(i);
        if (item->GetItemId() != id) continue;
        item->DoEvent(event);
        // Showing the thumbnail does not clear the loading mark; that is left to SetItemLoading.
        // An item still marked at this point makes the strip scroll to its end.
        if (item->IsLoading()) EndDown();
        return;
    }
}
