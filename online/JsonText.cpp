/*
 * Parses a text with JsonCpp and turns both ways of failing, a false result and an exception, into
 * a plain false.
 */
#include "online/JsonText.h"

#include <json/reader.h>

#include <exception>
#include <memory>

bool ParseJsonText(const std::string& text, Json::Value& root, std::string* errors) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["stackLimit"] = kJsonDepthLimit;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string err;
    root = Json::Value();
    bool ok = false;
    try {
        ok = reader->parse(text.data(), text.data() + text.size(), &root, &err);
    } catch (const std::exception& e) {  // nesting past the stack limit throws
        err = e.what();
        ok = false;
    }
    // A failed parse may have filled root partly; callers get null instead.
    if (!ok) root = Json::Value();
    if (errors) *errors = err;
    return ok;
}
