#pragma once
// The skin builder and the control factory.
//
// Skin XML: <Window size="w,h" caption="l,t,r,b" roundcorner="cx,cy"
// mininfo="cx,cy" maxinfo="cx,cy" sizebox=".." bktrans=".." opacity=".."
// defaultfontcolor=".." ...> with <Font id name size bold underline italic
// default/>, <Default name="Button" value="attr=&quot;..&quot;"/>,
// <Image name=".." mask=".."/>, <Include source="file.xml" count="n"/> and
// controls; tag names are compared without regard to case.
#include "platform/dui/UIContainer.h"

#include <functional>

class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    // A control for a tag the library does not know (null: skipped).
    virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
};

// ---- Control factory -------------------------------------------------------
// Creates the control for a built-in tag. The library registers Control,
// Container, VerticalLayout, HorizontalLayout, TabLayout and ChildLayout;
// the standard controls register theirs in RegisterStandardControls()
// (platform/dui/controls/UIControls.cpp), which the library calls once
// before the first skin is built.
using ControlFactory = std::function<CControlUI*()>;
// Tag compared without regard to case; a second registration replaces.
void RegisterControlFactory(LPCTSTR tagName, ControlFactory factory);
// Null for an unknown tag.
CControlUI* CreateControlByTag(LPCTSTR tagName);
// Defined by the standard controls.
void RegisterStandardControls();

class CDialogBuilder {
public:
    CDialogBuilder();
    ~CDialogBuilder();

    // Builds from a skin file name (resolved as CPaintManagerUI::ResolvePath
    // does) or from XML text starting with '<'. Applies the Window
    // attributes, fonts, defaults and images to pManager, returns the root
    // control (null when the file cannot be read or parsed; the failure is
    // logged). pParent: the built controls are added to that container.
    CControlUI* Create(LPCTSTR xml, LPCTSTR type = nullptr, IDialogBuilderCallback* pCallback = nullptr,
                       CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
    // Builds again from the document read by the last Create.
    CControlUI* Create(IDialogBuilderCallback* pCallback = nullptr, CPaintManagerUI* pManager = nullptr,
                       CControlUI* pParent = nullptr);
    // Why the last Create failed ("" after a success).
    CDuiString GetLastErrorMessage() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
