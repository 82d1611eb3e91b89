#include "platform/dui/controls/UITreeView.h"

#include "platform/dui/UIManager.h"
#include "platform/dui/controls/UIControlsInternal.h"

#include <algorithm>

using namespace dui_controls;

namespace {

// The item text colours the tree view and its nodes both take; false for
// any other attribute.
template <class T>
bool ApplyItemTextColorAttribute(T* target, LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (Is(pstrName, "itemtextcolor"))
        target->SetItemTextColor(ParseColorValue(pstrValue));
    else if (Is(pstrName, "itemhottextcolor"))
        target->SetItemHotTextColor(ParseColorValue(pstrValue));
    else if (Is(pstrName, "selitemtextcolor"))
        target->SetSelItemTextColor(ParseColorValue(pstrValue));
    else if (Is(pstrName, "selitemhottextcolor"))
        target->SetSelItemHotTextColor(ParseColorValue(pstrValue));
    else
        return false;
    return true;
}

constexpr int kIndentPerLevel = 16;

CTreeNodeUI* NodeOf(CControlUI* control) {
    return control ? static_cast<CTreeNodeUI*>(control->GetInterface("TreeNode")) : nullptr;
}

// The node's folder and check buttons report their changes to the node; with
// no skin images they draw a flat chevron / box of their own.
class CTreeNodeButtonUI : public CCheckBoxUI {
public:
    enum Kind { Folder, Check };
    CTreeNodeButtonUI(CTreeNodeUI* node, Kind kind) : m_node(node), m_kind(kind) {}

    void Selected(bool bSelected, bool bTriggerEvent = true) override {
        const bool changed = bSelected != IsSelected();
        CCheckBoxUI::Selected(bSelected, bTriggerEvent);
        if (!changed) return;
        if (m_kind == Folder)
            m_node->OnFolderButtonChanged(bSelected);
        else
            m_node->OnCheckBoxChanged(bSelected);
    }

    void PaintStatusImage(HDC hDC) override {
        if (!m_sNormalImage.empty() || !m_sSelectedImage.empty()) {
            CCheckBoxUI::PaintStatusImage(hDC);
            return;
        }
        const int cx = (m_rcItem.left + m_rcItem.right) / 2, cy = (m_rcItem.top + m_rcItem.bottom) / 2;
        if (m_kind == Folder) {
            if (!m_node->IsHasChild()) return;
            const DWORD color = 0xFF646A73;
            if (IsSelected()) {  // collapsed: pointing right
                CRenderEngine::DrawLine(hDC, RECT{cx - 2, cy - 4, cx + 2, cy}, 1, color);
                CRenderEngine::DrawLine(hDC, RECT{cx + 2, cy, cx - 2, cy + 4}, 1, color);
            } else {
                CRenderEngine::DrawLine(hDC, RECT{cx - 4, cy - 2, cx, cy + 2}, 1, color);
                CRenderEngine::DrawLine(hDC, RECT{cx, cy + 2, cx + 4, cy - 2}, 1, color);
            }
            return;
        }
        const RECT box{cx - 7, cy - 7, cx + 7, cy + 7};
        if (IsSelected()) {
            CRenderEngine::FillRoundRect(hDC, box, 4, 4, IsEnabled() ? 0xFF2F7CF6 : 0xFFB5CEF9);
            CRenderEngine::DrawLine(hDC, RECT{cx - 4, cy, cx - 1, cy + 3}, 2, 0xFFFFFFFF);
            CRenderEngine::DrawLine(hDC, RECT{cx - 1, cy + 3, cx + 4, cy - 3}, 2, 0xFFFFFFFF);
        } else {
            CRenderEngine::FillRoundRect(hDC, box, 4, 4, IsEnabled() ? 0xFFFFFFFF : 0xFFF5F6F7);
            CRenderEngine::DrawRoundRect(hDC, box, 4, 4, 1, (m_uButtonState & UISTATE_HOT) ? 0xFF2F7CF6 : 0xFFC9CDD4);
        }
    }

private:
    CTreeNodeUI* m_node;
    Kind m_kind;
};

}  // namespace

