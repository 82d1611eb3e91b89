/*
 * Reads and writes INI files by section and key, in the manner of the Windows profile calls. Each
 * call loads the file anew and parses it into an IniDocument, a list of lines that keep their
 * original text next to the section and key found in them. A write changes that list, turns it
 * back into text and replaces the file whole, so comments, blank lines and order survive. One
 * mutex covers each load, and the full read, change and replace of a write, so threads of this
 * process cannot lose each other's changes.
 */
#include "platform/win/WinProfile.h"

#include "platform/base/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_profileLock;

std::string_view Trim(std::string_view s) {
    const char* ws = " \t\r\n";
    std::size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Folds only A to Z; other bytes, UTF-8 sequences included, must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Cuts UTF-8 text to at most maxBytes bytes without splitting a character.
std::size_t CutPointBytes(std::string_view s, std::size_t maxBytes) {
    if (s.size() <= maxBytes) return s.size();
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to a start byte. For
    // "aé" (61 C3 A9) and 2 bytes, s[2] is A9, so n drops to 1 and only "a" is kept.
    std::size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
}

// Counts start bytes and returns the offset where character maxChars + 1 begins: "aéb" with 2
// gives 3, the offset of "b".
std::size_t CutPointChars(std::string_view s, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == maxChars) return i;
            ++chars;
        }
    }
    return s.size();
}

bool ReadWholeFile(const std::string& file, std::string* text) {
    // Binary mode hands the bytes over unchanged, so Parse sees the real line ends and the byte
    // order mark.
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    *text = ss.str();
    return true;
}

std::optional<IniDocument> Load(const std::string& file) {
    std::string text;
    if (!ReadWholeFile(file, &text)) return std::nullopt;
    return IniDocument::Parse(text);
}

// Replaced whole; the file keeps its mode, a new one is its owner's only.
bool ReplaceFile(const std::string& file, const std::string& bytes) {
    if (yp::base::WriteFileAtomically(file, bytes, 0600)) return true;
    // Relies on errno still holding the reason for the failed write, so no other call may come
    // between.
    SetLastErrorFromErrno(errno);
    return false;
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view text) {
    IniDocument doc;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        doc.m_bom = true;
        text.remove_prefix(3);
    }
    // A single CRLF makes the whole document CRLF; Serialise then writes that ending after every
    // line, so mixed files become uniform.
    if (text.find("\r\n") != std::string_view::npos) doc.m_eol = "\r\n";
    std::string section;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view raw = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // Text that ends in a line break leaves pos at the end, so no extra empty line is added.
        pos = end == std::string_view::npos ? text.size() : end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        Line line;
        line.text = std::string(raw);
        std::string_view t = Trim(raw);
        if (!t.empty() && t.front() == '[') {
            std::size_t close = t.find(']');
            // "[ Main ] x" gives "Main"; without a ']' the rest of the line is the name. Lines
            // ahead of the first header belong to the section with the empty name.
            section =
                std::string(Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
            line.isSection = true;
        } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
            // A line without '=' gets no key. It cannot be found or changed by key, but its text
            // is still written back.
            std::size_t eq = t.find('=');
            if (eq != std::string_view::npos) line.key = std::string(Trim(t.substr(0, eq)));
        }
        line.section = section;
        doc.m_lines.push_back(std::move(line));
    }
    return doc;
}

std::string IniDocument::Serialise() const {
    std::string out = m_bom ? "\xEF\xBB\xBF" : "";
    for (const Line& l : m_lines) {
        out += l.text;
        out += m_eol;
    }
    return out;
}

int IniDocument::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].isSection && EqualNoCase(m_lines[i].section, section)) return static_cast<int>(i);
    }
    return -1;
}

