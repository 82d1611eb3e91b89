/*
 * Cuts an installed TrueType font down to its glyph 0 and rebuilds a complete small font file
 * around it, with metrics scaled to thousandths of the em. CjkPdfFontSubset ranks the fonts
 * through fontconfig and hands candidates to MakePdfFontSubset until one succeeds. That function
 * loads raw tables through FreeType, patches their counts, and assembles directory and tables in
 * memory. The result is built once per process and shared by later callers.
 */
#include "output/PdfFontSubset.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace {

using Bytes = std::string;

// Fonts store big-endian numbers: bytes 01 02 give 258. A read past the end gives 0.
unsigned U16(const Bytes& b, std::size_t at) {
    return at + 2 <= b.size() ? (static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]) : 0;
}
// The cast restores the sign: FF38 becomes -200.
int S16(const Bytes& b, std::size_t at) { return static_cast<int16_t>(U16(b, at)); }
uint32_t U32(const Bytes& b, std::size_t at) { return (static_cast<uint32_t>(U16(b, at)) << 16) | U16(b, at + 2); }
// Does not check the length; callers make sure that the bytes exist.
void Put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v >> 8);
    b[at + 1] = static_cast<char>(v);
}
void Put32(Bytes& b, std::size_t at, uint32_t v) {
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v & 0xFFFF);
}
void Append16(Bytes& b, unsigned v) {
    b += static_cast<char>(v >> 8);
    b += static_cast<char>(v);
}
void Append32(Bytes& b, uint32_t v) {
    Append16(b, v >> 16);
    Append16(b, v & 0xFFFF);
}

// Adds up big-endian 32-bit words, wrapping on overflow. A table of 5 bytes is summed as 8, with
// zeros at the end.
uint32_t Checksum(const Bytes& b) {
    uint32_t sum = 0;
    Bytes padded = b;
    padded.resize((b.size() + 3) & ~std::size_t{3}, '\0');
    for (std::size_t i = 0; i < padded.size(); i += 4) sum += U32(padded, i);
    return sum;
}

// Part of a table: the whole table when length is 0. False when absent.
bool Table(FT_Face face, const char* tag, Bytes* out, FT_Long offset = 0, FT_ULong length = 0) {
    const FT_ULong t = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
    FT_ULong size = 0;
    // A null buffer with size 0 asks FreeType for the table's length.
    if (FT_Load_Sfnt_Table(face, t, 0, nullptr, &size) != 0) return false;
    // An offset past the end gives length 0 here and is refused by the next test.
    if (length == 0) length = size - std::min<FT_ULong>(size, static_cast<FT_ULong>(offset));
    if (static_cast<FT_ULong>(offset) + length > size) return false;
    out->assign(length, '\0');
    return length == 0 || FT_Load_Sfnt_Table(face, t, offset, reinterpret_cast<FT_Byte*>(out->data()), &length) == 0;
}

// With 2048 units per em, 1760 becomes 859; fractions are cut toward zero. The wide type keeps the
// product from overflowing.
int Thousandths(int units, int unitsPerEm) {
    return unitsPerEm > 0 ? static_cast<int>(static_cast<long long>(units) * 1000 / unitsPerEm) : units;
}

// Six capital letters from the name, as subsets are tagged.
std::string SubsetTag(const std::string& name) {
    // The letters are the base-26 digits of a hash, lowest first, so the same name gets the same
    // tag.
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    std::string tag;
    for (int i = 0; i < 6; ++i, h /= 26) tag += static_cast<char>('A' + h % 26);
    return tag;
}

}  // namespace