// ---- CTreeNodeUI -------------------------------------------------------------

CTreeNodeUI::CTreeNodeUI(CTreeNodeUI* pParentNode) {
    m_pHoriz = new CHorizontalLayoutUI;
    m_pDottedLine = new CLabelUI;
    m_pFolderButton = new CTreeNodeButtonUI(this, CTreeNodeButtonUI::Folder);
    m_pCheckBox = new CTreeNodeButtonUI(this, CTreeNodeButtonUI::Check);
    m_pItemButton = new COptionUI;

    SetFixedHeight(18);
    m_pHoriz->SetMouseEnabled(false);
    m_pDottedLine->SetFixedWidth(2);
    m_pDottedLine->SetMouseEnabled(false);
    m_pFolderButton->SetFixedWidth(16);
    m_pFolderButton->SetFixedHeight(16);  // a 16 x 16 box, not stretched down a tall row
    m_pCheckBox->SetFixedWidth(16);
    m_pCheckBox->SetFixedHeight(16);
    m_pCheckBox->SetVisible(false);
    m_pItemButton->SetMouseEnabled(false);
    m_pItemButton->SetTextStyle(DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    m_pItemButton->SetCursor(nullptr);

    m_pHoriz->Add(m_pDottedLine);
    m_pHoriz->Add(m_pFolderButton);
    m_pHoriz->Add(m_pCheckBox);
    m_pHoriz->Add(m_pItemButton);
    CListContainerElementUI::AddAt(m_pHoriz, 0);
    if (pParentNode) pParentNode->AddChildNode(this);
}

CTreeNodeUI::~CTreeNodeUI() {
    for (CTreeNodeUI* child : m_children) child->m_pParentNode = nullptr;
    if (m_pParentNode) {
        auto& siblings = m_pParentNode->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

LPCTSTR CTreeNodeUI::GetClass() const { return "TreeNodeUI"; }

LPVOID CTreeNodeUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, "TreeNode")) return this;
    return CListContainerElementUI::GetInterface(pstrName);
}

void CTreeNodeUI::DoEvent(TEventUI& event) {
    CListContainerElementUI::DoEvent(event);
    if (event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) UpdateItemTextColor();
}

bool CTreeNodeUI::Select(bool bSelect, bool bTriggerEvent) {
    const bool result = CListContainerElementUI::Select(bSelect, bTriggerEvent);
    m_pItemButton->Selected(m_bSelected, false);
    UpdateItemTextColor();
    return result;
}

bool CTreeNodeUI::Add(CControlUI* pControl) {
    if (CTreeNodeUI* node = NodeOf(pControl)) return AddChildNode(node);
    return CListContainerElementUI::Add(pControl);
}

bool CTreeNodeUI::AddAt(CControlUI* pControl, int iIndex) {
    if (CTreeNodeUI* node = NodeOf(pControl)) return AddChildNode(node);
    return CListContainerElementUI::AddAt(pControl, iIndex);
}

bool CTreeNodeUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    if (CTreeNodeUI* node = NodeOf(pControl)) {
        if (m_pTreeView) return m_pTreeView->Remove(node, bDoNotDestroy);
        if (!RemoveAt(node)) return false;
        if (!bDoNotDestroy) delete node;
        return true;
    }
    return CListContainerElementUI::Remove(pControl, bDoNotDestroy);
}

void CTreeNodeUI::SetVisibleTag(bool bIsVisible) { m_bIsVisible = bIsVisible; }

void CTreeNodeUI::SetItemText(LPCTSTR pstrValue) {
    m_pItemButton->SetText(pstrValue);
    CListContainerElementUI::SetText(pstrValue);
}

CDuiString CTreeNodeUI::GetItemText() const { return m_pItemButton->GetText(); }

void CTreeNodeUI::CheckBoxSelected(bool bSelected) { m_pCheckBox->Selected(bSelected); }

