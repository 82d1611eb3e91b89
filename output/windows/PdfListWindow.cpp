/*
 * Runs a modal window in which the user reorders a list of files, and hands the new order back
 * only on confirmation. Paths go from SetFiles into the list control when the window initialises;
 * from then on the list itself holds the order, which is read into m_ordered just before closing
 * with IDOK. Move buttons are added to entries when the list reports new items, and stay hidden
 * until their entry is selected. A click reorders the list, adjusts the scroll position and
 * selects the entry again, so buttons, highlight and preview follow it.
 */
#include "output/windows/PdfListWindow.h"

#include "batch/BatchWindowLaunch.h"
#include "canvas/ImageControlEx.h"
#include "canvas/MyDuiListviewUI.h"
#include "core/LogWriter.h"

#include <strings.h>

namespace {

// The name is the key that creates a button, shows or hides it and recognises its click. Move
// compares against the same literals, so a renamed entry must change there too.
struct MoveButton {
    const char* name;
    const char* tip;
    const char* picture;
};
constexpr MoveButton kMoveButtons[] = {
    {"TreeNode_Top", "上移到顶部", "MoveTop.png"},
    {"TreeNode_Up", "上移", "MoveUp.png"},
    {"TreeNode_Down", "下移", "MoveDown.png"},
    {"TreeNode_Bottom", "下移到底部", "MoveBottom.png"},
};
// Marks an entry that already has its buttons; AddMoveButtons looks for it before adding any.
constexpr const char* kButtonLayout = "verBtnLayout";

// The picture is a vertical strip of 26-pixel square frames, one per button state. Row 2 gives
// source='0,52,26,78', the third frame from the top.
std::string StripImage(const char* picture, int row) {
    return "file='../" + std::string(picture) + "' source='0," + std::to_string(row * 26) + ",26," +
           std::to_string(row * 26 + 26) + "'";
}

CButtonUI* MakeMoveButton(const MoveButton& b) {
    auto* button = new CButtonUI;
    button->SetName(b.name);
    button->SetText("");
    button->SetToolTip(b.tip);
    button->SetMaxWidth(70);
    button->SetMaxHeight(35);
    button->SetFixedWidth(26);
    button->SetFixedHeight(26);
    button->SetPadding(RECT{100, 0, 0, 0});
    button->SetTextColor(0xFF898A8E);
    button->SetHotTextColor(0xFFFFA302);
    button->SetPushedTextColor(0xFFFFA302);
    button->SetAttribute("align", "center");
    // Rows 0 to 3 of the strip must hold the normal, hot, pushed and disabled pictures in that
    // order.
    button->SetNormalImage(StripImage(b.picture, 0).c_str());
    button->SetHotImage(StripImage(b.picture, 1).c_str());
    button->SetPushedImage(StripImage(b.picture, 2).c_str());
    button->SetDisabledImage(StripImage(b.picture, 3).c_str());
    button->SetVisible(false);
    button->SetEnabled(true);
    return button;
}

}  // namespace

// The caller's vector is assigned only after IDOK, so a cancelled window leaves it untouched.
bool OrderPagesForRecognition(HWND owner, std::vector<std::string>& files) {
    CPdfListWindow window;
    window.SetFiles(files);
    if (OpenBatchWindow(window, owner, "PDF list") != IDOK) return false;
    files = window.GetOrderedFiles();
    return true;
}

CPdfListWindow::CPdfListWindow() = default;
CPdfListWindow::~CPdfListWindow() = default;

CDuiString CPdfListWindow::GetSkinFolder() { return CPaintManagerUI::GetResourcePath(); }

// Lets the skin file instantiate the custom list by its class name, in any letter case; null for
// other names means this window supplies no control for them.
CControlUI* CPdfListWindow::CreateControl(LPCTSTR pstrClass) {
    if (strcasecmp(pstrClass, "MyDuiListviewUI") == 0) return new CMyDuiListviewUI;
    return nullptr;
}

std::vector<std::string> CPdfListWindow::CurrentOrder() const {
    std::vector<std::string> order;
    if (!m_pList) return order;
    for (int i = 0; i < m_pList->GetCount(); ++i)
        if (CTreeNodeUI* node = m_pList->GetNode(i)) order.push_back(node->GetUserData());
    return order;
}