// Fills out only on success and sets error on failure, so error must not be null. The face and
// library are released on both paths.
bool MakePdfFontSubset(const std::string& file, int index, PdfFontSubset* out, std::string* error) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        *error = "FreeType did not start";
        return false;
    }
    FT_Face face = nullptr;
    bool ok = false;
    if (FT_New_Face(lib, file.c_str(), index, &face) != 0) {
        *error = "cannot open the font " + file;
    } else {
        std::map<std::string, Bytes> tables;
        Bytes head, hhea, maxp, hmtx, loca;
        // The minimum sizes cover the fields read and patched below, up to byte 53 of head. Four
        // bytes of hmtx are the first glyph's width and side bearing.
        if (!Table(face, "head", &head) || head.size() < 54 || !Table(face, "hhea", &hhea) || hhea.size() < 36 ||
            !Table(face, "maxp", &maxp) || maxp.size() < 6 || !Table(face, "hmtx", &hmtx, 0, 4)) {
            *error = "the font has no TrueType tables: " + file;
        } else {
            const bool longLoca = S16(head, 50) == 1;
            Bytes glyph;
            uint32_t from = 0, to = 0;
            if (Table(face, "loca", &loca, 0, longLoca ? 8 : 4)) {
                // The short format stores half the offset: 60 means byte 120. Two neighbouring
                // entries bound glyph 0.
                from = longLoca ? U32(loca, 0) : U16(loca, 0) * 2u;
                to = longLoca ? U32(loca, 4) : U16(loca, 2) * 2u;
            }
            // Equal offsets are accepted, as they mean a glyph without an outline.
            if (loca.empty() || to < from || (to > from && !Table(face, "glyf", &glyph, from, to - from))) {
                *error = "the font has no glyph outlines: " + file;
            } else {
                glyph.resize((glyph.size() + 3) & ~std::size_t{3}, '\0');
                Put16(head, 50, 1);  // long offsets
                // Must be zero while the checksums are taken.
                Put32(head, 8, 0);   // checksum adjustment, set below
                Put16(maxp, 4, 1);   // one glyph
                Put16(hhea, 34, 1);  // one metric
                // One glyph needs two entries, its start and its end.
                Bytes newLoca;
                Append32(newLoca, 0);
                Append32(newLoca, static_cast<uint32_t>(glyph.size()));
                Bytes post;  // format 3: no glyph names
                Append32(post, 0x00030000);
                post.append(28, '\0');
                tables["head"] = head;
                tables["hhea"] = hhea;
                tables["maxp"] = maxp;
                tables["hmtx"] = hmtx;
                tables["loca"] = newLoca;
                // A blank glyph still gets a table of four bytes, while both loca entries stay 0.
                tables["glyf"] = glyph.empty() ? Bytes(4, '\0') : glyph;
                tables["post"] = post;
                // The glyph's instructions may call these.
                for (const char* tag : {"cvt ", "fpgm", "prep"}) {
                    Bytes t;
                    // These tables are optional; one that is absent, empty or at least 1 MiB is
                    // left out.
                    if (Table(face, tag, &t) && !t.empty() && t.size() < (1u << 20)) tables[tag] = t;
                }
                // The file: directory sorted by tag, tables 4-byte aligned.
                const unsigned n = static_cast<unsigned>(tables.size());
                // Finds the largest power of two not above n for the directory's search fields.
                // Ten tables give 8 and 3, so the fields are 128, 3 and 32.
                unsigned power = 1, log2 = 0;
                while (power * 2 <= n) power *= 2, ++log2;
                Bytes font;
                Append32(font, 0x00010000);
                Append16(font, n);
                Append16(font, power * 16);
                Append16(font, log2);
                Append16(font, n * 16 - power * 16);
                // A 12-byte header and 16 bytes per entry: with ten tables the first one starts at
                // 172.
                std::size_t offset = 12 + 16 * n;
                Bytes body;
                std::size_t headAt = 0;
                // The map iterates in tag order, which the directory requires.
                for (const auto& [tag, data] : tables) {
                    font += tag;
                    Append32(font, Checksum(data));
                    Append32(font, static_cast<uint32_t>(offset + body.size()));
                    // The length is recorded without the padding that follows the table.
                    Append32(font, static_cast<uint32_t>(data.size()));
                    if (tag == "head") headAt = offset + body.size();
                    body += data;
                    body.resize((body.size() + 3) & ~std::size_t{3}, '\0');
                }
                font += body;
                // The field was zero for this sum, so filling in the difference makes the whole
                // file add up to the constant.
                Put32(font, headAt + 8, 0xB1B0AFBAu - Checksum(font));

                const int upm = static_cast<int>(U16(head, 18));
                const char* ps = FT_Get_Postscript_Name(face);
                std::string name = ps && *ps ? ps : "CJKFont";
                // Blanks, delimiters and non-ASCII bytes cannot stand as they are in a PDF name.
                name.erase(std::remove_if(name.begin(), name.end(),
                                          [](char c) {
                                              return c <= ' ' || c > '~' ||
                                                     std::string("()<>[]{}/%#").find(c) != std::string::npos;
                                          }),
                           name.end());
                out->baseName = SubsetTag(name) + "+" + name;
                out->program = std::move(font);
                out->ascent = Thousandths(S16(hhea, 4), upm);
                out->descent = Thousandths(S16(hhea, 6), upm);
                // The ascent stands in for the capital height.
                out->capHeight = out->ascent;
                out->bbox[0] = Thousandths(S16(head, 36), upm);
                out->bbox[1] = Thousandths(S16(head, 38), upm);
                out->bbox[2] = Thousandths(S16(head, 40), upm);
                out->bbox[3] = Thousandths(S16(head, 42), upm);
                out->width = Thousandths(static_cast<int>(U16(hmtx, 0)), upm);
                ok = true;
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return ok;
}

// Concurrent first callers wait for one search, and a failure is kept as well. The pointer refers
// to static storage, so callers must not free it. Here error may be null.
const PdfFontSubset* CjkPdfFontSubset(std::string* error) {
    static std::once_flag once;
    static PdfFontSubset subset;
    static bool found = false;
    static std::string why;
    std::call_once(once, [] {
        FcConfig* config = FcInitLoadConfigAndFonts();
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("SimHei:lang=zh-cn:fontformat=TrueType"));
        if (!config || !pattern) {
            why = "fontconfig did not start";
        } else {
            FcConfigSubstitute(config, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            // Sorted best match first and not trimmed. The pattern merely ranks fonts, so format
            // and language are tested again below.
            FcFontSet* set = FcFontSort(config, pattern, FcFalse, nullptr, &result);
            for (int i = 0; set && i < set->nfont && !found; ++i) {
                FcChar8* file = nullptr;
                FcChar8* format = nullptr;
                FcLangSet* langs = nullptr;
                int index = 0;
                if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
                    FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format) != FcResultMatch ||
                    FcPatternGetLangSet(set->fonts[i], FC_LANG, 0, &langs) != FcResultMatch)
                    continue;
                FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
                // An exact match is required: a font for Chinese of another territory is passed
                // over.
                if (std::string(reinterpret_cast<char*>(format)) != "TrueType" ||
                    FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("zh-cn")) != FcLangEqual)
                    continue;
                std::string e;
                // When a font cannot be cut down, its message is dropped and the next one is
                // tried.
                found = MakePdfFontSubset(reinterpret_cast<char*>(file), index, &subset, &e);
            }
            // The file and format strings belong to the set, so it is destroyed after the loop.
            if (set) FcFontSetDestroy(set);
            if (!found) why = "no simplified-Chinese TrueType font is installed";
        }
        if (pattern) FcPatternDestroy(pattern);
        if (config) FcConfigDestroy(config);
    });
    if (!found && error) *error = why;
    return found ? &subset : nullptr;
}
