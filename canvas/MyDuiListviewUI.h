#pragma once
// The file list: one tree node per file, as a thumbnail row (160 px, the
// picture fitted into a 110 x 110 box) or a text row (the file name). The
// current file's row gets a taller look with its Delete, Re-scan, Insert and
// Details buttons. Thumbnails are made only for the rows around the visible
// part, on the thumbnail worker pool; a result reaches the row only while the
// list lives, thumbnails are not stopped and the row still shows that file.
#include "core/ui/PublicDataFileListNode.h"
#include "platform/dui/UIlib.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMyDuiListviewUI;
class ThumbnailSink;

// Posted to the list's window (wParam 0, lParam 0): every add pass ended,
// and then, when asked for, the current file's row should be selected.
inline constexpr UINT WM_LIST_ITEMS_ADDED = 1363;
inline constexpr UINT WM_SELECT_LIST_NODE = 1362;

// 0 while an add pass creates nodes, 1 once it has ended.
extern int32_t g_bFileListReady;

// One row of the list (also what a thumbnail job is made from).
struct stu_ListItem {
    int32_t nIndex = 0;
    int32_t bThumbLoaded = 0;
    std::string strPath;
    CMyDuiListviewUI* pOwner = nullptr;
};

// A finished thumbnail on its way to its row: display size in the box.
struct FileListThumbnail {
    int32_t nIndex = 0;
    std::string strPath;
    std::string strThumbFile;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
};

struct FileListLoadRequest {
    int32_t nThumbnailMode = 0;  // 1 thumbnail rows, 0 text rows
    int32_t nLoadMode = 0;       // 0 replace all, 1 replace after the selected row, 2 append
    std::vector<std::string> files;
};

class CMyDuiListviewUI : public CTreeViewUI, public IListCallbackUI, public IMyDuiListview, public IMessageFilterUI {
public:
    // Row heights and the thumbnail box.
    static constexpr int kThumbRowHeight = 160;
    static constexpr int kThumbBox = 110;
    // Rows from the first visible one on that get thumbnails (13 with it).
    static constexpr int kRowsBelow = 12;
    static constexpr int kRowsAbove = 3;

    CMyDuiListviewUI();
    ~CMyDuiListviewUI() override;

    LPCTSTR GetClass() const override;               // "MyDuiListviewUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "MyDuiListview": the IMyDuiListview
    void DoEvent(TEventUI& event) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    // Sees the window's mouse messages before its controls do.
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LPCTSTR GetItemText(CControlUI* pList, int iItem, int iSubItem) override;

    void LoadFileList(FileListLoadRequest request);
    void AddListItemInThread();
    void ClearAll();
    void RemoveItem(int index);
    // Moves row from to index to (rows between shift by one); its record
    // and thumbnail state go with it. False for indexes outside the list.
    bool MoveItem(int from, int to);
    void LoadThumbnail(int index, int force);
    void LoadVisibleThumbnails(int useFirstVisibleIndex);
    void RefreshThumbnails() override;
    void CheckScrollThumbnails(int force);
    void ResetThumbnailFlags();
    using CTreeViewUI::SelectItem;
    void SelectItem(int index, int previous, int insertVisible, int rescanAllowed);
    void UnselectItem();
    void SwitchToListView();
    void SwitchToThumbnailView();
    void SetThumbnailMode(int mode) { m_nThumbnailMode = mode; }
    int GetThumbnailMode() const { return m_nThumbnailMode; }
    void SetPendingSelect(int pending) { m_bPendingSelect = pending; }
    void SetFirstVisibleIndex(int index) { m_nFirstVisibleIndex = index; }
    // Results that come later are dropped; the list's destructor also waits
    // for the jobs already running.
    void StopThumbnails();
    // Tests: runs on the worker before every thumbnail is made (null: none).
    static void SetThumbnailHookForTesting(std::function<void(const std::string&)> hook);

    const std::vector<stu_ListItem>& GetItems() const { return m_vecItems; }
    // The record of a row whose node the owner built and added itself.
    void AppendItem(const stu_ListItem& item) { m_vecItems.push_back(item); }
    int GetLoadMode() const { return m_nLoadMode; }
    CTreeNodeUI* GetNode(int index) const;
    // The thumbnail picture label of a row (null without one).
    CControlUI* GetThumbImage(int index) const;
    // The control of that name in root's subtree (also before the list has
    // a window).
    static CControlUI* FindByName(CControlUI* root, LPCTSTR name);

    // Which row looks the nodes get.
    enum class RowLook { Selected, Restored, Unselected, Switched };
    // The room kept below a row after a click (-1 and 0 without).
    int GetRoomRow() const { return m_nRoomRow; }
    int GetRoom() const { return m_nRoom; }

private:
    void LoadThumbnailInBatch(int index, int force, std::uint64_t batch);
    void ApplyThumbnails();
    void ApplyThumbnail(const FileListThumbnail& result);
    void RunRefresh();
    // Row looks and the selected row's overlay (MyDuiListviewUIRowLooks.cpp).
    void ApplyLook(CTreeNodeUI* node, bool thumbnail, RowLook look);
    void HideOverlay(CTreeNodeUI* node, bool thumbnail);
    CContainerUI* BuildOverlay(CTreeNodeUI* node, bool thumbnail, int rescanAllowed);
    void SwitchView(int mode);
    HWND OwnerWindow() const;
    // A row selected by a click keeps its top where the click found it
    // (MyDuiListviewUIClickAnchor.cpp): what the rows above it lost stays as room
    // below the row that lost it, until the pointer leaves the list or the
    // list moves otherwise. The list scrolls only to show the whole
    // selected row.
    void NoteClick(POINT pt);
    // After index became the selected row (wasSelected before; left: the
    // row that lost the selected look nearest above it, -1 none); a
    // selection made otherwise than by a click takes the room away.
    void KeepClickedRowInPlace(int index, int wasSelected, int left);
    void SetRoom(int row, int room);
    void DropRoom();
    void ShowWholeRow(int index);
    // A press at a pointer that has not moved since the last press, over a
    // row that moved (or another row) since then, is not delivered.
    bool PressFindsRowsMoved(POINT pt);
    void NoteRowUnderPointer(POINT pt);

    int32_t m_nLastScrollPos = -1;
    int32_t m_nLoadMode = 0;
    int32_t m_nThumbnailMode = 0;
    int32_t m_bPendingSelect = 0;
    int32_t m_nFirstVisibleIndex = -1;
    std::vector<stu_ListItem> m_vecItems;
    int32_t m_bThumbnailsEnabled = 1;

    std::shared_ptr<ThumbnailSink> m_sink;  // shared with the thumbnail jobs
    HWND m_hWake = nullptr;                 // UI-thread handle the jobs wake
    bool m_bRefreshPending = false;

    int m_nClickedRow = -1;    // row under the last press, until its selection
    int m_nClickedRowTop = 0;  // its top then
    int m_nRoomRow = -1;       // the row with room below it
    int m_nRoom = 0;           // that room
    // What lay under the pointer at the last press: the row (null for none)
    // and its top; the pointer's place then.
    bool m_bPressNoted = false;
    POINT m_ptPress{};
    CControlUI* m_pPressRow = nullptr;
    int m_nPressRowTop = 0;
};
