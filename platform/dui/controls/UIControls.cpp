/*
 * Maps element names to factories that create the matching controls, and gives the test support a
 * way to pick an element in lists, trees and combo boxes. One call to RegisterStandardControls
 * sets up both. The factories go by element names such as "List", the hooks by class names such as
 * "ListUI", so a new control with elements may need an entry of each kind. A hook returns false
 * when it cannot find or reach the element.
 */
#include "platform/dui/controls/UIControls.h"

#include "platform/dui/UIDlgBuilder.h"
#include "platform/dui/UITesting.h"

namespace {

// How tests choose an element the way a user does: lists scroll the row
// into view and click it; combo boxes open their drop list and click there.
void RegisterSelectHooks() {
    auto listHook = [](HWND hwnd, CControlUI* control, int index) {
        auto* list = static_cast<CListUI*>(control->GetInterface("List"));
        CControlUI* row = list ? list->GetItemAt(index) : nullptr;
        if (!row || !row->IsVisible()) return false;
        // Scrolling changes the row's position, so the layout is brought up to date before
        // CenterOf reads it; otherwise the click could land on another row.
        list->EnsureVisible(index);
        if (CPaintManagerUI* manager = DuiTest::GetManager(hwnd)) manager->UpdateLayout();
        return DuiTest::ClickAt(hwnd, DuiTest::CenterOf(row));
    };
    DuiTest::RegisterSelectHook("ListUI", listHook);
    // The tree shares the list's hook, which works only while its GetInterface answers to "List".
    DuiTest::RegisterSelectHook("TreeViewUI", listHook);
    DuiTest::RegisterSelectHook("ComboUI", [](HWND hwnd, CControlUI* control, int index) {
        auto* combo = static_cast<CComboUI*>(control->GetInterface("Combo"));
        CControlUI* item = combo ? combo->GetItemAt(index) : nullptr;
        if (!item || !item->IsEnabled()) return false;
        // An open list is left alone; the combo box is clicked only to open it.
        if (!combo->IsDropped() && !DuiTest::ClickAt(hwnd, DuiTest::CenterOf(combo))) return false;
        HWND drop = DuiTest::FindWindowByClass("ComboWnd");
        CPaintManagerUI* manager = drop ? DuiTest::GetManager(drop) : nullptr;
        if (!manager) return false;
        // The popup needs a layout before its elements have usable positions, and another one
        // below once EnsureVisible has scrolled.
        manager->UpdateLayout();
        if (auto* box = static_cast<CContainerUI*>(item->GetParent()->GetInterface("Container"))) {
            box->EnsureVisible(item);
            manager->UpdateLayout();
        }
        // The element lies in the popup, so the click goes to that window and not to hwnd.
        return DuiTest::ClickAt(drop, DuiTest::CenterOf(item));
    });
}

}  // namespace

void RegisterStandardControls() {
    RegisterControlFactory("Label", [] { return new CLabelUI; });
    RegisterControlFactory("Text", [] { return new CTextUI; });
    RegisterControlFactory("Button", [] { return new CButtonUI; });
    RegisterControlFactory("Option", [] { return new COptionUI; });
    RegisterControlFactory("CheckBox", [] { return new CCheckBoxUI; });
    RegisterControlFactory("Edit", [] { return new CEditUI; });
    RegisterControlFactory("RichEdit", [] { return new CRichEditUI; });
    RegisterControlFactory("Progress", [] { return new CProgressUI; });
    RegisterControlFactory("Slider", [] { return new CSliderUI; });
    RegisterControlFactory("ScrollBar", [] { return new CScrollBarUI; });
    RegisterControlFactory("List", [] { return new CListUI; });
    RegisterControlFactory("ListHeader", [] { return new CListHeaderUI; });
    RegisterControlFactory("ListHeaderItem", [] { return new CListHeaderItemUI; });
    // Two names create the same class, so "ListElement" and "ListLabelElement" are
    // interchangeable.
    RegisterControlFactory("ListElement", [] { return new CListLabelElementUI; });
    RegisterControlFactory("ListLabelElement", [] { return new CListLabelElementUI; });
    RegisterControlFactory("ListTextElement", [] { return new CListTextElementUI; });
    RegisterControlFactory("ListContainerElement", [] { return new CListContainerElementUI; });
    RegisterControlFactory("Combo", [] { return new CComboUI; });
    RegisterControlFactory("TreeView", [] { return new CTreeViewUI; });
    RegisterControlFactory("TreeNode", [] { return new CTreeNodeUI; });
    RegisterControlFactory("GifAnim", [] { return new CGifAnimUI; });
    RegisterControlFactory("WebBrowser", [] { return new CWebBrowserUI; });
    RegisterSelectHooks();
}
