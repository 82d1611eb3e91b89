/*
 * Ordered rules decide and the first match wins, so a valid current row outranks newly added ones.
 */
#include "main_window/ListReselect.h"

ReselectAction DecideReselect(bool hasList, bool auxPaneVisible, int currentIndex, int rowCount, int listCountAtLoad,
                              std::size_t fileCount) {
    if (!hasList || auxPaneVisible) return ReselectAction::None;
    if (currentIndex >= 0 && currentIndex < rowCount) return ReselectAction::Current;
    if (listCountAtLoad == 0 && fileCount > 0) return ReselectAction::First;
    // A stale index past the end, such as 7 of 3 rows, fails here too.
    if (currentIndex < 0 && listCountAtLoad < rowCount) return ReselectAction::FirstNew;
    return ReselectAction::None;
}