// Looks through the whole document, so a section that appears twice is searched in both places and
// the first match wins.
int IniDocument::FindKey(std::string_view section, std::string_view key) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        if (!l.isSection && !l.key.empty() && EqualNoCase(l.section, section) && EqualNoCase(l.key, key)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    int i = FindKey(section, key);
    if (i < 0) return std::nullopt;
    std::string_view t = Trim(m_lines[static_cast<std::size_t>(i)].text);
    // The '=' is sure to be there, because Parse and Set give a key only to lines that have one.
    // Later '=' signs stay in the value: "a=b=c" gives "b=c".
    std::string_view v = Trim(t.substr(t.find('=') + 1));
    // Removes one pair of matching quotes. The size test keeps a lone quote from counting as both
    // ends.
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\''))) {
        v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    // Line breaks would start a new line in the file: keep the value on one line.
    std::string v(value);
    std::replace(v.begin(), v.end(), '\n', ' ');
    std::replace(v.begin(), v.end(), '\r', ' ');
    int k = FindKey(section, key);
    if (k >= 0) {
        Line& l = m_lines[static_cast<std::size_t>(k)];
        // Keeps the key's spelling from the file, but drops the spaces around '=' and at the start
        // of the line.
        l.text = l.key + "=" + v;
        return;
    }
    Line entry;
    entry.key = std::string(key);
    entry.text = entry.key + "=" + v;
    int s = FindSection(section);
    if (s < 0) {
        // Puts an empty line before the new section unless the text already ends in a blank one.
        // It is filed under the section above it.
        if (!m_lines.empty() && !Trim(m_lines.back().text).empty()) m_lines.push_back(Line{"", m_lines.back().section});
        Line header;
        header.section = std::string(section);
        header.text.reserve(section.size() + 2);
        header.text.append(1, '[').append(section).append(1, ']');
        header.isSection = true;
        m_lines.push_back(header);
        entry.section = header.section;
        m_lines.push_back(entry);
        return;
    }
    entry.section = m_lines[static_cast<std::size_t>(s)].section;
    std::size_t at = static_cast<std::size_t>(s) + 1;
    // Finds the place after the section's last key, so blank lines and comments that close the
    // section stay below the new entry. With "[A]", "x=1", "" and "[B]", lastKey is 1 and the
    // entry goes in at 2. A section without keys gets it right under the header.
    std::size_t lastKey = static_cast<std::size_t>(s);
    for (; at < m_lines.size() && !m_lines[at].isSection; ++at) {
        if (!m_lines[at].key.empty()) lastKey = at;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(lastKey + 1), entry);
}

// An empty key means the whole section: its header and all lines up to the next header, comments
// included. Only the first section of that name goes.
void IniDocument::Remove(std::string_view section, std::string_view key) {
    if (!key.empty()) {
        int k = FindKey(section, key);
        if (k >= 0) m_lines.erase(m_lines.begin() + k);
        return;
    }
    int s = FindSection(section);
    if (s < 0) return;
    std::size_t end = static_cast<std::size_t>(s) + 1;
    while (end < m_lines.size() && !m_lines[end].isSection) ++end;
    m_lines.erase(m_lines.begin() + s, m_lines.begin() + static_cast<std::ptrdiff_t>(end));
}

// Reads leading digits and stops at the first other character: "12px" gives 12, "abc" and "-5"
// give 0. Only a blank value gives nullopt.
std::optional<int> ParseProfileInt(std::string_view value) {
    value = Trim(value);
    if (value.empty()) return std::nullopt;
    long long n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') break;
        // Capping at each step keeps n * 10 far inside long long, however many digits follow.
        n = std::min<long long>(n * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<int>(n);
}

UINT GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                          const std::string& file) {
    std::lock_guard<std::mutex> lock(g_profileLock);
    std::optional<IniDocument> doc = Load(file);
    std::optional<std::string> v = doc ? doc->Get(section, key) : std::nullopt;
    std::optional<int> n = v ? ParseProfileInt(*v) : std::nullopt;
    // The default applies when the file, the key or the value's text is missing; text without
    // leading digits counts as 0. A negative default wraps: -1 is returned as 4294967295.
    return static_cast<UINT>(n ? *n : defaultValue);
}

std::string GetPrivateProfileValue(const std::string& section, const std::string& key, const std::string& defaultValue,
                                   const std::string& file, std::size_t maxChars) {
    std::string v;
    {
        std::lock_guard<std::mutex> lock(g_profileLock);
        std::optional<IniDocument> doc = Load(file);
        std::optional<std::string> found = doc ? doc->Get(section, key) : std::nullopt;
        v = found ? *found : defaultValue;
    }
    // The limit applies to the default too, and counts characters, not bytes.
    v.resize(CutPointChars(v, maxChars));
    return v;
}

DWORD GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                              char* buffer, DWORD size, const std::string& file) {
    if (!buffer || size == 0) return 0;
    std::string v = GetPrivateProfileValue(section, key, defaultValue, file, SIZE_MAX);
    // One byte is held back for the terminating zero. With size 1 the result is an empty string
    // and 0 is returned. The count leaves out the zero.
    std::size_t n = CutPointBytes(v, size - 1);
    std::memcpy(buffer, v.data(), n);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& file) {
    if (!section || !*section || file.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_profileLock);
    // A read-only file is kept as it is (the replace would not ask).
    struct stat st {};
    // 0222 covers the write bits of owner, group and others: 0444 is refused, 0644 passes.
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::string text;
    if (!ReadWholeFile(file, &text)) {
        // A file that exists but cannot be read is an error. Going on with empty text would
        // replace its contents with just the new entry. A missing file is fine and starts as an
        // empty document.
        if (::access(file.c_str(), F_OK) == 0) {
            SetLastErrorFromErrno(errno ? errno : EACCES);
            return FALSE;
        }
        text.clear();
    }
    IniDocument doc = IniDocument::Parse(text);
    // A null key removes the section and a null value removes the key; an empty value is still
    // written, as "key=".
    if (!key) {
        doc.Remove(section, {});
    } else if (!value) {
        doc.Remove(section, key);
    } else {
        doc.Set(section, key, value);
    }
    return ReplaceFile(file, doc.Serialise()) ? TRUE : FALSE;
}
