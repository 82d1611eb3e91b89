#include "platform/base/RedactForLog.h"

#include <cctype>
#include <cstring>

namespace yp::base {
namespace {

bool IsLocalChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool IsDomainChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }

// "name": "value" -> "name": "***" for every listed member name.
void CutJsonMembers(std::string& text) {
    static const char* names[] = {"\"password\"",      "\"token\"",           "\"AccessKeySecret\"",
                                  "\"SecurityToken\"", "\"accessKeySecret\"", "\"securityToken\""};
    for (const char* name : names) {
        const std::size_t nameLength = std::strlen(name);
        for (std::size_t pos = text.find(name); pos != std::string::npos; pos = text.find(name, pos + 1)) {
            std::size_t i = pos + nameLength;
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            if (i >= text.size() || text[i] != ':') continue;
            ++i;
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            if (i >= text.size() || text[i] != '"') continue;
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            if (end > text.size()) end = text.size();
            text.replace(i + 1, end - i - 1, "***");
        }
    }
}

// password=... and token=... form or query fields.
void CutFormFields(std::string& text) {
    static const char* names[] = {"password=", "token="};
    for (const char* name : names) {
        const std::size_t nameLength = std::strlen(name);
        for (std::size_t pos = text.find(name); pos != std::string::npos; pos = text.find(name, pos + 1)) {
            if (pos != 0 && text[pos - 1] != '&' && text[pos - 1] != '?') continue;
            const std::size_t from = pos + nameLength;
            std::size_t end = text.find_first_of("& \r\n\"", from);
            if (end == std::string::npos) end = text.size();
            text.replace(from, end - from, "***");
        }
    }
}

void CutTokenHeader(std::string& text) {
    for (std::size_t pos = text.find("T-ID:"); pos != std::string::npos; pos = text.find("T-ID:", pos + 1)) {
        std::size_t from = pos + 5;
        while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) ++from;
        std::size_t end = text.find_first_of("\r\n", from);
        if (end == std::string::npos) end = text.size();
        text.replace(from, end - from, "***");
    }
}

void MaskEmails(std::string& text) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        std::size_t begin = at;
        while (begin > 0 && IsLocalChar(text[begin - 1])) --begin;
        std::size_t end = at + 1;
        while (end < text.size() && IsDomainChar(text[end])) ++end;
        while (end > at + 1 && (text[end - 1] == '.' || text[end - 1] == '-')) --end;
        const std::string domain = text.substr(at + 1, end - at - 1);
        const std::size_t dot = domain.find('.');
        if (begin == at || dot == std::string::npos || dot == 0) continue;
        const std::string masked = std::string(1, text[begin]) + "***@***";
        text.replace(begin, end - begin, masked);
        at = begin + masked.size() - 1;
    }
}

}  // namespace

std::string RedactForLog(const std::string& text) {
    if (text.size() > 65536) return "(" + std::to_string(text.size()) + " bytes)";
    std::string out = text;
    CutJsonMembers(out);
    CutFormFields(out);
    CutTokenHeader(out);
    MaskEmails(out);
    return out;
}

}  // namespace yp::base
