#include "core/ui/TranslateText.h"

#include "platform/dui/UIManager.h"

std::string TranslateText(const std::string& key) {
    if (const CDuiTranslateMap* map = CPaintManagerUI::GetTranslateMap()) {
        auto it = map->find(key);
        if (it != map->end() && !it->second.empty() && it->second != key) return it->second;
    }
    return key;
}
