#pragma once
// The builder callback the popup frames and the barcode window derive from:
// it makes no control itself, so the window library builds every tag it knows.
#include "platform/dui/UIlib.h"

class CDialogBuilderCallbackEx : public IDialogBuilderCallback {
public:
    CDialogBuilderCallbackEx() = default;
    CControlUI* CreateControl(LPCTSTR) override { return nullptr; }
};

// The core's own skin tags (compared without regard to case):
// "ContainerButton", "ContainerOption", "SliderEx", "VerLayoutUIProCut";
// null for any other. Windows call it from their CreateControl for the tags
// their skins use.
CControlUI* CreateCoreControl(LPCTSTR tag);
