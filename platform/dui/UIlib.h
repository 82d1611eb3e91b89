#pragma once
// The skinned-UI window library: windows, paint manager, controls, skin
// builder and render engine.
#include "platform/dui/UIAnimLayout.h"
#include "platform/dui/UIBase.h"
#include "platform/dui/UIContainer.h"
#include "platform/dui/UIControl.h"
#include "platform/dui/UIDefine.h"
#include "platform/dui/UIDialogs.h"
#include "platform/dui/UIDlgBuilder.h"
#include "platform/dui/UIGdi.h"
#include "platform/dui/UIManager.h"
#include "platform/dui/UIRender.h"
#include "platform/dui/UITileLayout.h"
#include "platform/dui/UIWin32.h"
#include "platform/dui/UIWindow.h"
#if __has_include("platform/dui/controls/UIControls.h")
#include "platform/dui/controls/UIControls.h"
#endif

namespace DuiLib {}
using namespace DuiLib;
