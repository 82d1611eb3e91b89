/*
 * Feeds arbitrary bytes to the error-body parser; its answer is ignored, since only crashes and
 * sanitizer reports count.
 */
#include "platform/cloud_storage/CloudStorage.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OssPutResult result;
    ParseOssErrorBody(std::string(reinterpret_cast<const char*>(data), size), result);
    return 0;
}
