#include "platform/dui/controls/UIControls.h"

#include "platform/dui/UIDlgBuilder.h"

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
    RegisterControlFactory("ListElement", [] { return new CListLabelElementUI; });
    RegisterControlFactory("ListLabelElement", [] { return new CListLabelElementUI; });
    RegisterControlFactory("ListTextElement", [] { return new CListTextElementUI; });
    RegisterControlFactory("ListContainerElement", [] { return new CListContainerElementUI; });
    RegisterControlFactory("Combo", [] { return new CComboUI; });
    RegisterControlFactory("TreeView", [] { return new CTreeViewUI; });
    RegisterControlFactory("TreeNode", [] { return new CTreeNodeUI; });
    RegisterControlFactory("GifAnim", [] { return new CGifAnimUI; });
    RegisterControlFactory("WebBrowser", [] { return new CWebBrowserUI; });
}
