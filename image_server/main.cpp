// Imprell: serves page-processing requests on its named pipe. Installed as
// Imprell_PLIMB01 and Imprell_PLIMB02; the file name tells the instance.
#include "core/LogWriter.h"
#include "image_server/ImageProcessServer.h"
#include "platform/pagora/Pagora.h"
#include "platform/win/WinFolders.h"

#include <csignal>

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

    ImageProcessServer server(instance, PagoraAlgorithms(), &log);
    server.Run();
    return 0;
}
