#pragma once
// The log form of a request or reply text: values of password, token and
// access-secret fields cut out (JSON members, form and query fields, the
// token header), e-mail addresses masked; a text over 64 KiB is logged as its
// size only.
#include <string>

namespace yp::base {

std::string RedactForLog(const std::string& text);

}  // namespace yp::base