bool CTreeNodeUI::IsCheckBoxSelected() const { return m_pCheckBox->IsSelected(); }

long CTreeNodeUI::GetTreeLevel() const { return m_iTreeLevel; }

bool CTreeNodeUI::IsExpanded() const { return !m_pFolderButton->IsSelected(); }

CTreeNodeUI* CTreeNodeUI::GetLastNode() {
    CTreeNodeUI* last = this;
    while (!last->m_children.empty()) last = last->m_children.back();
    return last;
}

bool CTreeNodeUI::AddChildNode(CTreeNodeUI* pNode) {
    if (!pNode || pNode == this) return false;
    pNode->SetParentNode(this);
    m_children.push_back(pNode);
    pNode->SetVisible(IsExpanded() && m_bVisible);
    if (m_pTreeView) m_pTreeView->AddAt(pNode, this);  // after this node's listed rows
    Invalidate();
    return true;
}

bool CTreeNodeUI::RemoveAt(CTreeNodeUI* pNode) {
    auto it = std::find(m_children.begin(), m_children.end(), pNode);
    if (it == m_children.end()) return false;
    m_children.erase(it);
    pNode->m_pParentNode = nullptr;
    Invalidate();
    return true;
}

void CTreeNodeUI::SetParentNode(CTreeNodeUI* pParentNode) {
    m_pParentNode = pParentNode;
    m_iTreeLevel = pParentNode ? pParentNode->GetTreeLevel() + 1 : 0;
    UpdateIndent();
    for (CTreeNodeUI* child : m_children) child->SetParentNode(this);
}

void CTreeNodeUI::UpdateIndent() { m_pDottedLine->SetFixedWidth(2 + kIndentPerLevel * static_cast<int>(m_iTreeLevel)); }

CTreeNodeUI* CTreeNodeUI::GetChildNode(int nIndex) const {
    if (nIndex < 0 || nIndex >= static_cast<int>(m_children.size())) return nullptr;
    return m_children[static_cast<std::size_t>(nIndex)];
}

void CTreeNodeUI::SetVisibleFolderBtn(bool bIsVisible) { m_pFolderButton->SetVisible(bIsVisible); }
bool CTreeNodeUI::GetVisibleFolderBtn() const { return m_pFolderButton->IsVisible(); }
void CTreeNodeUI::SetVisibleCheckBtn(bool bIsVisible) { m_pCheckBox->SetVisible(bIsVisible); }
bool CTreeNodeUI::GetVisibleCheckBtn() const { return m_pCheckBox->IsVisible(); }

void CTreeNodeUI::SetItemTextColor(DWORD dwItemTextColor) {
    m_dwItemTextColor = dwItemTextColor;
    UpdateItemTextColor();
}
void CTreeNodeUI::SetItemHotTextColor(DWORD dwItemHotTextColor) {
    m_dwItemHotTextColor = dwItemHotTextColor;
    UpdateItemTextColor();
}
void CTreeNodeUI::SetSelItemTextColor(DWORD dwSelItemTextColor) {
    m_dwSelItemTextColor = dwSelItemTextColor;
    UpdateItemTextColor();
}
void CTreeNodeUI::SetSelItemHotTextColor(DWORD dwSelHotItemTextColor) {
    m_dwSelItemHotTextColor = dwSelHotItemTextColor;
    UpdateItemTextColor();
}

void CTreeNodeUI::UpdateItemTextColor() {
    const bool hot = (m_uButtonState & UISTATE_HOT) != 0;
    DWORD color = m_dwItemTextColor;
    if (m_bSelected) {
        if (hot && m_dwSelItemHotTextColor)
            color = m_dwSelItemHotTextColor;
        else if (m_dwSelItemTextColor)
            color = m_dwSelItemTextColor;
    } else if (hot && m_dwItemHotTextColor) {
        color = m_dwItemHotTextColor;
    }
    if (color) m_pItemButton->SetTextColor(color);
}

