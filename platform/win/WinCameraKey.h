#pragma once
// A camera's shutter key (KEY_CAMERA of a USB camera, XF86WebCam on X) as a
// virtual-key code, in the range Windows leaves to OEM keys.
#include "platform/win/WinTypes.h"

inline constexpr WPARAM VK_CAMERA = 0xE9;
