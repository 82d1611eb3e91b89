#pragma once
// Escape in a dialog (a window with an owner): a click on its visible,
// enabled "closebtn", so that the dialog's own close handling runs. False
// (nothing done) for a window without owner or without such a button.
#include "platform/dui/UIBase.h"

class CPaintManagerUI;

bool DuiEscapeClosesDialog(HWND hwnd, CPaintManagerUI& manager);
