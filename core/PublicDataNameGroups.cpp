/*
 * Sorts file records into groups by name prefix and puts groups and records into display order.
 * AddToNameGroups starts the list when needed and files each record; SortNameGroups is called
 * afterwards and orders the groups, then the records in each. The unnumbered group has to stay at
 * index 0, because adding relies on that position. Sorting works on precomputed keys and index
 * lists, and moves the records once at the end.
 */
#include "core/PublicDataNameGroups.h"

#include "core/PublicData.h"

#include <algorithm>
#include <numeric>

namespace {

unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Byte weight that makes UTF-8 order follow UTF-16 code units: the lead
// bytes of U+E000..U+FFFF (EE, EF) come after those of supplementary
// characters (F0..F4), which UTF-16 stores as surrogates D800..DFFF.
int Utf16Weight(unsigned char b) { return b == 0xEE || b == 0xEF ? b + 0x20 : b; }

// The sort key of one record in a numbered group.
struct NumberedKey {
    std::size_t numberLength = 0;
    // SplitNumberedTitle leaves at most 10 digits, so the value cannot overflow.
    unsigned long long number = 0;
    std::string prefix;
    std::string title;
    // Points to the caller's string, so a key may be used only while that path stays in place.
    const std::string* path = nullptr;
};

NumberedKey MakeNumberedKey(const std::string& title, const std::string& path) {
    const NumberedName n = SplitNumberedTitle(title);
    NumberedKey k;
    k.numberLength = title.size() - n.numberStart;
    for (std::size_t i = n.numberStart; i < title.size(); ++i) k.number = k.number * 10 + (title[i] - '0');
    // Taken from the title and not from n.prefix, which may be shortened.
    k.prefix = title.substr(0, n.numberStart);
    k.title = title;
    k.path = &path;
    return k;
}

// The length of the number goes before its value: "page10" (2 digits) comes before "page009" (3
// digits). The path separates equal titles from different folders.
bool KeyLess(const NumberedKey& a, const NumberedKey& b) {
    if (a.numberLength != b.numberLength) return a.numberLength < b.numberLength;
    if (a.number != b.number) return a.number < b.number;
    if (const int c = a.prefix.compare(b.prefix)) return c < 0;
    if (const int c = a.title.compare(b.title)) return c < 0;
    return *a.path < *b.path;
}

// Reorders items by the permutation order (indexes into the old order).
void ApplyOrder(std::deque<ImageUnitCells>& items, const std::vector<std::size_t>& order) {
    std::deque<ImageUnitCells> sorted;
    // Each index must occur exactly once, since a record is empty or unspecified after its move.
    for (std::size_t i : order) sorted.push_back(std::move(items[i]));
    items.swap(sorted);
}

void SortNumbered(std::deque<ImageUnitCells>& items) {
    std::vector<NumberedKey> keys;
    keys.reserve(items.size());
    for (const ImageUnitCells& r : items)
        keys.push_back(MakeNumberedKey(CPublicData::GetFileTitle(r.strFilePath), r.strFilePath));
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    // Only indexes move here, so the path pointers in keys hold until ApplyOrder.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return KeyLess(keys[a], keys[b]); });
    ApplyOrder(items, order);
}

void SortPlain(std::deque<ImageUnitCells>& items) {
    std::vector<std::string> titles;
    titles.reserve(items.size());
    for (const ImageUnitCells& r : items) titles.push_back(CPublicData::GetFileTitle(r.strFilePath));
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Unequal titles never tie, because different bytes have different weights.
        if (titles[a] != titles[b]) return PlainTitleLess(titles[a], titles[b]);
        return items[a].strFilePath < items[b].strFilePath;
    });
    ApplyOrder(items, order);
}

bool GroupLess(const CRulesAndCount& a, const CRulesAndCount& b) {
    if (a.m_bNumbered != b.m_bNumbered) return !a.m_bNumbered;
    if (!a.m_bNumbered) return false;
    if (a.m_strPrefix.empty() != b.m_strPrefix.empty()) return a.m_strPrefix.empty();
    return CompareNoCase(a.m_strPrefix, b.m_strPrefix) < 0;
}

template <class Record>
int AddRecord(NameGroupList& groups, Record&& record) {
    // Checked before the list is started, so a record without a path leaves an empty list empty.
    if (record.strFilePath.empty()) return 0;
    if (groups.empty()) CPublicData::InitNameGroups(groups);
    const NumberedName n = CPublicData::SplitNumberedName(record.strFilePath);
    if (!n.hasNumber) {
        groups.front().m_items.push_back(std::forward<Record>(record));
        return 1;
    }
    for (std::size_t i = 1; i < groups.size(); ++i) {
        // Case is ignored, so "img_0002" joins a group started by "IMG_0001"; the group keeps the
        // prefix and digit count of its first record.
        if (CompareNoCase(groups[i].m_strPrefix, n.prefix) == 0) {
            groups[i].m_items.push_back(std::forward<Record>(record));
            return 1;
        }
    }
    CRulesAndCount group;
    group.m_strPrefix = n.prefix;
    group.m_nDigitCount = static_cast<std::int16_t>(n.digitCount);
    group.m_bNumbered = true;
    group.m_items.push_back(std::forward<Record>(record));
    groups.push_back(std::move(group));
    return 1;
}

}  // namespace

// Folds only A to Z and compares other bytes as unsigned values. When one text begins with the
// other, the shorter comes first.
int CompareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = LowerAscii(static_cast<unsigned char>(a[i]));
        const int cb = LowerAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool PlainTitleLess(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The first differing byte decides. 0xEF weighs 0x10F and so comes after 0xF0;
        // continuation bytes end at 0xBF and keep their value.
        if (a[i] != b[i])
            return Utf16Weight(static_cast<unsigned char>(a[i])) < Utf16Weight(static_cast<unsigned char>(b[i]));
    }
    return a.size() < b.size();
}

bool NumberedTitleLess(const std::string& titleA, const std::string& pathA, const std::string& titleB,
                       const std::string& pathB) {
    return KeyLess(MakeNumberedKey(titleA, pathA), MakeNumberedKey(titleB, pathB));
}

// Drops any records already in the list.
void CPublicData::InitNameGroups(NameGroupList& groups) {
    groups.clear();
    groups.push_back(CRulesAndCount{});
    CRulesAndCount image;
    image.m_strPrefix = "image";
    image.m_nDigitCount = 5;
    image.m_bNumbered = true;
    groups.push_back(std::move(image));
}

int CPublicData::AddToNameGroups(NameGroupList& groups, const ImageUnitCells& record) {
    return AddRecord(groups, record);
}

// Moves the record into its group; when 0 is returned, it is left untouched.
int CPublicData::AddToNameGroups(NameGroupList& groups, ImageUnitCells&& record) {
    return AddRecord(groups, std::move(record));
}

bool CPublicData::SortNameGroups(NameGroupList& groups) {
    if (groups.empty()) return false;
    // Starts at the second group to keep the unnumbered one in front. "image" may leave index 1
    // here, which does not hurt later adding, as that searches by prefix.
    if (groups.size() > 2) std::stable_sort(groups.begin() + 1, groups.end(), GroupLess);
    for (CRulesAndCount& g : groups) {
        if (g.m_bNumbered)
            SortNumbered(g.m_items);
        else
            SortPlain(g.m_items);
    }
    return true;
}
