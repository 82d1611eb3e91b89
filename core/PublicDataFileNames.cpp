/*
 * Takes paths apart and builds new file names by working on the text alone; only the search for a
 * free name looks at the disk. The part functions share two positions, the start of the name and
 * the dot of the extension, so folder, title and extension always join up to the original path.
 * Numbered names go through SplitNumberedTitle, whose numberStart indexes the title it was given.
 */
#include "core/PublicDataFileNames.h"

#include "core/PublicData.h"
#include "core/TextConvert.h"

#include <climits>
#include <sys/stat.h>

namespace {

constexpr std::size_t kMaxNameChars = 255;
// A run of more digits than this keeps only its last kKeptDigits as the number.
constexpr std::size_t kMaxWholeRun = 10;
constexpr std::size_t kKeptDigits = 9;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t NameStart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// Position of the extension's dot in the file name, or npos.
std::size_t ExtStart(const std::string& path) {
    const std::size_t start = NameStart(path);
    const auto dot = path.find_last_of('.');
    return dot == std::string::npos || dot < start ? std::string::npos : dot;
}

// lstat does not follow links, so a link whose target is gone still counts as a taken name.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

NumberedName SplitNumberedTitle(const std::string& title) {
    NumberedName n;
    if (title.empty() || !IsDigit(title.back())) {
        n.prefix = CutToChars(title, kMaxNameChars);
        n.numberStart = title.size();
        return n;
    }
    std::size_t start = title.size();
    while (start > 0 && IsDigit(title[start - 1])) --start;
    // With "x12345678901" the run has 11 digits, so start moves from 1 to 3: the prefix is "x12"
    // and the number 345678901.
    if (title.size() - start > kMaxWholeRun) start = title.size() - kKeptDigits;
    n.prefix = CutToChars(std::string_view(title).substr(0, start), kMaxNameChars);
    n.hasNumber = true;
    n.numberStart = start;
    // The last character is a digit, so start is inside the title, and the run has at most 10
    // digits, which fits the cast.
    if (title[start] == '0') n.digitCount = static_cast<std::uint16_t>(title.size() - start);
    return n;
}

std::string CPublicData::GetFileExt(const std::string& path) {
    const std::size_t dot = ExtStart(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string CPublicData::GetFileTitle(const std::string& path) {
    const std::size_t start = NameStart(path);
    const std::size_t dot = ExtStart(path);
    return path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
}

std::string CPublicData::GetFileName(const std::string& path) { return path.substr(NameStart(path)); }

std::string CPublicData::GetFileDir(const std::string& path, bool keepSlash) {
    std::string dir = path.substr(0, NameStart(path));
    if (!keepSlash && !dir.empty()) dir.pop_back();
    return dir;
}

// Only a name with a folder loses its extension: "/d/page1.jpg" has the number 1, while the bare
// "page1.jpg" ends in "g" and has none.
NumberedName CPublicData::SplitNumberedName(const std::string& name) {
    return SplitNumberedTitle(name.find('/') != std::string::npos ? GetFileTitle(name) : name);
}

int CPublicData::GetFileNameNumber(const std::string& name) {
    // Must pick the title just as SplitNumberedName does.
    const std::string title = name.find('/') != std::string::npos ? GetFileTitle(name) : name;
    const NumberedName n = SplitNumberedTitle(title);
    if (!n.hasNumber) return -1;
    // At most 10 digits: always within 64 bits.
    long long value = 0;
    for (std::size_t i = n.numberStart; i < title.size(); ++i) value = value * 10 + (title[i] - '0');
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Creates nothing, so a second call before the file is written gives the same name.
std::string CPublicData::MakeUniqueFileName(const std::string& base, const std::string& ext) {
    std::string name = base + ext;
    for (int n = 1; Exists(name) && n < INT_MAX; ++n) name = base + "(" + std::to_string(n) + ")" + ext;
    return name;
}

// Works bytewise on UTF-8, since bytes of multi-byte characters are never ASCII. Different texts
// may become equal: "a:b" and "a*b" both give "a_b".
std::string CPublicData::SanitizeFileName(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        switch (c) {
            case '\\':
            case '/':
            case ':':
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|':
            case '\r':
            case '\n':
            case '%':
                c = '_';
                break;
            default:
                break;
        }
    }
    return out;
}
