// INI text from outside: parsing, reading and rewriting must never crash, and
// a rewrite must keep every value it did not touch.
#include "platform/win/WinProfile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    IniDocument doc = IniDocument::Parse(text);
    auto before = doc.Get("SettingInfo", "SavePath");
    doc.Set("Fuzz", "Key", "value");
    IniDocument again = IniDocument::Parse(doc.Serialise());
    if (again.Get("Fuzz", "Key") != std::optional<std::string>("value")) std::abort();
    if (again.Get("SettingInfo", "SavePath") != before) std::abort();
    ParseProfileInt(text);
    return 0;
}
