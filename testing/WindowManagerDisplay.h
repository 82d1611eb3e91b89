#pragma once
// A virtual X display with a desktop-like window manager, for the window
// tests whose stacking, focus, transient windows or popup placement matter
// (none of it shows offscreen or on a bare X server). The first call of
// WindowManagerDisplay::Shared() starts Xvfb on a free display and openbox on
// it, points DISPLAY and QT_QPA_PLATFORM=xcb at it (so it must come before the
// QApplication: the test programs' main makes that call, WindowManagerTestMain.cpp)
// and stops both, by their pids, when the process ends.
//
// A test skips when Xvfb or openbox is missing (scripts/install-deps.sh
// installs both):
//     if (!WindowManagerDisplay::Shared().Ready()) GTEST_SKIP() << WindowManagerDisplay::Shared().Why();
//
// The screen is 1600 x 1000 unless YP_WM_SCREEN ("1366x768") names another
// size. A test for another screen runs itself again on one (RunOnScreen).
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace yp::testing {

// An X window id as xprop and xdotool print it.
using XWindowId = std::uint64_t;

struct XWindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class WindowManagerDisplay {
public:
    static constexpr int kScreenWidth = 1600;
    static constexpr int kScreenHeight = 1000;

    static WindowManagerDisplay& Shared();

    bool Ready() const { return m_ready; }
    // The screen's size.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Runs the tests that filter names (a gtest filter) again in a new
    // process of this test program, on a display of its own of width x
    // height, and waits for it: 0 when they passed (or skipped), else its
    // exit status; output receives what it printed.
    static int RunOnScreen(int width, int height, const std::string& filter, std::string* output);
    const std::string& Why() const { return m_why; }
    // ":N".
    const std::string& Name() const { return m_name; }

    // Client windows from bottom to top, as the window manager stacks them
    // (_NET_CLIENT_LIST_STACKING).
    std::vector<XWindowId> Stacking() const;
    // WM_TRANSIENT_FOR of the window (empty when it has none).
    std::optional<XWindowId> TransientFor(XWindowId window) const;
    // _NET_WM_NAME of the window.
    std::string Title(XWindowId window) const;
    // The window's outer rectangle on the screen.
    XWindowGeometry Geometry(XWindowId window) const;
    // The window the window manager made active (_NET_ACTIVE_WINDOW; 0 for none).
    XWindowId ActiveWindow() const;
    // A user's click (XTEST, through the window manager) at a screen point.
    void ClickAt(int x, int y) const;
    // Keys typed by a user, as xdotool names them ("Escape", "a", "ctrl+a").
    void PressKeys(const std::string& keys) const;
    // Types text into the focused window.
    void TypeText(const std::string& text) const;

    // The standard output of a command run with this display (argv[0] found
    // on PATH, no shell); empty when it fails.
    static std::string Output(const std::vector<std::string>& argv);

    WindowManagerDisplay(const WindowManagerDisplay&) = delete;
    WindowManagerDisplay& operator=(const WindowManagerDisplay&) = delete;
    ~WindowManagerDisplay();

private:
    WindowManagerDisplay();
    void Start();
    void Stop();

    bool m_ready = false;
    int m_width = kScreenWidth;
    int m_height = kScreenHeight;
    std::string m_why;
    std::string m_name;
    pid_t m_owner = 0;
    pid_t m_server = 0;
    pid_t m_manager = 0;
};

}  // namespace yp::testing
