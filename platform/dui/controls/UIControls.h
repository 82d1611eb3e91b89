#pragma once
// The standard controls of the window library.
#include "platform/dui/controls/UIButton.h"
#include "platform/dui/controls/UICombo.h"
#include "platform/dui/controls/UIEdit.h"
#include "platform/dui/controls/UIGifAnim.h"
#include "platform/dui/controls/UILabel.h"
#include "platform/dui/controls/UIList.h"
#include "platform/dui/controls/UIProgress.h"
#include "platform/dui/controls/UITreeView.h"
#include "platform/dui/controls/UIWebBrowser.h"
