#pragma once
// Window messages of text recognition.
#include "platform/win/WinMessages.h"

#include <string>

inline constexpr UINT WM_OCR_PROGRESS_COUNT = 1354;     // wParam done, lParam total
inline constexpr UINT WM_OCR_PROGRESS_TEXT = 1355;      // wParam page or 0, lParam const std::string* (sent)
inline constexpr UINT WM_OCR_SYNTHESIS_STARTED = 1358;  // 0, 0
// A message box the recognition worker wants shown: posted to the task
// window, lParam a new std::string (the receiver deletes it), wParam 0.
inline constexpr UINT WM_OCR_SHOW_MESSAGE = 1359;
inline constexpr UINT SHOW_TASK_COMPLETE = 1430;  // wParam 1 started, 2 queue empty
// The formula side's job notices (wParam the job index), passed on to the
// task windows, and the fly-away of a task window being hidden (wParam its
// handle).
inline constexpr UINT WM_TASK_PROGRESS = 1417;
inline constexpr UINT WM_START_FLY_ANIMATION = 1429;
inline constexpr UINT WM_FORWARD_TO_TASK_WINDOW = 1431;

// Posts WM_OCR_SHOW_MESSAGE with a copy of text; false (and nothing leaks)
// when the window is gone.
bool PostOcrMessage(HWND window, const std::string& text);
