/*
 * Runs a throwaway cupsd whose configuration, spool and output live in one temporary folder, and
 * offers helpers to wait for PDFs and count their pages. Start builds the folder, installs a shell
 * backend, spawns the daemon, adds the queue and only then sets CUPS_SERVER for the process. A
 * failing step goes through Fail, which calls Stop to undo what was done so far. The destructor
 * calls Stop too, so outDir must be read while the object lives.
 */
#pragma once
// A private CUPS scheduler for the print tests (root only): a raw queue
// "ypq" on a capturing backend; each job arrives in outDir as
// "<job title>.pdf". Clients find it through CUPS_SERVER while it runs.
#include "output/OutputTestSupport.h"
#include "testing/TestHome.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace yp::output_test {

// A private scheduler with a raw queue on a capturing backend; each job
// arrives in outDir as "<job title>.pdf".
class PrivateCups {
public:
    // Returns false with the reason in why, which must not be null, so that a caller can choose
    // another way to print.
    bool Start(std::string* why) {
        namespace fs = std::filesystem;
        if (::geteuid() != 0) return Fail(why, "not root");
        if (!fs::exists("/usr/sbin/cupsd") || !fs::exists("/usr/sbin/lpadmin")) return Fail(why, "no cupsd");
        char tmpl[] = "/tmp/yp-cups-XXXXXX";
        if (!::mkdtemp(tmpl)) return Fail(why, "no temp folder");
        // Set as soon as the folder exists, so Stop removes it after any later failure. The chmod
        // opens it to the lp user, as mkdtemp makes folders for their owner only.
        m_base = tmpl;
        ::chmod(m_base.c_str(), 0755);
        const group* lp = ::getgrnam("lp");
        if (!lp) return Fail(why, "no group lp");
        for (const char* d : {"root", "spool", "cache", "state", "tmp", "log", "out"}) {
            fs::create_directories(m_base + "/" + d);
            if (std::string(d) != "root") {
                // The configuration asks cupsd to run its helpers as user and group lp, so the
                // group needs write access. The modes are set explicitly because the umask limits
                // those of newly created folders.
                if (::chown((m_base + "/" + d).c_str(), 0, lp->gr_gid) != 0) return Fail(why, "chown");
                ::chmod((m_base + "/" + d).c_str(), std::string(d) == "out" ? 0777 : 0775);
            }
        }
        socket = m_base + "/cups.sock";
        outDir = m_base + "/out";
        yp::testing::WriteFile(
            m_base + "/root/cupsd.conf",
            "Listen " + socket +
                "\nWebInterface No\nBrowsing Off\nLogLevel warn\nDefaultAuthType None\n"
                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n");
        yp::testing::WriteFile(m_base + "/root/cups-files.conf",
                               "ServerRoot " + m_base + "/root\nRequestRoot " + m_base + "/spool\nCacheDir " + m_base +
                                   "/cache\nStateDir " + m_base + "/state\nTempDir " + m_base + "/tmp\nAccessLog " +
                                   m_base + "/log/access_log\nErrorLog " + m_base + "/log/error_log\nPageLog " +
                                   m_base + "/log/page_log\nUser lp\nGroup lp\nSystemGroup root\n");
        // The process id keeps test processes that run at the same time from replacing each
        // other's backend in the system folder.
        m_backendName = "yptest" + std::to_string(::getpid());
        m_backend = "/usr/lib/cups/backend/" + m_backendName;
        // CUPS calls a backend without arguments to list devices, and otherwise passes the title
        // as $3 and sometimes a file as $6, with the data on stdin if not. Cutting DEVICE_URI
        // after its first colon leaves outDir. The copy is renamed to .pdf only when complete, so
        // a waiting test never meets a half-written file.
        yp::testing::WriteFile(
            m_backend,
            "#!/bin/sh\n"
            "if [ $# -eq 0 ]; then echo 'direct " +
                m_backendName +
                " \"Unknown\" \"Test capture\"'; exit 0; fi\n"
                "dir=\"${DEVICE_URI#*:}\"\n"
                "if [ -n \"$6\" ]; then cp \"$6\" \"$dir/$3.part\"; else cat > \"$dir/$3.part\"; fi\n"
                "mv \"$dir/$3.part\" \"$dir/$3.pdf\"\nexit 0\n");
        if (::chmod(m_backend.c_str(), 0755) != 0) return Fail(why, "cannot install the test backend");
        const std::string conf = m_base + "/root/cupsd.conf", files = m_base + "/root/cups-files.conf";
        // With -f cupsd stays in the foreground, so m_pid is the daemon itself and Stop can signal
        // it.
        const char* argv[] = {"/usr/sbin/cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, (m_base + "/log/stdout").c_str(), O_WRONLY | O_CREAT, 0644);
        // File actions run in the order added: stdout is opened first, then stderr joins it.
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        const int rc = posix_spawn(&m_pid, argv[0], &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            // The pid is not defined after a failed spawn, and Stop signals any value above 0.
            m_pid = 0;
            return Fail(why, "cupsd did not start");
        }
        // Waits up to 100 * 50 ms = 5 seconds; the socket shows that cupsd is listening.
        for (int i = 0; i < 100 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!fs::exists(socket)) return Fail(why, "cupsd gave no socket");
        int st = 0;
        // The socket is named with -h because CUPS_SERVER is not set yet. -E after -p enables the
        // queue and lets it accept jobs.
        RunTool("/usr/sbin/lpadmin -h " + Quote(socket) + " -p ypq -E -v " + Quote(m_backendName + ":" + outDir) +
                    " -m raw",
                &st);
        if (st != 0) return Fail(why, "lpadmin failed");
        // No default destination: jobs go to the queue they name.
        ::setenv("CUPS_SERVER", socket.c_str(), 1);
        return true;
    }
    void Stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int st = 0;
            for (int i = 0; i < 100 && ::waitpid(m_pid, &st, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // If the loop already reaped the child, this returns -1 instead of 0 and the kill is
            // skipped.
            if (::waitpid(m_pid, &st, WNOHANG) == 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &st, 0);
            }
            m_pid = 0;
        }
        if (!m_backend.empty()) ::unlink(m_backend.c_str());
        m_backend.clear();
        ::unsetenv("CUPS_SERVER");
        std::error_code ec;
        // The error code overload reports failure without throwing, which matters as the
        // destructor comes through here.
        if (!m_base.empty()) std::filesystem::remove_all(m_base, ec);
        m_base.clear();
    }
    ~PrivateCups() { Stop(); }

    std::string socket;
    std::string outDir;

private:
    bool Fail(std::string* why, const char* text) {
        *why = text;
        Stop();
        return false;
    }
    std::string m_base;
    std::string m_backend;
    std::string m_backendName;
    pid_t m_pid = 0;
};

// Gives 0 when the tool's output does not begin with a number.
inline int PdfPages(const std::string& pdf) { return std::atoi(RunTool("qpdf --show-npages " + Quote(pdf)).c_str()); }

// Looks for existence only, every 50 ms, and returns false at the deadline. A timeout of 0 returns
// false without looking.
inline bool WaitForFiles(const std::string& dir, const std::vector<std::string>& names, int timeoutMs) {
    namespace fs = std::filesystem;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        bool all = true;
        for (const auto& n : names) all = all && fs::exists(dir + "/" + n);
        if (all) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace yp::output_test
