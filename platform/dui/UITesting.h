#pragma once
// Driving windows in tests: offscreen creation, input by control name,
// state reading, event pumping and rendering to PNG. Input goes through the
// window's real Qt events, so it takes the same path as a user's.
#include "platform/dui/UIDialogs.h"
#include "platform/dui/UIWindow.h"

#include <functional>
#include <string>
#include <vector>

class QImage;

namespace DuiTest {

// Creates the QApplication when there is none (tests run with
// QT_QPA_PLATFORM=offscreen) and hooks the UI thread's message queue.
void EnsureApplication();

// Windows of the library that exist now, oldest first; by window class
// name ("" = any), the most recent first match.
std::vector<HWND> OpenWindows();
HWND FindWindowByClass(LPCTSTR className);
CPaintManagerUI* GetManager(HWND hwnd);

// Controls by name (null when missing).
CControlUI* Find(HWND hwnd, LPCTSTR name);
// Centre of the control in client coordinates.
POINT CenterOf(CControlUI* control);

// Mouse, in client coordinates of the window (or at a control's centre).
// False when the control is missing or not visible. keys: MK_CONTROL and
// MK_SHIFT held during the action (GetKeyState sees them too).
bool Click(HWND hwnd, LPCTSTR name, WPARAM keys = 0);
bool ClickAt(HWND hwnd, POINT pt, bool right = false, WPARAM keys = 0);
bool DoubleClick(HWND hwnd, LPCTSTR name);
bool DoubleClickAt(HWND hwnd, POINT pt);
bool MouseMove(HWND hwnd, POINT pt, WPARAM keys = 0);
bool Press(HWND hwnd, POINT pt, WPARAM keys = 0);
bool Release(HWND hwnd, POINT pt, WPARAM keys = 0);
// Press at from, moves in steps, release at to.
bool Drag(HWND hwnd, POINT from, POINT to, int steps = 5, WPARAM keys = 0);
// The window loses the focus and activation as on a click into another
// application's window (WM_KILLFOCUS, WM_ACTIVATE inactive).
void TakeFocusAway(HWND hwnd);
// Wheel over a control (delta in WHEEL_DELTA units: 120 = one notch up).
bool Wheel(HWND hwnd, LPCTSTR name, int delta);

// Keyboard: to the window's focus (a focused edit's editor receives it).
bool KeyPress(HWND hwnd, int vk, bool ctrl = false, bool shift = false, bool alt = false);
// Focuses the control (a click on it) and types text character by character.
bool Type(HWND hwnd, LPCTSTR name, const std::string& text);

// Selects item index of a list or combo by name as a user would; the
// controls register how (RegisterSelectHook). False when none applies.
using SelectHook = std::function<bool(HWND hwnd, CControlUI* control, int index)>;
void RegisterSelectHook(LPCTSTR className, SelectHook hook);
bool Select(HWND hwnd, LPCTSTR name, int index);

// State.
CDuiString TextOf(HWND hwnd, LPCTSTR name);
// The cursor the window shows (set by SetCursor over it; null before any).
HCURSOR CursorOf(HWND hwnd);
// The picture on the clipboard (null when none).
QImage ClipboardImage();
bool IsShown(HWND hwnd, LPCTSTR name);  // visible with a non-empty rect
RECT RectOf(HWND hwnd, LPCTSTR name);

// Events: runs the UI loop for ms; until pred is true or timeoutMs passed
// (returns pred's last value). Later: runs fn from the loop after ms.
void Pump(int ms = 0);
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 2000);
void Later(std::function<void()> fn, int ms = 0);
// Calls fn from the loop as soon as a window of className exists (for
// windows shown modally by the code under test); gives up after timeoutMs.
void WhenWindowOpens(LPCTSTR className, std::function<void(HWND)> fn, int timeoutMs = 3000);

// Dialogs (UIDialogs.h): answers for the next dialogs, in turn. Each runs
// from inside its dialog's modal loop (the owner is disabled then). In tests
// a dialog without a queued answer is cancelled and logged.
using DialogAnswerer = std::function<DuiDialogAnswer(const DuiDialogRequest&)>;
void AnswerNextDialog(DialogAnswerer answerer);
// Accepted with these files (or this folder).
void AnswerNextDialog(std::vector<std::string> paths);
void AnswerNextColorDialog(COLORREF color);
void CancelNextDialog();
// The dialogs shown since the last call, oldest first.
std::vector<DuiDialogRequest> TakeDialogsShown();

// Rendering: the window as it would be shown (layout brought up to date).
QImage Render(HWND hwnd);
// False also when the render drew a text cut off or laid a control partly
// past its container (each one is printed).
bool RenderToPng(HWND hwnd, const std::string& path);
// The texts the last Render drew cut off (wider than what shows of their
// box, with no ellipsis; or more wrapped lines than the box holds).
std::vector<std::string> CutTextsOfLastRender();
// The controls the last Render found reaching partly past the (not
// scrolling) container that lays them out.
std::vector<std::string> OverflowsOfLastRender();

}  // namespace DuiTest
