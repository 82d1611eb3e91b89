// The file list's row looks: the selected row with its overlay of buttons,
// the rows it leaves, and the switch between thumbnail and text rows.
#include "canvas/MyDuiListviewUI.h"

#include "core/FileHelpers.h"
#include "core/SystemHelpers.h"
#include "core/ui/DcDrawing.h"
#include "core/ui/PublicDataFileListNode.h"
#include "core/ui/TranslateText.h"

namespace {

// Each mode has its own overlay name, so one node can hold both overlays after a view switch. The
// name is the only mark by which an overlay is found again.
constexpr LPCTSTR kThumbOverlay = "sub_ThumbHorSelected";
constexpr LPCTSTR kTextOverlay = "TreeNode_Ver_Selected";
constexpr DWORD kButtonText = 0xFF282E41;
constexpr DWORD kButtonHotText = 0xFF686C7A;
constexpr DWORD kButtonPushedText = 0xFFFF973A;
constexpr DWORD kRestoredBk = 0xFFF0F0F0;

// Everything a look sets on a row. Fields a look leaves alone need a marker of their own
// (setBkColor false, itemText 0), since the row then keeps what an earlier look gave it.
struct Look {
    RECT padding;
    int height;
    bool setBkColor;
    DWORD bkColor;  // used when setBkColor (0 = the list's own)
    LPCTSTR bkImage;
    int itemText;  // 0 unchanged, 1 empty, 2 the file name
    RECT folderPadding;
};

// The thumbnail branch returns for each of the four looks. In text rows Switched leaves the switch
// and takes the last return, which has Restored's measures but keeps the row's background colour.
Look LookOf(bool thumbnail, CMyDuiListviewUI::RowLook look) {
    using L = CMyDuiListviewUI::RowLook;
    if (thumbnail) {
        switch (look) {
            case L::Selected:
                return {{0, 0, 0, 0}, 160, true, 0xFFFFFFFF, "../FileListSelectItemBK2.png", 1, {10, 15, 0, 0}};
            case L::Restored:
                return {{0, 0, 0, 0}, 160, true, kRestoredBk, "", 0, {18, 15, 0, 0}};
            case L::Unselected:
                return {{0, 0, 0, 0}, 160, true, 0, "", 0, {10, 15, 0, 0}};
            case L::Switched:
                return {{0, 2, 0, 0}, 160, false, 0, "", 1, {10, 15, 0, 0}};
        }
    }
    switch (look) {
        case L::Selected:
            return {{0, 24, 0, 0}, 76, false, 0, "../FileListSelectItemBK.png", 1, {18, 19, 0, 0}};
        case L::Restored:
            return {{18, 22, 0, 0}, 18, true, kRestoredBk, "", 2, {0, 2, 0, 0}};
        case L::Unselected:
            return {{10, 11, 0, 2}, 18, true, 0, "", 2, {9, 2, 0, 0}};
        case L::Switched:
            break;
    }
    return {{18, 22, 0, 0}, 18, false, 0, "", 2, {0, 2, 0, 0}};
}

// The file name without ".jpg"-set characters at its end still ends in a
// number (numbered captures can have pages inserted before them).
bool AllowsInsert(const std::string& name) {
    // Strips single characters out of the set, not the extension as a whole: "scan12.jpg" becomes
    // "scan12", while "scan12.png" loses only its "g" and leaves "scan12.pn", which ends in a
    // letter. Upper-case letters are not in the set.
    std::string base = name;
    while (!base.empty() && std::string(".jpg").find(base.back()) != std::string::npos) base.pop_back();
    return EndsWithDigits(base);
}

// Compares the last three characters, case included. The size test comes first because size() - 3
// would wrap round for a shorter path and compare would throw.
bool IsVideoPath(const std::string& path) { return path.size() >= 3 && path.compare(path.size() - 3, 3, "mp4") == 0; }

// The selected look's overlay of the mode: a child of the node itself.
CControlUI* OverlayOf(CTreeNodeUI* node, bool thumbnail) {
    const LPCTSTR name = thumbnail ? kThumbOverlay : kTextOverlay;
    // Looks at direct children only and gives null for a null node or when no overlay of that mode
    // was built yet.
    for (int i = 0; node && i < node->GetCount(); ++i)
        if (CControlUI* child = node->GetItemAt(i); child && child->GetName() == name) return child;
    return nullptr;
}

}  // namespace

