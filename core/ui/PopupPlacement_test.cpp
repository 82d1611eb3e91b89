#include "core/ui/PopupPlacement.h"

#include <gtest/gtest.h>

namespace {

TEST(PopupPlacement, APopupOpensAboveItsButtonWhenItFitsElseBelowAndAlwaysOnTheScreen) {
    const RECT work{0, 0, 1600, 1000};
    struct Case {
        const char* what;
        RECT anchor;
        int x, w, h;
        POINT expected;
    };
    const Case cases[] = {
        {"room above", {700, 600, 740, 630}, 680, 80, 160, {680, 433}},
        // A button of a toolbar at the top of a maximised window.
        {"no room above: below", {700, 60, 740, 90}, 680, 80, 160, {680, 97}},
        {"off the left edge", {0, 600, 30, 630}, -25, 80, 160, {0, 433}},
        {"off the right edge", {1580, 600, 1600, 630}, 1570, 80, 160, {1520, 433}},
        // Taller than the room on either side: the larger side, held on the screen.
        {"no room anywhere", {700, 100, 740, 800}, 680, 80, 400, {680, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const POINT at = FitPopupBesideAnchor(c.anchor, c.x, c.w, c.h, 7, work);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
        EXPECT_GE(at.y, work.top);
        EXPECT_LE(at.y + c.h, work.bottom);
    }
}

}  // namespace
