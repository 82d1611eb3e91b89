/*
 * Holds a second copy of the paper table and checks each row of it through the lookups by size,
 * name and printer code. PaperSizeForCode from the printing side is asked for the same codes, so
 * the two must agree on the millimetres. Texts and codes that belong to no paper must find
 * nothing.
 */
#include "output/PaperSizes.h"

#include "output/PrintDevice.h"

#include <gtest/gtest.h>

namespace {

// The sizes go to the printer and into PDF pages: they must not move.
TEST(PaperSizes, EveryPaperByNameAndByPrinterCode) {
    const PaperInfo expected[] = {
        {PaperSize::A0, "A0", 0, 841, 1189},      {PaperSize::A1, "A1", 0, 594, 841},
        {PaperSize::A2, "A2", 66, 420, 594},      {PaperSize::A3, "A3", 8, 297, 420},
        {PaperSize::A4, "A4", 9, 210, 297},       {PaperSize::A5, "A5", 11, 148, 210},
        {PaperSize::A6, "A6", 70, 105, 148},      {PaperSize::B0, "B0", 0, 1000, 1414},
        {PaperSize::B1, "B1", 0, 707, 1000},      {PaperSize::B2, "B2", 0, 500, 707},
        {PaperSize::B3, "B3", 0, 353, 500},       {PaperSize::B4, "B4", 12, 250, 353},
        {PaperSize::B5, "B5", 13, 176, 250},      {PaperSize::Letter, "Letter", 1, 216, 279},
        {PaperSize::Legal, "Legal", 5, 216, 356},
    };
    for (const PaperInfo& e : expected) {
        SCOPED_TRACE(e.name);
        const PaperInfo& p = PaperInfoOf(e.size);
        EXPECT_STREQ(p.name, e.name);
        EXPECT_EQ(p.printerCode, e.printerCode);
        EXPECT_EQ(p.widthMm, e.widthMm);
        EXPECT_EQ(p.heightMm, e.heightMm);
        EXPECT_EQ(PaperSizeNamed(e.name), e.size);
        int w = 0, h = 0;
        // The call has to fail for code 0 and succeed for the others.
        EXPECT_EQ(PaperSizeForCode(e.printerCode, &w, &h), e.printerCode != 0);
        // Sizes sharing code 0 cannot be told apart by code.
        if (e.printerCode == 0) continue;
        EXPECT_EQ(PaperSizeOfPrinterCode(e.printerCode), e.size);
        EXPECT_EQ(w, e.widthMm);
        EXPECT_EQ(h, e.heightMm);
    }
    for (int code : {0, 2, DMPAPER_USER}) EXPECT_FALSE(PaperSizeOfPrinterCode(code)) << code;
    // Names match whole and by case, so "a4" is not "A4".
    for (const char* name : {"", "a4", "A4(210×297)", "C5"}) EXPECT_FALSE(PaperSizeNamed(name)) << name;
}

}  // namespace
