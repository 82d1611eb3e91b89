// Splitting of file names and their numbered order on arbitrary bytes.
#include "core/PublicData.h"

#include <cstdlib>
#include <string>

// Calls whose results are dropped only have to return; a broken rule ends in abort, which the
// fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string half = text.substr(0, size / 2), rest = text.substr(size / 2);
    const NumberedName n = CPublicData::SplitNumberedName(text);
    // A negative result is reserved for names without a number, since large numbers are clamped to
    // INT_MAX.
    if (n.hasNumber && CPublicData::GetFileNameNumber(text) < 0) std::abort();
    CPublicData::GetFileExt(text);
    CPublicData::GetFileDir(text, false);
    CPublicData::SanitizeFileName(text);
    const std::string title = CPublicData::GetFileTitle(text);
    if (title.size() > text.size()) std::abort();
    // The numbered order stays irreflexive and asymmetric.
    if (NumberedTitleLess(half, half, half, half)) std::abort();
    // Each half serves as both title and path here.
    if (NumberedTitleLess(half, half, rest, rest) && NumberedTitleLess(rest, rest, half, half)) std::abort();
    if (PlainTitleLess(half, rest) && PlainTitleLess(rest, half)) std::abort();
    return 0;
}
