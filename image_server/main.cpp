// Imprell: serves page-processing requests on its named pipe. Installed as
// Imprell_PLIMB01 and Imprell_PLIMB02; the file name tells the instance.
#include "core/LogWriter.h"
#include "image_server/ImageProcessClient.h"
#include "image_server/ImageProcessServer.h"
#include "platform/pagora/Pagora.h"
#include "platform/win/WinFolders.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// The server ends with the program that started it: once the parent is gone
// the server is asked to stop as the program's exit asks it ("[EX]"), and
// ends at once when that finds no listening pipe.
void EndWithParent(int instance, LogWriter* log) {
    const pid_t parent = ::getppid();
    if (parent <= 1) return;  // started on its own: no parent to follow
    std::thread([parent, instance, log] {
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, parent, 0));
        if (fd >= 0 && ::getppid() == parent) {
            pollfd p{fd, POLLIN, 0};
            while (::poll(&p, 1, -1) < 0 && errno == EINTR) {}
        } else {
            while (::getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        if (fd >= 0) ::close(fd);
        log->Info("[%s--%d]--Pixwel Pipe parent %d gone: stopping", "EndWithParent", __LINE__,
                  static_cast<int>(parent));
        if (!StopImageProcessServerProgram(instance)) ::_exit(0);
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    std::string self = GetModuleFileName();
    if (self.empty() && argc > 0) self = argv[0];
    const int instance = ImageProcessInstanceFromProgramName(self);

    const std::string logFolder = GetRoamingAppDataDir() + "PlimbInfo/QX_log/";
    const std::string modelFolder = GetProgramDir() + "model/";
    PG_AppInitialize(logFolder.c_str(), modelFolder.c_str());

    static LogWriter log;
    log.Init(logFolder, "_Pixwel");
    log.Info("[%s--%d]--Pixwel Pipe Start", "wmain", __LINE__);

    EndWithParent(instance, &log);
    ImageProcessServer server(instance, PagoraAlgorithms(), &log);
    server.Run();
    return 0;
}
