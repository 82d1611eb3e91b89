// Quibbet, the error reporter, started after a crash with the dump path as
// its whole command line. It ends at once when there is no dump at that path.
#include "core/LogWriter.h"
#include "platform/win/WinFolders.h"

#include <string>
#include <sys/stat.h>

int main(int argc, char** argv) {
    std::string dump;
    for (int i = 1; i < argc; ++i) dump += (i > 1 ? " " : "") + std::string(argv[i]);
    struct stat st {};
    if (dump.empty() || ::stat(dump.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    static LogWriter log;
    if (log.Init(GetRoamingAppDataDir() + "PlimbInfo/QX_log/", "_Quibbet")) {
        log.Info("[%s--%d]Crash dump received: %s", "main", __LINE__, dump.c_str());
    }
    return 0;
}
