/*
 * Builds the log form of a text by running four passes over one copy of it: JSON members, form and
 * query fields, a header line, then e-mail addresses. Each pass edits the string in place and
 * resumes its search after the match, with offsets taken on the edited text. The JSON pass runs
 * the whole chain again on the decoded text of a string value that held escapes, which is how a
 * secret in JSON nested inside a JSON string is found.
 */
#include "platform/base/RedactForLog.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace yp::base {
namespace {

bool IsLocalChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool IsDomainChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The names whose values are cut, compared in lower case.
bool IsSecretName(const std::string& lowered) {
    // A name has to match in full, so accesskeyid is kept. Entries must be in lower case, since
    // callers lower the name before they ask.
    static const char* names[] = {"password", "token", "accesskeysecret", "securitytoken"};
    for (const char* name : names)
        if (lowered == name) return true;
    return false;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The end of the JSON string whose opening quote is at open (one past its
// closing quote, or the text's end), and its text with the escapes undone
// (characters past ASCII become '?'), lowered when asked; escaped tells
// whether it held an escape.
std::size_t JsonStringEnd(const std::string& text, std::size_t open, std::string* value, bool lower,
                          bool* escaped = nullptr) {
    std::size_t i = open + 1;
    while (i < text.size() && text[i] != '"') {
        char c = text[i];
        std::size_t next = i + 1;
        if (c == '\\' && i + 1 < text.size()) {
            if (escaped) *escaped = true;
            const char e = text[i + 1];
            next = i + 2;
            c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 'b' ? '\b' : e == 'f' ? '\f' : e;
            if (e == 'u' && i + 5 < text.size()) {
                int code = 0;
                for (std::size_t k = i + 2; k < i + 6 && code >= 0; ++k)
                    code = HexValue(text[k]) < 0 ? -1 : code * 16 + HexValue(text[k]);
                if (code >= 0) {
                    c = code < 0x80 ? static_cast<char>(code) : '?';
                    next = i + 6;
                }
            }
        }
        if (value) value->push_back(lower ? Lower(c) : c);
        i = next;
    }
    return std::min(i + 1, text.size());
}

std::size_t SkipSpace(const std::string& text, std::size_t i) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

std::string RedactText(const std::string& text);

// "name": value -> "name": "***" for every secret member, whatever the case
// of its name and however it is escaped; a string value that holds escaped
// JSON with a secret in it is cut whole.
void CutJsonMembers(std::string& text) {
    std::size_t i = text.find('"');
    while (i != std::string::npos && i < text.size()) {
        std::string name;
        bool escaped = false;
        const std::size_t end = JsonStringEnd(text, i, &name, true, &escaped);
        const std::size_t colon = SkipSpace(text, end);
        if (colon >= text.size() || text[colon] != ':') {
            // A value: cut it whole when it hides a secret of its own.
            if (escaped) {
                std::string inner;
                JsonStringEnd(text, i, &inner, false);
                // The decoded text is shorter than the text it came from, so the recursion ends.
                // As the whole chain is compared, an e-mail address in an escaped string also gets
                // that string cut.
                if (RedactText(inner) != inner) {
                    const std::size_t close = text[end - 1] == '"' && end - 1 > i ? end - 1 : end;
                    text.replace(i + 1, close - i - 1, "***");
                    // The string now takes five characters with its quotes, so the search resumes
                    // just past it.
                    i = text.find('"', i + 5);
                    continue;
                }
            }
            i = text.find('"', end);
            continue;
        }
        const std::size_t value = SkipSpace(text, colon + 1);
        if (!IsSecretName(name) || value >= text.size()) {
            // The search resumes at the colon, not past the value, so members inside an object and
            // strings that hold nested JSON are still examined.
            i = text.find('"', colon);
            continue;
        }
        if (text[value] == '"') {
            const std::size_t valueEnd = JsonStringEnd(text, value, nullptr, false);
            const std::size_t close = text[valueEnd - 1] == '"' && valueEnd - 1 > value ? valueEnd - 1 : valueEnd;
            text.replace(value + 1, close - value - 1, "***");
            i = text.find('"', value + 5);
        } else if (text[value] != '{' && text[value] != '[') {
            // A bare value such as 123 or null ends at a comma, closing bracket or white space;
            // its replacement brings its own quotes, which keeps the JSON well formed.
            std::size_t valueEnd = text.find_first_of(",}] \t\r\n", value);
            if (valueEnd == std::string::npos) valueEnd = text.size();
            text.replace(value, valueEnd - value, "\"***\"");
            i = text.find('"', value + 5);
        } else {
            i = text.find('"', value);
        }
    }
}

// Form and query fields with a secret name (any case, percent escapes undone).
void CutFormFields(std::string& text) {
    for (std::size_t eq = text.find('='); eq != std::string::npos; eq = text.find('=', eq + 1)) {
        // Walks back from the equals sign to the start of the name, which counts as a field only
        // at the start of the text or after & or ?.
        std::size_t from = eq;
        while (from > 0 && std::string_view("&? \r\n\"{}:,=").find(text[from - 1]) == std::string_view::npos) --from;
        if (from != 0 && text[from - 1] != '&' && text[from - 1] != '?') continue;
        std::string name;
        for (std::size_t k = from; k < eq; ++k) {
            // %74oken reads as token, since 7 * 16 + 4 = 116 is t. Both digits must lie before the
            // equals sign.
            if (text[k] == '%' && k + 2 < eq && HexValue(text[k + 1]) >= 0 && HexValue(text[k + 2]) >= 0) {
                name.push_back(Lower(static_cast<char>(HexValue(text[k + 1]) * 16 + HexValue(text[k + 2]))));
                k += 2;
            } else {
                name.push_back(Lower(text[k] == '+' ? ' ' : text[k]));
            }
        }
        if (!IsSecretName(name)) continue;
        std::size_t end = text.find_first_of("& \r\n\"", eq + 1);
        if (end == std::string::npos) end = text.size();
        text.replace(eq + 1, end - eq - 1, "***");
    }
}

// The token header, its name in any case.
void CutTokenHeader(std::string& text) {
    // The lowered copy has the same length as the text, so an offset found in it holds for both.
    std::string lowered(text.size(), ' ');
    std::transform(text.begin(), text.end(), lowered.begin(), Lower);
    for (std::size_t pos = lowered.find("t-id:"); pos != std::string::npos; pos = lowered.find("t-id:", pos + 1)) {
        std::size_t from = pos + 5;
        while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) ++from;
        std::size_t end = text.find_first_of("\r\n", from);
        if (end == std::string::npos) end = text.size();
        text.replace(from, end - from, "***");
        // Both strings take the same edit; otherwise later matches would point to the wrong place
        // in text.
        lowered.replace(from, end - from, "***");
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
        // An @ with no local part before it, or whose domain has no dot or starts with one, is
        // left as it stands.
        if (begin == at || dot == std::string::npos || dot == 0) continue;
        const std::string masked = std::string(1, text[begin]) + "***@***";
        text.replace(begin, end - begin, masked);
        // The mask is eight characters long whatever it replaced, so at moves to its last one; the
        // old offset could step over an address that follows.
        at = begin + masked.size() - 1;
    }
}

std::string RedactText(const std::string& text) {
    std::string out = text;
    CutJsonMembers(out);
    CutFormFields(out);
    CutTokenHeader(out);
    MaskEmails(out);
    return out;
}

}  // namespace

std::string RedactForLog(const std::string& text) {
    // Tested before any pass runs: 65536 bytes are still redacted, one more gives (65537 bytes).
    if (text.size() > 65536) return "(" + std::to_string(text.size()) + " bytes)";
    return RedactText(text);
}

}  // namespace yp::base
