/*
 * Builds records over two real files in a temp folder and changes a field or two per check, so
 * that each refusal can be put down to one rule. The partner lookup is a lambda with a fixed
 * answer.
 */
#include "main_window/AuxAvailability.h"

#include "testing/TestHome.h"

#include <gtest/gtest.h>

namespace {

struct AuxFixture : ::testing::Test {
    void SetUp() override {
        const auto dir = yp::testing::MakeTempDir("aux");
        source = (dir / "source.jpg").string();
        base = (dir / "base.jpg").string();
        yp::testing::WriteFile(source, "x");
        yp::testing::WriteFile(base, "x");
    }
    ImageUnitCells Record(int style) const {
        // nHalfPage and the cut corners keep their defaults, which the tests rely on as "whole
        // page" and "no cut".
        ImageUnitCells r;
        r.strSourcePath = source;
        r.strBasePath = base;
        r.nScanStyle = style;
        return r;
    }
    std::string source, base;
};

TEST_F(AuxFixture, NeedsBothPicturesAndAKnownStyle) {
    const auto noPartner = [] { return false; };
    EXPECT_TRUE(IsAuxProcessAvailable(Record(1), noPartner));
    ImageUnitCells imported = Record(0);
    EXPECT_FALSE(IsAuxProcessAvailable(imported, noPartner));
    ImageUnitCells missing = Record(1);
    // The path stays non-empty, so the refusal here comes from the disk check; the cleared path
    // below is refused before it.
    missing.strBasePath += ".gone";
    EXPECT_FALSE(IsAuxProcessAvailable(missing, noPartner));
    missing = Record(1);
    missing.strSourcePath.clear();
    EXPECT_FALSE(IsAuxProcessAvailable(missing, noPartner));
    EXPECT_FALSE(IsAuxProcessAvailable(Record(3), noPartner));
}

TEST_F(AuxFixture, SinglePageNeedsACutAndAHalfItsPartner) {
    const auto noPartner = [] { return false; };
    ImageUnitCells single = Record(2);
    EXPECT_FALSE(IsAuxProcessAvailable(single, noPartner));
    // A corner other than the first shows that the whole array is searched.
    single.cutResult.corners[2].x = 12.5f;
    EXPECT_TRUE(IsAuxProcessAvailable(single, noPartner));
    ImageUnitCells half = Record(1);
    half.nHalfPage = 1;
    EXPECT_FALSE(IsAuxProcessAvailable(half, noPartner));
    EXPECT_TRUE(IsAuxProcessAvailable(half, [] { return true; }));
}

}  // namespace