void CMyDuiListviewUI::ApplyLook(CTreeNodeUI* node, bool thumbnail, RowLook look) {
    const Look l = LookOf(thumbnail, look);
    RECT padding = l.padding;
    // The room a click keeps below this row stays through its looks.
    if (node == GetNode(m_nRoomRow)) padding.bottom += m_nRoom;
    // SetPadding replaces the whole rectangle, so the room has to be in it already. SetRoom later
    // takes m_nRoom off the bottom again: with a room of 60 on a Restored text row, 60 goes back
    // to 0, whereas a look without it would end at -60.
    node->SetPadding(padding);
    node->SetFixedHeight(l.height);
    if (l.setBkColor) node->SetBkColor(l.bkColor != 0 ? l.bkColor : GetBkColor());
    node->SetBkImage(l.bkImage);
    if (l.itemText == 1) node->SetItemText("");
    if (l.itemText == 2) node->SetItemText(GetFileNamePart(node->GetUserData()).c_str());
    if (CCheckBoxUI* folder = node->GetFolderButton()) folder->SetPadding(l.folderPadding);
    // The selected thumbnail row's overlay shows the file name itself, a few
    // pixels off the thumbnail part's own caption: one of them is shown.
    if (thumbnail) {
        // The caption is found by position, as the last child of "sub_ThumbVer", so anything added
        // to that part has to go before it.
        if (auto* part = static_cast<CContainerUI*>(FindByName(node, "sub_ThumbVer"))) {
            if (CControlUI* caption = part->GetItemAt(part->GetCount() - 1))
                caption->SetVisible(look != RowLook::Selected);
        }
    }
}

// The overlay is hidden, not removed; the next selection of this row in the same mode shows it
// again instead of building another.
void CMyDuiListviewUI::HideOverlay(CTreeNodeUI* node, bool thumbnail) {
    if (CControlUI* overlay = OverlayOf(node, thumbnail)) overlay->SetVisible(false);
}

