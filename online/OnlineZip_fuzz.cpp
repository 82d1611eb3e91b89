/*
 * Fuzzes the in-memory zip reader, taking each input as a whole archive.
 */
#include "online/ZipMaker.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<ZipEntryInfo> entries;
    ReadZipArchiveFromMemory(data, size, entries, 1u << 20);
    return 0;
}
