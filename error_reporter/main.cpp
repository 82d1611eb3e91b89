// Quibbet, the error reporter, started after a crash with the dump path as
// its whole command line.
#include "error_reporter/QuibbetMain.h"
#include "platform/dui/UIlib.h"

#include <QApplication>

#include <memory>
#include <string>

int main(int argc, char** argv) {
    std::string dump;
    for (int i = 1; i < argc; ++i) dump += (i > 1 ? " " : "") + std::string(argv[i]);
    if (dump.empty()) return 0;
    DuiSelectDesktopPlatform();
    QApplication app(argc, argv);
    QuibbetMain(dump);
    return 0;
}
