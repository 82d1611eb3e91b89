#pragma once
// Tree view: a list whose rows are tree nodes. A node row holds, in a
// horizontal part, an indent, a folder button (expand / collapse; selected
// = collapsed), a check box and its text button; child nodes follow their
// parent in the list, indented by level. Further controls added to a node
// go into the row itself (beside the horizontal part).
#include "platform/dui/controls/UIList.h"

class CTreeViewUI;

class CTreeNodeUI : public CListContainerElementUI {
public:
    explicit CTreeNodeUI(CTreeNodeUI* pParentNode = nullptr);
    ~CTreeNodeUI() override;
    LPCTSTR GetClass() const override;               // "TreeNodeUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "TreeNode"

    void DoEvent(TEventUI& event) override;
    bool Select(bool bSelect = true, bool bTriggerEvent = true) override;
    // A tree node added here becomes a child node; anything else goes into
    // the row.
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    void SetVisibleTag(bool bIsVisible);
    bool GetVisibleTag() const { return m_bIsVisible; }
    void SetItemText(LPCTSTR pstrValue);
    CDuiString GetItemText() const;
    void CheckBoxSelected(bool bSelected);
    bool IsCheckBoxSelected() const;
    bool IsHasChild() const { return !m_children.empty(); }
    long GetTreeLevel() const;
    bool AddChildNode(CTreeNodeUI* pNode);
    using CListContainerElementUI::RemoveAt;
    bool RemoveAt(CTreeNodeUI* pNode);
    void SetParentNode(CTreeNodeUI* pParentNode);
    CTreeNodeUI* GetParentNode() const { return m_pParentNode; }
    long GetCountChild() const { return static_cast<long>(m_children.size()); }
    void SetTreeView(CTreeViewUI* pTreeView) { m_pTreeView = pTreeView; }
    CTreeViewUI* GetTreeView() const { return m_pTreeView; }
    CTreeNodeUI* GetChildNode(int nIndex) const;
    void SetVisibleFolderBtn(bool bIsVisible);
    bool GetVisibleFolderBtn() const;
    void SetVisibleCheckBtn(bool bIsVisible);
    bool GetVisibleCheckBtn() const;
    void SetItemTextColor(DWORD dwItemTextColor);
    DWORD GetItemTextColor() const { return m_dwItemTextColor; }
    void SetItemHotTextColor(DWORD dwItemHotTextColor);
    DWORD GetItemHotTextColor() const { return m_dwItemHotTextColor; }
    void SetSelItemTextColor(DWORD dwSelItemTextColor);
    DWORD GetSelItemTextColor() const { return m_dwSelItemTextColor; }
    void SetSelItemHotTextColor(DWORD dwSelHotItemTextColor);
    DWORD GetSelItemHotTextColor() const { return m_dwSelItemHotTextColor; }
    // Whether the node's children are shown (the folder button not selected).
    bool IsExpanded() const override;

    CHorizontalLayoutUI* GetTreeNodeHoriznotal() const { return m_pHoriz; }
    CCheckBoxUI* GetFolderButton() const { return m_pFolderButton; }
    CLabelUI* GetDottedLine() const { return m_pDottedLine; }
    CCheckBoxUI* GetCheckBox() const { return m_pCheckBox; }
    COptionUI* GetItemButton() const { return m_pItemButton; }
    // Position in the tree view's list (-1 outside a tree) and among the
    // parent's children.
    int GetTreeIndex() const;
    int GetNodeIndex() const;
    // The last node of this node's subtree (itself without children).
    CTreeNodeUI* GetLastNode();

    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

    // Called by the node's buttons.
    void OnFolderButtonChanged(bool collapsed);
    void OnCheckBoxChanged(bool checked);

protected:
    void UpdateIndent();
    void UpdateItemTextColor();

    long m_iTreeLevel = 0;
    bool m_bIsVisible = true;
    bool m_bIsCheckBox = false;
    DWORD m_dwItemTextColor = 0;
    DWORD m_dwItemHotTextColor = 0;
    DWORD m_dwSelItemTextColor = 0;
    DWORD m_dwSelItemHotTextColor = 0;
    CTreeViewUI* m_pTreeView = nullptr;
    CHorizontalLayoutUI* m_pHoriz = nullptr;
    CCheckBoxUI* m_pFolderButton = nullptr;
    CLabelUI* m_pDottedLine = nullptr;
    CCheckBoxUI* m_pCheckBox = nullptr;
    COptionUI* m_pItemButton = nullptr;
    CTreeNodeUI* m_pParentNode = nullptr;
    std::vector<CTreeNodeUI*> m_children;
};

class CTreeViewUI : public CListUI {
public:
    CTreeViewUI();
    LPCTSTR GetClass() const override;               // "TreeViewUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "TreeView"
    UINT GetListType() { return 1; }

    // Nodes only; a node's children follow it.
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    // Inserts pControl (and its children) after pIndexNode's subtree.
    bool AddAt(CTreeNodeUI* pControl, CTreeNodeUI* pIndexNode);
    // Removes a node with its children (and from its parent).
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;

    // Checks / expands every node (null) or one subtree.
    void SetItemCheckBox(bool bSelected, CTreeNodeUI* pTreeNode = nullptr);
    void SetItemExpand(bool bExpanded, CTreeNodeUI* pTreeNode = nullptr);
    void SetVisibleFolderBtn(bool bIsVisible);
    bool GetVisibleFolderBtn() const { return m_bVisibleFolderBtn; }
    void SetVisibleCheckBtn(bool bIsVisible);
    bool GetVisibleCheckBtn() const { return m_bVisibleCheckBtn; }
    void SetItemMinWidth(UINT uItemMinWidth);
    UINT GetItemMinWidth() const { return m_uItemMinWidth; }
    void SetItemTextColor(DWORD dwItemTextColor);
    void SetItemHotTextColor(DWORD dwItemHotTextColor);
    void SetSelItemTextColor(DWORD dwSelItemTextColor);
    void SetSelItemHotTextColor(DWORD dwSelHotItemTextColor);

    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

protected:
    template <class Fn>
    void ForEachNode(Fn fn);

    bool m_bVisibleFolderBtn = true;
    bool m_bVisibleCheckBtn = false;
    UINT m_uItemMinWidth = 0;
};
