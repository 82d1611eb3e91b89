// Skin XML (built and laid out), attribute lists and image descriptors from
// arbitrary bytes.
#include "platform/dui/UIlib.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <string>

// fontconfig keeps a few allocations for the whole process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "dui_skin_fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    CPaintManagerUI warm;  // font caches are filled once, here
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // Only the text form: a name would be read as a file.
    if (text.empty() || text[0] != '<') text.insert(text.begin(), '<');
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(text.c_str(), nullptr, nullptr, &pm);
    // Laid out as a window would: sizes, paddings, columns and cells from the bytes.
    if (root) root->SetPos(RECT{0, 0, 800, 600}, false);
    delete root;

    CControlUI c;
    c.ApplyAttributeList(text.c_str() + 1);
    TDrawInfo info;
    info.Parse(text.c_str() + 1);
    ParseColorValue(text.c_str() + 1);
    return 0;
}
