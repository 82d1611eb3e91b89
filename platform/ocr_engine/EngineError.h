#pragma once
// The calling thread's last error text of the engine.
#include "platform/win/WinTypes.h"

#include <string>

namespace fre {

// Stores text as the thread's error description and returns hr.
HRESULT Fail(HRESULT hr, const std::string& text);
void ClearError();
const char* LastError();

}  // namespace fre
