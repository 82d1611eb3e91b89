// A click on a text row makes it the current file's taller row, and the
// current row it replaces shrinks. When that row lay above, the clicked row
// would move up away from the pointer; instead the list scrolls back by what
// the rows above lost, and where it cannot scroll that far it takes the rest
// as room above its first row. The room goes once the pointer leaves the
// list, the list is scrolled or moved with the keys, another row is chosen
// otherwise than by a click, or the list is reloaded.
#include "canvas/MyDuiListviewUI.h"

#include "platform/win/WinMessages.h"

#include <algorithm>

namespace {

// Where the row's place in the list begins: what the rows above take up
// decides it, not the row's own look (whose padding sets it a little lower).
int SlotTop(CControlUI* row) { return row->GetPos().top - row->GetPadding().top; }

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
            NoteClick(pt);
            break;
        case WM_LBUTTONUP:
            m_nClickedRow = -1;
            break;
        case WM_MOUSEMOVE:
            if (m_nTopRoom > 0 && !::PtInRect(&m_rcItem, pt)) DropTopRoom();
            break;
        case WM_MOUSELEAVE:
            DropTopRoom();
            break;
        default:
            break;
    }
    return 0;
}

void CMyDuiListviewUI::NoteClick(POINT pt) {
    m_nClickedRow = -1;
    if (!IsVisible() || !::PtInRect(&m_rcItem, pt)) return;
    // A press on the scroll bar moves the list itself.
    if (CScrollBarUI* bar = GetVerticalScrollBar(); bar && bar->IsVisible() && ::PtInRect(&bar->GetPos(), pt)) {
        DropTopRoom();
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

void CMyDuiListviewUI::KeepClickedRowInPlace(int index, int wasSelected) {
    if (m_nClickedRow < 0 || m_nClickedRow != index) {
        if (index != wasSelected) DropTopRoom();
        return;
    }
    m_nClickedRow = -1;
    CTreeNodeUI* node = GetNode(index);
    if (!node || !m_pManager) return;
    m_pManager->UpdateLayout();
    // > 0: the row went up, so the rows must come down that far.
    const int down = m_nClickedRowTop - SlotTop(node);
    if (down == 0) return;
    SIZE pos = GetScrollPos();
    if (down > 0) {
        const int byScroll = std::min<int>(down, pos.cy);
        pos.cy -= byScroll;
        SetTopRoom(m_nTopRoom + down - byScroll);
    } else {
        const int byRoom = std::min(-down, m_nTopRoom);
        SetTopRoom(m_nTopRoom - byRoom);
        pos.cy += -down - byRoom;
    }
    m_pManager->UpdateLayout();
    SetScrollPos(pos);
}

void CMyDuiListviewUI::SetTopRoom(int room) {
    room = std::max(0, room);
    if (room == m_nTopRoom) return;
    RECT inset = m_pList->GetInset();
    inset.top += room - m_nTopRoom;
    m_nTopRoom = room;
    m_pList->SetInset(inset);
}

void CMyDuiListviewUI::DropTopRoom() {
    if (m_nTopRoom == 0) return;
    SetTopRoom(0);
    NeedUpdate();
}