void CPdfListWindow::Notify(TNotifyUI& msg) {
    // Handled ahead of the sender check and the list comparison below, since m_pList is not set
    // until OnWindowInit has run.
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    if (!msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (msg.sType == DUI_MSGTYPE_ITEMSELECT && msg.pSender == m_pList) {
        OnItemSelect(static_cast<int>(msg.wParam), static_cast<int>(msg.lParam));
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == "ScanCheckButton") {
            // The order is copied while the list still exists; GetOrderedFiles returns this copy
            // after the window has closed.
            m_ordered = CurrentOrder();
            Close(IDOK);
        } else if (name == "closebtn") {
            Close(IDCANCEL);
        } else {
            for (const MoveButton& b : kMoveButtons)
                if (name == b.name) Move(msg.pSender);
        }
    }
}

void CPdfListWindow::OnWindowInit() {
    m_pList = static_cast<CMyDuiListviewUI*>(m_PaintManager.FindControl("pic_list"));
    // FindControl matches by name only, so the cast above is unproven until the control confirms
    // its interface. With null here the other methods skip their list work.
    if (m_pList && !m_pList->GetInterface("MyDuiListview")) m_pList = nullptr;
    if (m_pList) {
        if (CScrollBarUI* bar = m_pList->GetVerticalScrollBar()) {
            bar->SetFixedWidth(6);
            bar->SetAttribute("showbutton1", "false");
            bar->SetAttribute("showbutton2", "false");
            for (const char* state : {"normal", "hot", "pushed", "disabled"}) {
                bar->SetAttribute((std::string("bk") + state + "image").c_str(), "../FileListBK.png");
                bar->SetAttribute((std::string("rail") + state + "image").c_str(), "");
                bar->SetAttribute((std::string("thumb") + state + "image").c_str(), "../FileListThumb.png");
            }
        }
        m_pList->SetVisibleFolderBtn(false);
        FileListLoadRequest request;
        request.nThumbnailMode = 1;
        request.nLoadMode = 0;
        request.files = m_files;
        m_pList->LoadFileList(std::move(request));
    } else {
        LOG_ERROR("PDF_PreviewDialog.xml has no pic_list");
    }
    m_pImagePanel = static_cast<CContainerUI*>(m_PaintManager.FindControl("imgpanel"));
    if (m_pImagePanel && m_pImagePanel->GetInterface("Container")) {
        m_pPreview = new ImageControlEx;
        // A floating child is left out of the container's own layout, so the rectangle set by
        // PlacePreview stays in force.
        m_pPreview->SetAttribute("float", "true");
        m_pImagePanel->Add(m_pPreview);
    } else {
        m_pImagePanel = nullptr;
    }
    // Takes the height now if the list already has entries; otherwise AddMoveButtons fills it in
    // when they arrive.
    if (m_pList && m_pList->GetCount() > 0)
        if (CTreeNodeUI* first = m_pList->GetNode(0)) m_nEntryHeight = first->GetFixedHeight();
}

LRESULT CPdfListWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_LIST_ITEMS_ADDED) AddMoveButtons();
    return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

// May run repeatedly, once per batch of added items: entries that already carry the button layout
// are skipped, so none gets a second set.
void CPdfListWindow::AddMoveButtons() {
    if (!m_pList) return;
    for (int i = 0; i < m_pList->GetCount(); ++i) {
        CTreeNodeUI* node = m_pList->GetNode(i);
        if (!node || CMyDuiListviewUI::FindByName(node, kButtonLayout)) continue;
        if (CControlUI* thumb = CMyDuiListviewUI::FindByName(node, "sub_ThumbVer"))
            thumb->SetAttribute("pos", "30,3,170,155");
        auto* layout = new CVerticalLayoutUI;
        layout->SetName(kButtonLayout);
        layout->SetPadding(RECT{0, 15, 0, 0});
        for (const MoveButton& b : kMoveButtons) layout->Add(MakeMoveButton(b));
        node->GetTreeNodeHoriznotal()->Add(layout);
    }
    if (m_nEntryHeight == 0 && m_pList->GetCount() > 0)
        if (CTreeNodeUI* first = m_pList->GetNode(0)) m_nEntryHeight = first->GetFixedHeight();
}

void CPdfListWindow::ShowMoveButtons(int index, bool show) {
    CTreeNodeUI* node = m_pList ? m_pList->GetNode(index) : nullptr;
    if (!node) return;
    for (const MoveButton& b : kMoveButtons)
        if (CControlUI* c = CMyDuiListviewUI::FindByName(node, b.name)) c->SetVisible(show);
}

// Reached only when the sender equals m_pList, which is why the list is used without a null check.
// Backgrounds are cleared on all entries instead of just the previous one, because after a move
// the old index can belong to a different entry.
void CPdfListWindow::OnItemSelect(int index, int previous) {
    for (int i = 0; i < m_pList->GetCount(); ++i)
        if (CTreeNodeUI* node = m_pList->GetNode(i)) node->SetBkImage("");
    // Only the selected entry shows its buttons.
    for (int i = 0; i < m_pList->GetCount(); ++i)
        if (i != index) ShowMoveButtons(i, false);
    (void)previous;
    ShowMoveButtons(index, true);
    CTreeNodeUI* node = m_pList->GetNode(index);
    if (!node) return;
    node->SetBkImage("../FileListSelectItemBK2.png");
    node->GetItemButton()->SetAttribute("textpadding", "20,0,0,0");
    PlacePreview(node->GetUserData());
}

