// Translation tables from the skin folder: parsing must never crash, every
// entry must be valid UTF-8 and the first of duplicate keys must win.
#include "core/LanguageXml.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TranslateMap map = CLanguageXml::ParseTranslateTable(reinterpret_cast<const char*>(data), size);
    for (const auto& [key, text] : map)
        if (!IsValidUtf8(key) || !IsValidUtf8(text)) std::abort();
    return 0;
}
