/*
 * Gives tests a real X display by starting Xvfb and then openbox, and inspects and drives its
 * windows through xprop and xdotool. Start sets DISPLAY for the whole process, so the tools run by
 * Output, and programs started later, reach this display. A failed start leaves its reason in
 * m_why and ends whatever was already running. RunOnScreen is the way to another screen size: it
 * runs this program again with YP_WM_SCREEN set, which Start reads in the child.
 */
#include "testing/WindowManagerDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

extern char** environ;

namespace yp::testing {
namespace {

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// The pointers borrow from args, so args must stay alive and unchanged until the spawn call has
// returned. The closing null marks the end of the list, for arguments and environment alike.
std::vector<char*> Argv(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Starts a program with its output going nowhere; keepFd stays open in it.
pid_t Spawn(const std::vector<std::string>& args, int keepFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    (void)keepFd;  // inherited: opened without close-on-exec
    std::vector<char*> argv = Argv(args);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

// Asks with SIGTERM, checks 200 times at 10 ms intervals, about 2 s, and then kills. Either way
// the child is reaped and pid becomes 0, which makes a second call do nothing.
void EndProcess(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = 0;
}

// The number after the last '#' or '=' of an xprop line ("... # 0x40000a").
std::optional<XWindowId> LastId(const std::string& line) {
    const auto mark = line.find_last_of("#=");
    if (mark == std::string::npos) return std::nullopt;
    const std::string rest = line.substr(mark + 1);
    char* end = nullptr;
    // Base 0 lets strtoull read the 0x prefix, and it skips the space after the mark. Id 0 means
    // no window and is treated like text without a number.
    const unsigned long long id = std::strtoull(rest.c_str(), &end, 0);
    if (end == rest.c_str() || id == 0) return std::nullopt;
    return id;
}

std::string Hex(XWindowId id) {
    std::ostringstream s;
    s << "0x" << std::hex << id;
    return s.str();
}

}  // namespace

// The display starts on the first call and is stopped by the static's destructor at exit, so tests
// in one process share it.
WindowManagerDisplay& WindowManagerDisplay::Shared() {
    static WindowManagerDisplay display;
    return display;
}

WindowManagerDisplay::WindowManagerDisplay() : m_owner(::getpid()) { Start(); }

WindowManagerDisplay::~WindowManagerDisplay() {
    // A forked child that exits does not end its parent's display.
    if (::getpid() == m_owner) Stop();
}

void WindowManagerDisplay::Start() {
    if (const char* size = std::getenv("YP_WM_SCREEN")) {
        int w = 0, h = 0;
        // "800x600" is taken; malformed text or anything below 640x480 leaves the default size in
        // place.
        if (std::sscanf(size, "%dx%d", &w, &h) == 2 && w >= 640 && h >= 480) {
            m_width = w;
            m_height = h;
        }
    }
    for (const char* tool : {"Xvfb", "openbox", "xprop", "xdotool"}) {
        if (!OnPath(tool)) {
            m_why = std::string(tool) + " is not installed (scripts/install-deps.sh installs it)";
            return;
        }
    }
    // Xvfb picks a free display itself and writes its number when it listens.
    int fds[2];
    // The write end stays inheritable because Xvfb reports its display number through it. The read
    // end is marked close-on-exec, so programs started here do not get it.
    if (::pipe(fds) != 0) {
        m_why = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    m_server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                      std::to_string(m_width) + "x" + std::to_string(m_height) + "x24", "-nolisten", "tcp", "-noreset"},
                     fds[1]);
    ::close(fds[1]);
    // With this process's own write end closed, the read below sees end of file as soon as Xvfb
    // dies instead of waiting out the 15 s.
    std::string number;
    if (m_server > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            // Waiting in steps of 100 ms keeps the deadline checked even when Xvfb writes nothing.
            if (::poll(&p, 1, 100) <= 0) continue;
            char c = 0;
            if (::read(fds[0], &c, 1) != 1) break;
            if (c == '\n') break;
            number += c;
        }
    }
    ::close(fds[0]);
    if (number.empty()) {
        m_why = "Xvfb did not start";
        Stop();
        return;
    }
    // Xvfb writes only the number, so "99" and a line end become ":99". The variables must be set
    // before openbox is spawned, since it finds its display through the inherited environment.
    m_name = ":" + number;
    ::setenv("DISPLAY", m_name.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    m_manager = Spawn({"openbox"});
    // Managing once it names itself on the root window.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (m_manager > 0 && std::chrono::steady_clock::now() < deadline) {
        // xprop prints a "#" before a window id; while the property is missing its message has
        // none.
        if (Output({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find('#') != std::string::npos) {
            m_ready = true;
            return;
        }
        // openbox has already exited and is reaped by this call, so its pid is cleared to keep
        // Stop from signalling a number that may belong to another process.
        if (::waitpid(m_manager, nullptr, WNOHANG) == m_manager) {
            m_manager = 0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_why = "openbox did not start on " + m_name;
    Stop();
}

// The window manager goes first, while its server is still there to talk to. m_why is left alone,
// so the reason for a failed start survives.
void WindowManagerDisplay::Stop() {
    m_ready = false;
    EndProcess(m_manager);
    EndProcess(m_server);
}

// Returns the child's exit code, 128 plus the signal number when a signal ended it (139 for signal
// 11), or -1 when it could not be run. Blocks until the child is done, with no time limit.
int WindowManagerDisplay::RunOnScreen(int width, int height, const std::string& filter, std::string* output) {
    // A run on a named screen never starts another.
    if (std::getenv("YP_WM_SCREEN")) {
        if (output) *output = "already on a screen of its own (YP_WM_SCREEN)";
        return -1;
    }
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    // This program again, with the screen named and its output caught.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "YP_WM_SCREEN=", 13) != 0) env.emplace_back(*e);
    env.push_back("YP_WM_SCREEN=" + std::to_string(width) + "x" + std::to_string(height));
    std::vector<char*> envp = Argv(env);
    char self[4096];
    // readlink does not end the text with a null, so one byte is kept free for it.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    self[n] = '\0';
    const std::vector<std::string> args{self, "--gtest_filter=" + filter};
    std::vector<char*> argv = Argv(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Standard output and error share one pipe, so the caught text keeps the order in which they
    // were written.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t got = 0;
    // The pipe is emptied before waitpid, because a child that fills it would block on writing
    // while this process waited for its exit.
    while (rc == 0 && (got = ::read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(got));
    ::close(fds[0]);
    if (output) *output = out;
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Runs a program to its end and returns what it printed. The result is empty when it cannot start,
// is ended by a signal or exits with an error, so callers cannot tell these from a program that
// printed nothing.
std::string WindowManagerDisplay::Output(const std::vector<std::string>& args) {
    int fds[2];
    if (args.empty() || ::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = Argv(args);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Text printed before a failure is dropped, so no caller parses half an answer.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
    }
    ::close(fds[0]);
    return out;
}

// Window ids from the bottom of the stack to the top, as the window manager publishes them; empty
// when the property cannot be read.
std::vector<XWindowId> WindowManagerDisplay::Stacking() const {
    std::vector<XWindowId> ids;
    const std::string out = Output({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
    const auto mark = out.find('#');
    if (mark == std::string::npos) return ids;
    std::stringstream list(out.substr(mark + 1));
    std::string item;
    // After the first "#" the ids are only separated by commas, as in "0x1400003, 0x1600005", so
    // each gets a mark put back for LastId to find.
    while (std::getline(list, item, ','))
        if (auto id = LastId("#" + item)) ids.push_back(*id);
    return ids;
}

std::optional<XWindowId> WindowManagerDisplay::TransientFor(XWindowId window) const {
    const std::string out = Output({"xprop", "-id", Hex(window), "WM_TRANSIENT_FOR"});
    // A window without the property makes xprop answer without a "#", which means it is not
    // transient for another.
    if (out.find('#') == std::string::npos) return std::nullopt;
    return LastId(out);
}

std::string WindowManagerDisplay::Title(XWindowId window) const {
    const std::string out = Output({"xprop", "-id", Hex(window), "_NET_WM_NAME"});
    const auto first = out.find('"');
    const auto last = out.rfind('"');
    // The outermost quotes bound the title, so quotes inside it are kept. Output with fewer than
    // two quotes gives an empty title.
    if (first == std::string::npos || last <= first) return {};
    return out.substr(first + 1, last - first - 1);
}

XWindowGeometry WindowManagerDisplay::Geometry(XWindowId window) const {
    XWindowGeometry g;
    // "X=..\nY=..\nWIDTH=..\nHEIGHT=.."
    std::stringstream out(Output({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)}));
    std::string line;
    while (std::getline(out, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        // "WIDTH=800" splits at 5 into the key "WIDTH" and the value 800. Keys not matched below
        // are ignored, and when xdotool fails there are no lines, so g keeps its defaults.
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g.x = value;
        if (key == "Y") g.y = value;
        if (key == "WIDTH") g.width = value;
        if (key == "HEIGHT") g.height = value;
    }
    return g;
}

XWindowId WindowManagerDisplay::ActiveWindow() const {
    // xprop shows id 0 when no window is active; LastId rejects that, and the result is 0 again,
    // the same as for a failed call.
    return LastId(Output({"xprop", "-root", "_NET_ACTIVE_WINDOW"})).value_or(0);
}

void WindowManagerDisplay::ClickAt(int x, int y) const {
    // The window manager takes a press as a click on a window only once it
    // has seen the pointer arrive there.
    Output({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Output({"xdotool", "click", "1"});
}

// keys is passed as a single argument in xdotool's notation, where "ctrl+a" is a combination
// pressed together.
void WindowManagerDisplay::PressKeys(const std::string& keys) const { Output({"xdotool", "key", keys}); }

void WindowManagerDisplay::TypeText(const std::string& text) const {
    // The delay leaves 20 ms between keystrokes, so 50 characters take about a second, and the
    // call returns only after xdotool has finished.
    Output({"xdotool", "type", "--delay", "20", text});
}

}  // namespace yp::testing
