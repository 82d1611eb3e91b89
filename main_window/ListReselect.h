#pragma once
// Which row the main window selects again after its list changed.
#include <cstddef>

enum class ReselectAction {
    None,
    Current,   // the current row (g_nCurrentIndex)
    First,     // row 0 of a list seen empty at the last refresh
    FirstNew,  // the first row added since the last refresh (when there is one)
};

// hasList: the window has its file list; auxPaneVisible: an auxiliary
// processing pane is open (nothing is re-selected then).
ReselectAction DecideReselect(bool hasList, bool auxPaneVisible, int currentIndex, int rowCount, int listCountAtLoad,
                              std::size_t fileCount);
