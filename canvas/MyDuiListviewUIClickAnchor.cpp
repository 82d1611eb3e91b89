// A click on a text row makes it the current file's taller row, and the
// current row it replaces shrinks. The clicked row grows downwards and keeps
// its top: when the row it replaces lay above it, what that row gave back
// stays as room below it, so nothing above the pointer moves. The room goes
// once the pointer leaves the list, the list is scrolled or moved with the
// keys, another row is chosen otherwise than by a click, or the list is
// reloaded. The list scrolls only to show the whole selected row; a press
// that would land on a row that moved under a pointer at rest since the last
// press is not delivered.
#include "canvas/MyDuiListviewUI.h"

#include "platform/win/WinMessages.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Where the row's place in the list begins: what the rows above take up
// decides it, not the row's own look (whose padding sets it a little lower).
int SlotTop(CControlUI* row) { return row->GetPos().top - row->GetPadding().top; }

// A pointer this close to the last press has not moved.
constexpr int kStill = 4;
// A row's top this close to where it was has not moved.
constexpr int kSamePlace = 2;

bool Near(POINT a, POINT b) { return std::abs(a.x - b.x) <= kStill && std::abs(a.y - b.y) <= kStill; }

}  // namespace

void CMyDuiListviewUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    if (m_pManager && m_pManager != pManager) m_pManager->RemoveMessageFilter(this);
    CTreeViewUI::SetManager(pManager, pParent, bInit);
    if (pManager) pManager->AddMessageFilter(this);
}

LRESULT CMyDuiListviewUI::MessageHandler(UINT uMsg, WPARAM, LPARAM lParam, bool& bHandled) {
    bHandled = false;
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (uMsg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (PressFindsRowsMoved(pt)) {
                m_nClickedRow = -1;
                bHandled = true;
                break;
            }
            NoteClick(pt);
            break;
        case WM_LBUTTONUP:
            m_nClickedRow = -1;
            break;
        case WM_MOUSEMOVE:
            if (m_bPressNoted && !Near(pt, m_ptPress)) m_bPressNoted = false;
            if (m_nRoom > 0 && !::PtInRect(&m_rcItem, pt)) DropRoom();
            break;
        case WM_MOUSELEAVE:
            m_bPressNoted = false;
            DropRoom();
            break;
        default:
            break;
    }
    return 0;
}

bool CMyDuiListviewUI::PressFindsRowsMoved(POINT pt) {
    if (!IsVisible() || !::PtInRect(&m_rcItem, pt)) {
        m_bPressNoted = false;
        return false;
    }
    // Where the rows are now, as the press will find them.
    if (m_pManager) m_pManager->UpdateLayout();
    CControlUI* row = nullptr;
    for (int i = 0; i < GetCount() && !row; ++i) {
        CTreeNodeUI* node = GetNode(i);
        if (node && node->IsVisible() && ::PtInRect(&node->GetPos(), pt)) row = node;
    }
    const int top = row ? SlotTop(row) : 0;
    const bool moved =
        m_bPressNoted && Near(pt, m_ptPress) && (row != m_pPressRow || std::abs(top - m_nPressRowTop) > kSamePlace);
    m_bPressNoted = true;
    m_ptPress = pt;
    m_pPressRow = row;
    m_nPressRowTop = top;
    return moved;
}

void CMyDuiListviewUI::NoteClick(POINT pt) {
    m_nClickedRow = -1;
    if (!IsVisible() || !::PtInRect(&m_rcItem, pt)) return;
    // A press on the scroll bar moves the list itself.
    if (CScrollBarUI* bar = GetVerticalScrollBar(); bar && bar->IsVisible() && ::PtInRect(&bar->GetPos(), pt)) {
        m_bPressNoted = false;
        DropRoom();
        return;
    }
    for (int i = 0; i < GetCount(); ++i) {
        CTreeNodeUI* node = GetNode(i);
        if (!node || !node->IsVisible()) continue;
        const RECT r = node->GetPos();
        if (::PtInRect(&r, pt)) {
            m_nClickedRow = i;
            m_nClickedRowTop = SlotTop(node);
            return;
        }
    }
}

void CMyDuiListviewUI::KeepClickedRowInPlace(int index, int wasSelected, int left) {
    const bool clicked = m_nClickedRow >= 0 && m_nClickedRow == index;
    m_nClickedRow = -1;
    if (!clicked) {
        // The same row again (its look refreshed, a view switch) moves nothing.
        if (index == wasSelected) return;
        DropRoom();
        ShowWholeRow(index);
        return;
    }
    CTreeNodeUI* node = GetNode(index);
    if (!node || !m_pManager) return;
    m_pManager->UpdateLayout();
    // What the rows above the clicked one lost since the press.
    const int lost = std::max(0, m_nClickedRowTop - SlotTop(node));
    // Room below a row above the clicked one still holds it in place.
    const int kept = m_nRoomRow >= 0 && m_nRoomRow < index ? m_nRoom : 0;
    int holder = -1;
    if (lost > 0)
        holder = left >= 0 ? left : kept > 0 ? m_nRoomRow : index - 1;
    else if (kept > 0)
        holder = m_nRoomRow;
    SetRoom(holder, kept + lost);
    ShowWholeRow(index);
}

void CMyDuiListviewUI::ShowWholeRow(int index) {
    CTreeNodeUI* node = GetNode(index);
    if (!node || !m_pManager || !m_pList) return;
    m_pManager->UpdateLayout();
    RECT view = m_pList->GetPos();
    const RECT inset = m_pList->GetInset();
    view.top += inset.top;
    view.bottom -= inset.bottom;
    const RECT r = node->GetPos();
    int down = 0;
    if (r.bottom > view.bottom) down = r.bottom - view.bottom;
    // Never past the row's own top.
    if (r.top - down < view.top) down = r.top - view.top;
    if (down == 0) return;
    SIZE pos = GetScrollPos();
    pos.cy += down;
    SetScrollPos(pos);
}

void CMyDuiListviewUI::SetRoom(int row, int room) {
    if (row == m_nRoomRow && room == m_nRoom) return;
    if (CTreeNodeUI* old = GetNode(m_nRoomRow); old && m_nRoom > 0) {
        RECT padding = old->GetPadding();
        padding.bottom -= m_nRoom;
        old->SetPadding(padding);
    }
    m_nRoomRow = -1;
    m_nRoom = 0;
    CTreeNodeUI* node = GetNode(row);
    if (room > 0 && node) {
        RECT padding = node->GetPadding();
        padding.bottom += room;
        node->SetPadding(padding);
        m_nRoomRow = row;
        m_nRoom = room;
    }
    if (m_pManager) m_pManager->UpdateLayout();
}

void CMyDuiListviewUI::DropRoom() {
    if (m_nRoom == 0) return;
    SetRoom(-1, 0);
    NeedUpdate();
}
