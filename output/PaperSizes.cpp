/*
 * Finds a paper by enum value, exact name or printer code, each time scanning the one constant
 * table and returning the first row that matches.
 */
#include "output/PaperSizes.h"

namespace {

constexpr PaperInfo kPapers[] = {
    {PaperSize::A0, "A0", 0, 841, 1189},      {PaperSize::A1, "A1", 0, 594, 841},
    {PaperSize::A2, "A2", 66, 420, 594},      {PaperSize::A3, "A3", 8, 297, 420},
    {PaperSize::A4, "A4", 9, 210, 297},       {PaperSize::A5, "A5", 11, 148, 210},
    {PaperSize::A6, "A6", 70, 105, 148},      {PaperSize::B0, "B0", 0, 1000, 1414},
    {PaperSize::B1, "B1", 0, 707, 1000},      {PaperSize::B2, "B2", 0, 500, 707},
    {PaperSize::B3, "B3", 0, 353, 500},       {PaperSize::B4, "B4", 12, 250, 353},
    {PaperSize::B5, "B5", 13, 176, 250},      {PaperSize::Letter, "Letter", 1, 216, 279},
    {PaperSize::Legal, "Legal", 5, 216, 356},
};

}  // namespace

const PaperInfo& PaperInfoOf(PaperSize size) {
    for (const PaperInfo& p : kPapers)
        if (p.size == size) return p;
    // A size without a row gets the A0 entry, because a reference has to refer to something.
    return kPapers[0];
}

std::optional<PaperSize> PaperSizeNamed(const std::string& name) {
    for (const PaperInfo& p : kPapers)
        if (name == p.name) return p.size;
    return std::nullopt;
}

std::optional<PaperSize> PaperSizeOfPrinterCode(int code) {
    // Several rows carry 0 for "no code". Without this test a 0 would match the first of them and
    // come back as A0.
    if (code == 0) return std::nullopt;
    for (const PaperInfo& p : kPapers)
        if (p.printerCode == code) return p.size;
    return std::nullopt;
}