// Expects a node without an overlay of this mode, since a second one would not be found by name.
// File name, Re-scan button and Insert size are settled here once and are not worked out again
// when the overlay is reused.
CContainerUI* CMyDuiListviewUI::BuildOverlay(CTreeNodeUI* node, bool thumbnail, int rescanAllowed) {
    const std::string path = node->GetUserData();
    const std::string name = GetFileNamePart(path);
    const std::string face = IsWindowsXPorLater() ? "微软雅黑" : "";
    auto makeButton = [&](LPCTSTR id, LPCTSTR text, LPCTSTR tip) {
        auto* button = new CButtonUI;
        button->SetName(id);
        button->SetText(text);
        button->SetToolTip(tip);
        if (thumbnail) {
            button->SetFixedWidth(76);
        } else {
            // The width follows the translated caption, not the text passed in: a caption
            // measuring 26 px may take up to 42 px.
            button->SetMaxWidth(MeasureTextWidth(nullptr, TranslateText(text), face, 13) + 16);
            button->SetFont(13);
            button->SetAttribute("align", "left");
        }
        button->SetMaxHeight(25);
        button->SetTextColor(kButtonText);
        button->SetHotTextColor(kButtonHotText);
        button->SetPushedTextColor(kButtonPushedText);
        return button;
    };
    auto addButtons = [&](CContainerUI* row) {
        row->Add(makeButton("TreeNode_Delete", "删除", "从列表中移除此文件，或移到回收站"));
        // Re-scan is left out altogether when not allowed, and SwitchView reads its absence as
        // "not allowed" when it carries the state to the other mode.
        if (rescanAllowed != 0 && !IsVideoPath(path))
            row->Add(makeButton("TreeNode_ReScanning", "重扫", "重新扫描并替换当前文件"));
        CButtonUI* insert = makeButton("TreeNode_Insert", "插入", "在此文件之前进行插入扫描");
        // Insert is added in any case, so it can be found by name, but is squeezed to nothing
        // along the direction the buttons are stacked: height in the thumbnail column, width in
        // the text row. Making it visible later does not undo that size.
        if (!AllowsInsert(name)) {
            if (thumbnail)
                insert->SetMaxHeight(0);
            else
                insert->SetMaxWidth(0);
        }
        row->Add(insert);
        row->Add(makeButton("TreeNode_Details", "详情", "文件详细信息"));
    };

    CContainerUI* overlay = nullptr;
    if (thumbnail) {
        overlay = new CHorizontalLayoutUI;
        overlay->SetName(kThumbOverlay);
        overlay->SetFloat(true);
        overlay->SetAttribute("pos", "30,0,350,155");
        overlay->SetFixedHeight(160);
        auto* column = new CVerticalLayoutUI;
        column->SetFixedWidth(123);
        auto* box = new CContainerUI;
        box->SetName("ImgContainer_Sel");
        box->SetFixedWidth(76);
        box->SetFixedHeight(105);
        box->SetPadding(RECT{40, 25, 0, 0});
        auto* picture = new CLabelUI;
        picture->SetToolTip(name.c_str());
        box->Add(picture);
        column->Add(box);
        auto* caption = new CLabelUI;
        caption->SetFixedHeight(30);
        ElideFileNameInMiddle(caption);
        caption->SetText(name.c_str());
        caption->SetToolTip(name.c_str());
        column->Add(caption);
        overlay->Add(column);
        auto* buttons = new CVerticalLayoutUI;
        buttons->SetFixedHeight(160);
        buttons->SetPadding(RECT{0, 30, 0, 0});
        addButtons(buttons);
        overlay->Add(buttons);
        auto* spacer = new CHorizontalLayoutUI;
        spacer->SetFixedWidth(50);
        overlay->Add(spacer);
    } else {
        overlay = new CVerticalLayoutUI;
        overlay->SetName(kTextOverlay);
        overlay->SetFloat(true);
        // The overlay is as high as the 76 px of the Selected text look; change both together.
        // Inside it the caption strip takes 40, then the buttons 5 + 25, which makes 70.
        overlay->SetAttribute("pos", "30,0,248,76");
        overlay->SetFixedHeight(76);
        auto* top = new CHorizontalLayoutUI;
        top->SetFixedHeight(40);
        auto* caption = new CLabelUI;
        caption->SetName("TreeNode_Ver_Selected_TEXT");
        caption->SetFixedHeight(30);
        caption->SetPadding(RECT{14, 11, 0, 0});
        ElideFileNameInMiddle(caption);
        caption->SetText(name.c_str());
        caption->SetToolTip(name.c_str());
        top->Add(caption);
        overlay->Add(top);
        auto* buttons = new CHorizontalLayoutUI;
        buttons->SetFixedHeight(25);
        buttons->SetPadding(RECT{14, 5, 0, 0});
        addButtons(buttons);
        overlay->Add(buttons);
    }
    node->Add(overlay);
    return overlay;
}

// An index without a node changes nothing. insertVisible above 0 shows the Insert button, 0 hides
// it, and a negative value leaves it as it is.
void CMyDuiListviewUI::SelectItem(int index, int previous, int insertVisible, int rescanAllowed) {
    CTreeNodeUI* node = GetNode(index);
    if (!node) return;
    // Read before the base class moves the selection below; KeepClickedRowInPlace needs the old
    // value to tell a repeated selection from a new one.
    const int wasSelected = GetCurSel();
    const bool thumbnail = m_nThumbnailMode == 1;
    // One row is drawn selected: previous and any other row that still
    // looks selected (the list's own selected row, which a caller may not
    // name) get the look of a row left.
    int left = -1;  // the row left nearest above index
    for (int i = 0; i < GetCount(); ++i) {
        CTreeNodeUI* old = GetNode(i);
        if (i == index || !old) continue;
        CControlUI* overlay = OverlayOf(old, thumbnail);
        if (i != previous && !(overlay && overlay->IsVisible())) continue;
        HideOverlay(old, thumbnail);
        ApplyLook(old, thumbnail, RowLook::Restored);
        // Rows run upwards in index, so the last one stored is the nearest above. Rows left below
        // index do not count, as their shrinking cannot move the selected row.
        if (i < index) left = i;
    }
    ApplyLook(node, thumbnail, RowLook::Selected);
    auto* overlay = static_cast<CContainerUI*>(OverlayOf(node, thumbnail));
    // rescanAllowed matters only here, when the row is selected for the first time in this mode.
    if (!overlay) overlay = BuildOverlay(node, thumbnail, rescanAllowed);
    if (CControlUI* insert = FindByName(overlay, "TreeNode_Insert")) {
        if (insertVisible > 0) insert->SetVisible(true);
        if (insertVisible == 0) insert->SetVisible(false);
    }
    overlay->SetVisible(true);
    // A selection by code notifies nobody: the caller shows the file itself.
    CTreeViewUI::SelectItem(index, false, false);
    NeedUpdate();
    // Has to come after all the looks are set, because it lays the list out and measures how far
    // the clicked row moved. A text row above going from Selected (24 + 76) to Restored (22 + 18)
    // gives back 60 px, which become the room.
    KeepClickedRowInPlace(index, wasSelected, left);
}