// Fits the image to the panel along its longer side and centres it along the other. In a 400 by
// 300 panel, an 800 by 400 image has scale 0.5 and height 200, leaving 50 above and below. The
// fitted side extends 5 pixels past the panel at both ends. An image without a size gets the whole
// panel.
void CPdfListWindow::PlacePreview(const std::string& path) {
    if (!m_pPreview || !m_pImagePanel) return;
    m_pPreview->SetImageFile(path);
    const double w = m_pPreview->GetImageWidth();
    const double h = m_pPreview->GetImageHeight();
    const RECT panel = m_pImagePanel->GetPos();
    const double pw = panel.right - panel.left;
    const double ph = panel.bottom - panel.top;
    RECT rc = panel;
    if (w > 0 && h > 0) {
        if (h < w) {
            const double s = pw / w;
            rc.left = panel.left - 5;
            rc.right = panel.right + 5;
            rc.top = static_cast<int>((ph - h * s) / 2 + panel.top);
            rc.bottom = static_cast<int>(panel.bottom - (ph - h * s) / 2);
        } else {
            const double s = ph / h;
            rc.top = panel.top - 5;
            rc.bottom = panel.bottom + 5;
            rc.left = static_cast<int>((pw - w * s) / 2 + panel.left);
            rc.right = static_cast<int>(panel.right - (pw - w * s) / 2);
        }
    }
    m_pPreview->SetPos(rc);
    m_pPreview->RefreshView();
    m_pPreview->Invalidate();
}

void CPdfListWindow::Move(CControlUI* button) {
    if (!m_pList) return;
    // Read before the list changes, because Up and Down scroll relative to where the user was.
    const int p = m_pList->GetScrollPos().cy;
    // The click comes from the button, so its entry is found by climbing the parents until one
    // reports the class TreeNodeUI.
    CControlUI* node = button;
    while (node && strcmp(node->GetClass(), "TreeNodeUI") != 0) node = node->GetParent();
    if (!node) {
        LOG_ERROR("%s-line %d not found tree node", "PdfListWindow.cpp", __LINE__);
        return;
    }
    int i = m_pList->GetItemIndex(node);
    const int n = m_pList->GetCount();
    // Still 0 if no entry has been measured; Up and Down then keep the scroll position.
    const int h = m_nEntryHeight;
    const std::string& name = button->GetName();
    // Changes only the vertical part and stops at the top: with p at 100 and h at 160, Up asks for
    // -60 and gets 0.
    auto scrollTo = [this](int y) {
        SIZE pos = m_pList->GetScrollPos();
        pos.cy = std::max(0, y);
        m_pList->SetScrollPos(pos);
    };
    if (name == "TreeNode_Top") {
        // At either end the handler returns early, so neither scrolling nor selection is touched.
        if (i == 0) return;
        m_pList->MoveItem(i, 0);
        scrollTo(0);
        m_pList->RefreshThumbnails();
        i = 0;
    } else if (name == "TreeNode_Up") {
        if (i == 0) return;
        m_pList->MoveItem(i, i - 1);
        scrollTo(p - h);
        --i;
    } else if (name == "TreeNode_Down") {
        if (n == 1 || i == n - 1) return;
        m_pList->MoveItem(i, i + 1);
        scrollTo(p + h);
        m_pList->RefreshThumbnails();
        ++i;
    } else if (name == "TreeNode_Bottom") {
        if (n == 1 || i == n - 1) return;
        m_pList->MoveItem(i, n - 1);
        // The layout is brought up to date first, so that the scroll range read next matches the
        // reordered list.
        m_PaintManager.UpdateLayout();
        scrollTo(m_pList->GetScrollRange().cy);
        m_pList->RefreshThumbnails();
        i = n - 1;
    }
    // i now holds the entry's new index. Selecting it leads to OnItemSelect, which moves the
    // visible buttons and highlight there and reloads the preview.
    static_cast<CListUI*>(m_pList)->SelectItem(i, true, true);
}

LRESULT CPdfListWindow::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Thumbnail work is stopped before the base class goes on with closing the window.
    if (m_pList) m_pList->StopThumbnails();
    return WindowImplBase::OnClose(uMsg, wParam, lParam, bHandled);
}
