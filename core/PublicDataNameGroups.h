#pragma once
// Groups of file records by their name prefix, numbered names sorted by their
// trailing counter inside each group (the order the file-list loader shows).
#include "core/ImageUnitCells.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// One group of file records.
struct CRulesAndCount {
    std::string m_strPrefix;  // "" for the group of unnumbered names
    std::int16_t m_nDigitCount = 0;
    bool m_bNumbered = false;
    std::deque<ImageUnitCells> m_items;
};

// The first group holds the unnumbered names; the second, once started, is
// the numbered group "image" (5 digits).
using NameGroupList = std::vector<CRulesAndCount>;

// Order of two file titles in a numbered group: number length, number value,
// prefix (case-sensitive, empty first), then the title and the path break
// ties. A strict weak order for any set of names.
bool NumberedTitleLess(const std::string& titleA, const std::string& pathA, const std::string& titleB,
                       const std::string& pathB);
// Titles by UTF-16 code units (case-sensitive).
bool PlainTitleLess(const std::string& a, const std::string& b);
// ASCII case-insensitive comparison (<0, 0, >0).
int CompareNoCase(const std::string& a, const std::string& b);
