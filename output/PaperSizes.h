#pragma once
// The paper sizes the print and PDF windows offer and the printer takes:
// their names, portrait sizes in mm, and the printer's paper code.
#include <optional>
#include <string>

enum class PaperSize { A0, A1, A2, A3, A4, A5, A6, B0, B1, B2, B3, B4, B5, Letter, Legal };

struct PaperInfo {
    PaperSize size;
    const char* name;  // "A4", "Letter"
    int printerCode;   // the device mode's paper code; 0 for a size the printer has no code for
    int widthMm;
    int heightMm;
};

const PaperInfo& PaperInfoOf(PaperSize size);
// By exact name; none for any other text.
std::optional<PaperSize> PaperSizeNamed(const std::string& name);
// By the printer's paper code; none for 0 and unknown codes.
std::optional<PaperSize> PaperSizeOfPrinterCode(int code);
