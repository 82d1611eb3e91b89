// Stored favourite lists ("40; 24") and display texts from the settings file.
#include "core/LanguageXml.h"
#include "ocr/OcrLanguageTable.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Runs each input as an index list, converts the names back, then takes the input itself as names.
// The three codes cover every table and display column; results are discarded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* code : {"eng", "zho", "zho_nan"}) {
        g_strLanguage = code;
        std::string names = IndexListToLanguageText(text);
        LanguageTextToIndexList(names);
        LanguageTextToIndexList(text);
    }
    return 0;
}
