/*
 * Builds the request headers and support page address for the program's web services, and holds
 * the text helpers around them: URL escaping, serial number and e-mail checks, and cutting to a
 * length. The header block is the list of header lines joined with CRLF, and the support address
 * passes the serial number through UrlEncode. The serial number is read from its global on each
 * call, so text built earlier keeps the old one.
 */
#include "core/ServiceRequest.h"

#include "core/Globals.h"
#include "core/InstallSettings.h"
#include "platform/win/WinProcess.h"

#include <array>
#include <cctype>
#include <regex>

std::string ServiceBundleId() { return InstallSetting("AppBundle"); }

std::vector<std::string> BuildServiceHeaderLines(std::size_t bodyLength, int internationalEdition,
                                                 const std::string& token, const std::string& userId) {
    const std::string bundle = ServiceBundleId();
    return {
        "Content-Length: " + std::to_string(bodyLength),
        "Content-Type: application/x-www-form-urlencoded",
        "udid: " + g_strDeviceSN,
        "App-Key: " + bundle,
        "T-ID: " + token,
        "U-ID: " + userId,
        std::string("Channel: ") + (internationalEdition ? "US" : "CN"),
        "Api-Build: 1",
        "App-Bundle: " + bundle,
    };
}

int BuildServiceHttpHeaders(std::string& headers, std::size_t bodyLength, int internationalEdition) {
    headers.clear();
    // Each line ends in CRLF, but the blank line that HTTP needs between headers and body is not
    // added here.
    for (const std::string& line : BuildServiceHeaderLines(bodyLength, internationalEdition)) headers += line + "\r\n";
    return 0;
}

int EscapeUrlValue(std::string& text) {
    // The percent sign has to come first. Later in the list it would escape the codes already
    // written, turning & into %26 and then into %2526.
    static const std::array<std::pair<char, const char*>, 5> codes = {
        {{'%', "%25"}, {'+', "%2B"}, {'&', "%26"}, {'=', "%3D"}, {'?', "%3F"}}};
    for (const auto& [ch, code] : codes) {
        // Searching on from pos + 3 skips the code just written; from pos, the % of "%25" would be
        // found again without end.
        for (std::size_t pos = text.find(ch); pos != std::string::npos; pos = text.find(ch, pos + 3))
            text.replace(pos, 1, code);
    }
    return 0;
}

std::string UrlEncode(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Unsigned bytes matter twice: std::isalnum must not get a negative value, and the shift below
    // must give an index from 0 to 15. Byte 0xC3 becomes %C3, from indexes 12 and 3.
    for (unsigned char c : text) {
        if (std::isalnum(c) && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string SupportPageAddress(int kind) {
    // Any kind other than 1, 2 or 3 leaves the type empty in the address.
    const char* type = kind == 1 ? "software" : kind == 2 ? "video" : kind == 3 ? "manual" : "";
    return InstallSetting("SupportPageUrl", "https://www.yelkplimb.invalid/support") +
           "?sn=" + UrlEncode(g_strDeviceSN) + "&type=" + type;
}

int OpenSupportPage(int kind) {
    ShellExecuteOpen(SupportPageAddress(kind));
    return 0;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool SerialFormOk(const std::string& serial) {
    if (StartsWith(serial, "SP01")) {
        // After "SP01" comes one free character, four digits, a non-digit and then up to five
        // digits, as in SP01A1234B56789. Anything beyond those is not looked at.
        const std::string rest = serial.substr(4);
        if (rest.size() < 6 || IsDigit(rest[5])) return false;
        for (std::size_t i = 1; i < rest.size() && i <= 10; ++i) {
            if (i == 5) continue;  // the 6th character, checked above
            if (!IsDigit(rest[i])) return false;
        }
        return true;
    }
    // For other serials the last ten characters must be digits, and a shorter one is checked
    // whole. One that starts with "SP" therefore needs at least twelve characters. An empty serial
    // passes here but matches no prefix, so its family is 0.
    const std::size_t from = serial.size() > 10 ? serial.size() - 10 : 0;
    for (std::size_t i = from; i < serial.size(); ++i)
        if (!IsDigit(serial[i])) return false;
    return true;
}

}  // namespace

int GetDeviceFamilyFromSerial(const std::string& serial) {
    if (!SerialFormOk(serial)) return 0;
    struct Rule {
        std::vector<const char*> prefixes;
        int family;
    };
    // The prefixes are distinct and equally long, so at most one can match and the order of the
    // rules does not affect the result.
    static const std::vector<Rule> rules = {
        {{"SP02"}, 2},
        {{"SP01"}, 3},
        {{"SP03"}, 1},
        {{"SP04", "SP05", "SP06", "SP07"}, 4},
        {{"SP10", "SP11", "SP12"}, 6},
        {{"SP13", "SP14", "SP15"}, 7},
        {{"SP16", "SP18", "SP17"}, 8},
        {{"SP19"}, 5},
        {{"SP08"}, 4},
        {{"SP09"}, 5},
    };
    for (const Rule& rule : rules)
        for (const char* prefix : rule.prefixes)
            if (StartsWith(serial, prefix)) return rule.family;
    return 0;
}

bool IsValidEmailAddress(const std::string& email) {
    if (email.empty() || email.size() > 256) return false;
    static const std::regex pattern("^[\\.a-zA-Z0-9_-]+@[a-zA-Z0-9_-]+(\\.[a-zA-Z0-9_-]+)+$");
    return std::regex_match(email, pattern);
}

std::string CutToCharacters(const std::string& text, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte
        // The cut falls on the first byte of the character that is too many, so no UTF-8 character
        // is split. For "aéb" and a limit of 2 that is byte 3, which gives "aé".
        if (chars == maxChars) return text.substr(0, i);
        ++chars;
    }
    return text;
}
