#pragma once
// Sections of the recognition bench kept in files of their own.
#include <string>

namespace ocr_bench {

// The lines of the flattened camera pages section ("" when it has not run);
// failed is set when one of its operations failed.
std::string CameraPagesSummary(bool* failed);

}  // namespace ocr_bench
