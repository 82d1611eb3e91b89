#pragma once
// The page font of an archival PDF: a subset of an installed CJK TrueType
// face that holds its first glyph only (pages draw no text), with the
// metrics its font descriptor needs.
#include <string>

struct PdfFontSubset {
    std::string baseName;                        // "ABCDEF+PostScriptName"
    std::string program;                         // the TrueType file of the subset
    int ascent = 0, descent = 0, capHeight = 0;  // thousandths of an em
    int bbox[4] = {0, 0, 0, 0};
    int width = 0;  // advance of the glyph kept
};

// Built once per process from the face fontconfig gives for "SimHei" in
// simplified Chinese among TrueType outlines. Null when no such face is
// installed (the reason in *error).
const PdfFontSubset* CjkPdfFontSubset(std::string* error);

// The same from a given font file and face index (tests).
bool MakePdfFontSubset(const std::string& file, int index, PdfFontSubset* out, std::string* error);
