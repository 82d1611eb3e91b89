/*
 * Runs DecideReselect over a table of list states and compares the chosen action with the expected
 * one.
 */
#include "main_window/ListReselect.h"

#include <gtest/gtest.h>

namespace {

TEST(ListReselect, Table) {
    struct Case {
        bool hasList, auxVisible;
        int current, rows, countAtLoad;
        std::size_t files;
        ReselectAction expected;
    };
    // The second row would give Current but for the open pane, which pins that check ahead of the
    // index check.
    const Case cases[] = {
        {false, false, 0, 3, 0, 3, ReselectAction::None},
        {true, true, 0, 3, 0, 3, ReselectAction::None},
        {true, false, 2, 3, 3, 3, ReselectAction::Current},
        {true, false, -1, 3, 0, 3, ReselectAction::First},
        // Five rows merged into a list without a current file: the first new row.
        {true, false, -1, 10, 5, 10, ReselectAction::FirstNew},
        {true, false, -1, 5, 5, 5, ReselectAction::None},
        {true, false, 7, 3, 3, 3, ReselectAction::None},
    };
    // EXPECT_EQ does not stop the loop, so the streamed numbers tell which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(DecideReselect(c.hasList, c.auxVisible, c.current, c.rows, c.countAtLoad, c.files), c.expected)
            << c.current << " " << c.rows << " " << c.countAtLoad;
}

}  // namespace
