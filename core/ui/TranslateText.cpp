/*
 * Looks up message texts and fills their %d places by plain text replacement.
 */
#include "core/ui/TranslateText.h"

#include "platform/dui/UIManager.h"

std::string TranslateText(const std::string& key) {
    if (const CDuiTranslateMap* map = CPaintManagerUI::GetTranslateMap()) {
        auto it = map->find(key);
        if (it != map->end() && !it->second.empty() && it->second != key) return it->second;
    }
    return key;
}

std::string FillNumbers(std::string text, std::initializer_list<long long> numbers) {
    std::size_t from = 0;
    for (long long n : numbers) {
        const std::string value = std::to_string(n);
        const auto pos = text.find("%d", from);
        if (pos == std::string::npos) {
            text += value;
            from = text.size();
            continue;
        }
        text.replace(pos, 2, value);
        // Searching resumes after the inserted value: "%d of %d" with 3 and 10 gives "3 of 10",
        // and "%d" alone gives "310".
        from = pos + value.size();
    }
    return text;
}