void CMyDuiListviewUI::UnselectItem() {
    DropRoom();
    const bool thumbnail = m_nThumbnailMode == 1;
    if (CTreeNodeUI* node = GetNode(GetCurSel())) {
        HideOverlay(node, thumbnail);
        ApplyLook(node, thumbnail, RowLook::Unselected);
        if (!thumbnail && node->GetItemButton()) node->GetItemButton()->SetPadding(RECT{13, 0, 0, 0});
        node->NeedUpdate();
    }
    CTreeViewUI::SelectItem(-1, false, false);
}

void CMyDuiListviewUI::SwitchToListView() {
    // A repeated switch would reset each row's look and read the button state from the other
    // mode's overlay, hidden since the last switch.
    if (m_nThumbnailMode == 0) return;
    SwitchView(0);
}

void CMyDuiListviewUI::SwitchToThumbnailView() {
    if (m_nThumbnailMode == 1) return;
    SwitchView(1);
}

void CMyDuiListviewUI::SwitchView(int mode) {
    // The room was measured with the old mode's row heights and means nothing in the new one.
    DropRoom();
    m_nThumbnailMode = mode;
    const bool thumbnail = mode == 1;
    const int current = GetCurSel();
    int insertVisible = -1;
    int rescanAllowed = 1;
    for (int i = 0; i < GetCount(); ++i) {
        CTreeNodeUI* node = GetNode(i);
        if (!node) continue;
        ApplyLook(node, thumbnail, RowLook::Switched);
        if (CControlUI* old = OverlayOf(node, !thumbnail)) {
            if (i == current) {
                CControlUI* insert = FindByName(old, "TreeNode_Insert");
                // Read before the overlay is hidden below, since a control in a hidden container
                // reports itself as not visible.
                insertVisible = insert && insert->IsVisible() ? 1 : 0;
                if (!FindByName(old, "TreeNode_ReScanning")) rescanAllowed = 0;
            }
            if (old->IsVisible()) old->SetVisible(false);
        }
        if (CControlUI* part = FindByName(node, "sub_ThumbVer")) part->SetVisible(thumbnail);
    }
    const SIZE pos = GetScrollPos();
    const int oldRange = GetScrollRange().cy;
    // Without this layout the new range would still be the old one and the position would not be
    // rescaled.
    if (m_pManager) m_pManager->UpdateLayout();
    const int newRange = GetScrollRange().cy;
    // Keeps the relative place in the list: position 300 of 600 becomes 2400 of 4800. A range of 0
    // means there was nothing to scroll and would divide by zero.
    const int y = oldRange == 0 ? 0 : static_cast<int>(pos.cy * (static_cast<double>(newRange) / oldRange));
    SetScrollPos(SIZE{pos.cx, y});
    NeedUpdate();
    // Comes after the scroll position is set, because the thumbnails are chosen by what is
    // visible.
    if (thumbnail) CheckScrollThumbnails(1);
    // The loop gave the current row the Switched look too; this brings back its selected look and
    // overlay. As the row was already selected, the list does not scroll to it unless a click on
    // it is still pending.
    if (current >= 0) SelectItem(current, current, insertVisible, rescanAllowed);
}
