#pragma once
// The system's sRGB colour profile, as archival PDFs name it for their
// output intent.
#include <string>

namespace yp::base {

// The path of the installed sRGB profile; empty when none is installed.
std::string FindSrgbProfile();

}  // namespace yp::base
