#pragma once
// The one reading of JSON text for every reply and stored text of the online
// services: JsonCpp with comments allowed and nesting limited, so that a
// deeply nested text is refused, never recursed into.
#include <json/value.h>

#include <string>

// Nesting deeper than this is refused.
inline constexpr int kJsonDepthLimit = 200;

// False (root null, the reason in errors) when the text is not JSON or nests
// deeper than kJsonDepthLimit.
bool ParseJsonText(const std::string& text, Json::Value& root, std::string* errors = nullptr);
