#pragma once
// File-name parts and numbered names: a title split into a text prefix and a
// trailing counter (page012 = "page" + 012).
#include <cstdint>
#include <string>

// One title split at its trailing digits.
struct NumberedName {
    std::string prefix;            // the title without its trailing number (the whole title without one)
    std::uint16_t digitCount = 0;  // the number's length when it begins with "0", else 0
    bool hasNumber = false;        // the title ends with a digit
    // Not a member of the record: where the number starts in the title
    // (the title's length without a number).
    std::size_t numberStart = 0;
};

// Splits a bare title (no folder part is removed here).
NumberedName SplitNumberedTitle(const std::string& title);
