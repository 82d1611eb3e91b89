/*
 * Holds one error text per thread; a pointer from LastError may go stale at that thread's next
 * Fail.
 */
#include "platform/ocr_engine/EngineError.h"

namespace fre {
namespace {
thread_local std::string t_error;
}

HRESULT Fail(HRESULT hr, const std::string& text) {
    t_error = text;
    return hr;
}

void ClearError() { t_error.clear(); }

const char* LastError() { return t_error.c_str(); }

}  // namespace fre