int CTreeNodeUI::GetTreeIndex() const {
    return m_pTreeView ? m_pTreeView->GetItemIndex(const_cast<CTreeNodeUI*>(this)) : -1;
}

int CTreeNodeUI::GetNodeIndex() const {
    if (!m_pParentNode) return GetTreeIndex();
    const auto& siblings = m_pParentNode->m_children;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

void CTreeNodeUI::OnFolderButtonChanged(bool) {
    // Children show exactly when every node above them is expanded.
    struct Walk {
        static void Apply(CTreeNodeUI* node, bool shown) {
            for (CTreeNodeUI* child : node->m_children) {
                child->SetVisible(shown);
                Apply(child, shown && child->IsExpanded());
            }
        }
    };
    Walk::Apply(this, m_bVisible && IsExpanded());
    NeedParentUpdate();
}

void CTreeNodeUI::OnCheckBoxChanged(bool checked) {
    for (CTreeNodeUI* child : m_children) child->CheckBoxSelected(checked);
}

void CTreeNodeUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (Is(pstrName, "text"))
        SetItemText(pstrValue);
    else if (Is(pstrName, "horizattr"))
        m_pHoriz->ApplyAttributeList(pstrValue);
    else if (Is(pstrName, "dotlineattr"))
        m_pDottedLine->ApplyAttributeList(pstrValue);
    else if (Is(pstrName, "folderattr"))
        m_pFolderButton->ApplyAttributeList(pstrValue);
    else if (Is(pstrName, "checkboxattr"))
        m_pCheckBox->ApplyAttributeList(pstrValue);
    else if (Is(pstrName, "itemattr"))
        m_pItemButton->ApplyAttributeList(pstrValue);
    else if (!ApplyItemTextColorAttribute(this, pstrName, pstrValue))
        CListContainerElementUI::SetAttribute(pstrName, pstrValue);
}

// ---- CTreeViewUI -------------------------------------------------------------

CTreeViewUI::CTreeViewUI() { m_ListInfo.rcTextPadding = RECT{}; }

LPCTSTR CTreeViewUI::GetClass() const { return "TreeViewUI"; }

LPVOID CTreeViewUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, "TreeView")) return this;
    return CListUI::GetInterface(pstrName);
}

template <class Fn>
void CTreeViewUI::ForEachNode(Fn fn) {
    for (int i = 0; i < GetCount(); ++i)
        if (CTreeNodeUI* node = NodeOf(GetItemAt(i))) fn(node);
}

bool CTreeViewUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CTreeViewUI::AddAt(CControlUI* pControl, int iIndex) {
    CTreeNodeUI* node = NodeOf(pControl);
    if (!node) return CListUI::AddAt(pControl, iIndex);  // a header or its items
    iIndex = std::clamp(iIndex, 0, GetCount());
    if (!CListUI::AddAt(node, iIndex)) return false;
    node->SetTreeView(this);
    node->SetVisibleFolderBtn(m_bVisibleFolderBtn);
    node->SetVisibleCheckBtn(m_bVisibleCheckBtn);
    if (m_uItemMinWidth > 0) node->SetMinWidth(static_cast<int>(m_uItemMinWidth));
    int next = iIndex + 1;
    for (int i = 0; i < node->GetCountChild(); ++i) {
        CTreeNodeUI* child = node->GetChildNode(i);
        if (GetItemIndex(child) >= 0) continue;
        AddAt(child, next);
        next = GetItemIndex(child->GetLastNode()) + 1;
    }
    return true;
}

bool CTreeViewUI::AddAt(CTreeNodeUI* pControl, CTreeNodeUI* pIndexNode) {
    if (!pControl) return false;
    // Past the rows of pIndexNode's subtree already listed; pControl may
    // already be one of its children (a node added to its parent first).
    int after = pIndexNode ? GetItemIndex(pIndexNode) : -1;
    if (after < 0) return AddAt(pControl, GetCount());
    const auto below = [pIndexNode](CTreeNodeUI* node) {
        for (CTreeNodeUI* up = node ? node->GetParentNode() : nullptr; up; up = up->GetParentNode())
            if (up == pIndexNode) return true;
        return false;
    };
    while (after + 1 < GetCount() && below(NodeOf(GetItemAt(after + 1)))) ++after;
    return AddAt(pControl, after + 1);
}

