#pragma once
// Private-profile (INI) files with the Windows semantics the program relies
// on: case-insensitive section and key names, values trimmed and unquoted,
// integers read from their leading digits. Every call is serialised within
// the process, and a write replaces the file atomically (a crash mid-write
// leaves the old file), keeping comments, order and other keys as they were.
#include "platform/win/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The parsed form of one INI file. Lines keep their text so that a write
// changes nothing but the key it sets.
class IniDocument {
public:
    static IniDocument Parse(std::string_view text);
    std::string Serialise() const;

    // Value of section/key (trimmed, enclosing quotes removed), or nothing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // Removes a key, or the whole section when key is empty.
    void Remove(std::string_view section, std::string_view key);

private:
    struct Line {
        std::string text;     // the line as it stands in the file, without line end
        std::string section;  // for a section header: its name; else the enclosing one
        std::string key;      // for key=value lines: the trimmed key
        bool isSection = false;
    };
    int FindSection(std::string_view section) const;
    int FindKey(std::string_view section, std::string_view key) const;

    std::vector<Line> m_lines;
    bool m_bom = false;
    std::string m_eol = "\n";
};

// Leading-digits integer rule: "12x" -> 12, "abc" -> 0, "-5" -> 0, "" -> nothing.
std::optional<int> ParseProfileInt(std::string_view value);

UINT GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                          const std::string& file);
// Copies the value (or the default) into buffer, cut to size - 1 bytes at a
// character boundary; returns the bytes copied.
DWORD GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                              char* buffer, DWORD size, const std::string& file);
// The value (or the default) cut to at most maxChars characters.
std::string GetPrivateProfileValue(const std::string& section, const std::string& key, const std::string& defaultValue,
                                   const std::string& file, std::size_t maxChars = 32767);
// A null value removes the key; a null key removes the section. Creates the
// file when missing. FALSE with the last error set when it cannot be written.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& file);