bool CTreeViewUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    CTreeNodeUI* node = NodeOf(pControl);
    if (!node) return CListUI::Remove(pControl, bDoNotDestroy);
    while (node->GetCountChild() > 0) {
        CTreeNodeUI* child = node->GetChildNode(node->GetCountChild() - 1);
        if (!Remove(child, bDoNotDestroy)) node->RemoveAt(child);
    }
    if (CTreeNodeUI* parent = node->GetParentNode()) parent->RemoveAt(node);
    node->SetTreeView(nullptr);
    return CListUI::Remove(node, bDoNotDestroy);
}

bool CTreeViewUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    CControlUI* control = GetItemAt(iIndex);
    return control && Remove(control, bDoNotDestroy);
}

void CTreeViewUI::RemoveAll() { CListUI::RemoveAll(); }

void CTreeViewUI::SetItemCheckBox(bool bSelected, CTreeNodeUI* pTreeNode) {
    if (pTreeNode)
        pTreeNode->CheckBoxSelected(bSelected);
    else
        ForEachNode([&](CTreeNodeUI* node) { node->CheckBoxSelected(bSelected); });
}

void CTreeViewUI::SetItemExpand(bool bExpanded, CTreeNodeUI* pTreeNode) {
    if (pTreeNode)
        pTreeNode->GetFolderButton()->Selected(!bExpanded);
    else
        ForEachNode([&](CTreeNodeUI* node) { node->GetFolderButton()->Selected(!bExpanded); });
}

void CTreeViewUI::SetVisibleFolderBtn(bool bIsVisible) {
    m_bVisibleFolderBtn = bIsVisible;
    ForEachNode([&](CTreeNodeUI* node) { node->SetVisibleFolderBtn(bIsVisible); });
}

void CTreeViewUI::SetVisibleCheckBtn(bool bIsVisible) {
    m_bVisibleCheckBtn = bIsVisible;
    ForEachNode([&](CTreeNodeUI* node) { node->SetVisibleCheckBtn(bIsVisible); });
}

void CTreeViewUI::SetItemMinWidth(UINT uItemMinWidth) {
    m_uItemMinWidth = uItemMinWidth;
    ForEachNode([&](CTreeNodeUI* node) { node->SetMinWidth(static_cast<int>(uItemMinWidth)); });
}

void CTreeViewUI::SetItemTextColor(DWORD dwItemTextColor) {
    ForEachNode([&](CTreeNodeUI* node) { node->SetItemTextColor(dwItemTextColor); });
}
void CTreeViewUI::SetItemHotTextColor(DWORD dwItemHotTextColor) {
    ForEachNode([&](CTreeNodeUI* node) { node->SetItemHotTextColor(dwItemHotTextColor); });
}
void CTreeViewUI::SetSelItemTextColor(DWORD dwSelItemTextColor) {
    ForEachNode([&](CTreeNodeUI* node) { node->SetSelItemTextColor(dwSelItemTextColor); });
}
void CTreeViewUI::SetSelItemHotTextColor(DWORD dwSelHotItemTextColor) {
    ForEachNode([&](CTreeNodeUI* node) { node->SetSelItemHotTextColor(dwSelHotItemTextColor); });
}

void CTreeViewUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (Is(pstrName, "visiblefolderbtn"))
        SetVisibleFolderBtn(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "visiblecheckbtn"))
        SetVisibleCheckBtn(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "itemminwidth"))
        SetItemMinWidth(static_cast<UINT>(std::max(0, std::atoi(pstrValue))));
    else if (!ApplyItemTextColorAttribute(this, pstrName, pstrValue))
        CListUI::SetAttribute(pstrName, pstrValue);
}
