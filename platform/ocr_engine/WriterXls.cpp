// Excel 97-2003 workbook: BIFF8 records in the "Workbook" stream of a
// compound file, strings in the shared-string table as UTF-16.
#include "platform/ocr_engine/OcrModel.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace fre {
namespace {

// The most data one BIFF8 record may carry; WriteSst continues longer content in further records.
constexpr std::size_t kMaxRecordData = 8224;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFFu;
constexpr std::uint32_t kFatSect = 0xFFFFFFFDu;
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;
// The sheet limits of the format. Rows and columns past them are left out, and longer cell text is
// cut.
constexpr std::size_t kRowLimit = 65536;
constexpr std::size_t kColumnLimit = 256;
constexpr std::size_t kCharLimit = 32767;

// Grows a buffer in little-endian order whatever the host's byte order, as both BIFF and the
// compound file need.
class Bytes {
public:
    void U8(unsigned v) { data.push_back(static_cast<std::uint8_t>(v)); }
    void U16(unsigned v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Raw(const std::vector<std::uint8_t>& bytes) { data.insert(data.end(), bytes.begin(), bytes.end()); }
    std::vector<std::uint8_t> data;
};

// The length field has 16 bits and counts the body without the four bytes of type and length.
// Nothing is split here, so the caller keeps the body within kMaxRecordData.
void Record(Bytes* out, unsigned type, const Bytes& body) {
    out->U16(type);
    out->U16(static_cast<unsigned>(body.data.size()));
    out->Raw(body.data);
}

// The limit counts UTF-16 units, not characters. A surrogate pair that would cross it is left out
// whole: with 30 of 31 units used, a character beyond the BMP ends the text at 30.
std::u16string ToUtf16(const std::string& text, std::size_t limit) {
    std::u16string out;
    for (char32_t c : DecodeUtf8(text)) {
        if (c < 0x10000) {
            if (out.size() + 1 > limit) break;
            out.push_back(static_cast<char16_t>(c));
        } else {
            if (out.size() + 2 > limit) break;
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
    }
    return out;
}

// The kind tells the substreams apart: 0x0005 opens the globals and 0x0010 a worksheet.
Bytes Bof(unsigned kind) {
    Bytes b;
    b.U16(0x0600);
    b.U16(kind);
    b.U16(0x0DBB);
    b.U16(0x07CC);
    b.U32(0);
    b.U32(6);
    return b;
}

Bytes Font() {
    Bytes b;
    b.U16(200);  // 10 pt
    b.U16(0);
    b.U16(0x7FFF);  // automatic colour
    b.U16(400);     // normal weight
    b.U16(0);
    b.U8(0);
    b.U8(0);
    b.U8(0);
    b.U8(0);
    const char* name = "Arial";
    // The name's length, to be changed along with the name. The zero after it marks one-byte
    // characters, where the other strings here write 1 for UTF-16.
    b.U8(5);
    b.U8(0);
    for (const char* c = name; *c; ++c) b.U8(static_cast<unsigned char>(*c));
    return b;
}

// Builds either a style format or a cell format; the order in which WorkbookStream writes them
// gives each its index.
Bytes Xf(bool style) {
    Bytes b;
    b.U16(0);
    b.U16(0);
    b.U16(style ? 0xFFF5 : 0x0001);
    b.U8(0x20);
    b.U8(0);
    b.U8(0);
    b.U8(style ? 0xF4 : 0);
    b.U32(0);
    b.U32(0);
    b.U16(0x20C0);
    return b;
}

// The shared-string table, split into CONTINUE records where it is long.
void WriteSst(Bytes* out, const std::vector<std::u16string>& strings, std::uint32_t total) {
    std::vector<Bytes> records(1);
    records[0].U32(total);
    records[0].U32(static_cast<std::uint32_t>(strings.size()));
    // Cannot wrap below zero, since each write below is preceded by a check that it fits.
    auto room = [&]() { return kMaxRecordData - records.back().data.size(); };
    for (const auto& s : strings) {
        // A string's length and flag (3 bytes) must stay in one record, here together with its
        // first unit (2 bytes).
        if (room() < 5) records.emplace_back();
        records.back().U16(static_cast<unsigned>(s.size()));
        records.back().U8(1);
        std::size_t i = 0;
        while (i < s.size()) {
            // Breaks only between whole units. A string of 10,000 units at the start of the table
            // puts 4106 in the first record (8 + 3 bytes come before them), 4111 in the next and
            // 1783 in the last.
            if (room() < 2) {
                records.emplace_back();
                records.back().U8(1);  // the rest of the string is UTF-16 too
            }
            records.back().U16(s[i++]);
        }
    }
    for (std::size_t r = 0; r < records.size(); ++r) Record(out, r == 0 ? 0x00FC : 0x003C, records[r]);
}

struct Sheet {
    std::string name;
    std::vector<std::vector<std::string>> rows;
};

// Sheets are built first because they fill the string table, yet the globals holding that table
// must lead the stream. So the sheets wait in sheetStreams and are appended at the end.
std::vector<std::uint8_t> WorkbookStream(const std::vector<Sheet>& sheets) {
    std::vector<std::u16string> strings;
    std::uint32_t total = 0;
    std::vector<Bytes> sheetStreams;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        // Kept apart from the sheet's stream because the dimensions record goes before the cells
        // but needs maxColumns, known only after the loop.
        Bytes cells;
        std::size_t maxColumns = 0, rowCount = std::min(sheets[s].rows.size(), kRowLimit);
        for (std::size_t r = 0; r < rowCount; ++r) {
            const auto& row = sheets[s].rows[r];
            for (std::size_t c = 0; c < row.size() && c < kColumnLimit; ++c) {
                // An empty cell gets no record, but its row still counts, so blank rows keep their
                // place.
                if (row[c].empty()) continue;
                maxColumns = std::max(maxColumns, c + 1);
                Bytes cell;
                cell.U16(static_cast<unsigned>(r));
                cell.U16(static_cast<unsigned>(c));
                // Index of the cell format: the 15 style formats in the globals take 0 to 14, and
                // the one cell format follows.
                cell.U16(15);
                // The index is taken before the push, so it points at the string added next. Equal
                // texts are not merged: each cell adds its own entry, and total equals the table's
                // size.
                cell.U32(static_cast<std::uint32_t>(strings.size()));
                strings.push_back(ToUtf16(row[c], kCharLimit));
                ++total;
                Record(&cells, 0x00FD, cell);
            }
        }
        Bytes stream;
        Record(&stream, 0x0809, Bof(0x0010));
        Bytes dimensions;
        // Each range is given as the first index and the one past the last, so a sheet without
        // cells has 0 columns.
        dimensions.U32(0);
        dimensions.U32(static_cast<std::uint32_t>(rowCount));
        dimensions.U16(0);
        dimensions.U16(static_cast<unsigned>(maxColumns));
        dimensions.U16(0);
        Record(&stream, 0x0200, dimensions);
        Bytes window;
        window.U16(s == 0 ? 0x06B6 : 0x02B6);
        window.U16(0);
        window.U16(0);
        window.U32(0x40);
        window.U16(0);
        window.U16(0);
        window.U32(0);
        Record(&stream, 0x023E, window);
        stream.Raw(cells.data);
        Record(&stream, 0x000A, Bytes());
        sheetStreams.push_back(std::move(stream));
    }

    // Globals; the sheet offsets are patched once their size is known.
    Bytes globals;
    Record(&globals, 0x0809, Bof(0x0005));
    Bytes codepage;
    codepage.U16(1200);
    Record(&globals, 0x0042, codepage);
    Bytes window1;
    for (unsigned v : {0u, 0u, 0x4000u, 0x2000u, 0x38u, 0u, 0u, 1u, 0x258u}) window1.U16(v);
    Record(&globals, 0x003D, window1);
    for (int i = 0; i < 5; ++i) Record(&globals, 0x0031, Font());
    // The number and order of these formats matter: cells refer to the one after the 15 styles by
    // its index.
    for (int i = 0; i < 15; ++i) Record(&globals, 0x00E0, Xf(true));
    Record(&globals, 0x00E0, Xf(false));
    Bytes style;
    style.U16(0x8000);
    style.U8(0);
    style.U8(0xFF);
    Record(&globals, 0x0293, style);
    std::vector<std::size_t> offsetPositions;
    for (const auto& sheet : sheets) {
        Bytes bound;
        // Room for the sheet's offset, filled in once the globals are complete.
        bound.U32(0);
        bound.U8(0);
        bound.U8(0);
        // Excel allows at most 31 characters in a sheet name.
        std::u16string name = ToUtf16(sheet.name, 31);
        bound.U8(static_cast<unsigned>(name.size()));
        bound.U8(1);
        for (char16_t c : name) bound.U16(c);
        // Taken before the record is added; the 4 skips its type and length to reach the offset
        // field.
        offsetPositions.push_back(globals.data.size() + 4);
        Record(&globals, 0x0085, bound);
    }
    WriteSst(&globals, strings, total);
    Record(&globals, 0x000A, Bytes());

    std::vector<std::uint8_t> stream = globals.data;
    for (std::size_t s = 0; s < sheetStreams.size(); ++s) {
        // Counted from the start of this stream, not of the file, and pointing at the sheet's
        // opening record.
        std::uint32_t offset = static_cast<std::uint32_t>(stream.size());
        for (int k = 0; k < 4; ++k) stream[offsetPositions[s] + k] = static_cast<std::uint8_t>(offset >> (8 * k));
        stream.insert(stream.end(), sheetStreams[s].data.begin(), sheetStreams[s].data.end());
    }
    return stream;
}

// Overwrites bytes in place, low byte first; the buffer must already reach past the last byte
// written.
void PutU32(std::vector<std::uint8_t>* b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) (*b)[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}
void PutU16(std::vector<std::uint8_t>* b, std::size_t at, unsigned v) {
    (*b)[at] = static_cast<std::uint8_t>(v & 0xFF);
    (*b)[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// Fills one 128-byte entry in a zeroed buffer. The name field has 64 bytes, so a name may have at
// most 31 characters and its terminator. The stored length is in bytes with the terminator:
// "Workbook" gives 18.
void DirectoryEntry(std::vector<std::uint8_t>* b, std::size_t at, const char* name, unsigned type, std::uint32_t child,
                    std::uint32_t start, std::uint32_t size) {
    std::size_t n = 0;
    for (; name[n]; ++n) PutU16(b, at + 2 * n, static_cast<unsigned char>(name[n]));
    PutU16(b, at + 64, static_cast<unsigned>(2 * (n + 1)));
    (*b)[at + 66] = static_cast<std::uint8_t>(type);
    (*b)[at + 67] = 1;  // black
    PutU32(b, at + 68, kNoStream);
    PutU32(b, at + 72, kNoStream);
    PutU32(b, at + 76, child);
    PutU32(b, at + 116, start);
    PutU32(b, at + 120, size);
}

// A compound file with the one stream "Workbook".
bool CompoundFile(std::vector<std::uint8_t> stream, std::vector<std::uint8_t>* file) {
    // Streams under 4096 bytes would belong in the mini stream: pad them.
    if (stream.size() < 4096) stream.resize(4096, 0);
    std::size_t streamSectors = (stream.size() + 511) / 512;
    stream.resize(streamSectors * 512, 0);
    // The allocation table also lists its own sectors, so its size is found by growing it until
    // 128 entries per sector cover stream, directory and table. 126 stream sectors fit with one
    // table sector (128 entries); 127 need two.
    std::size_t fatSectors = 1;
    while ((streamSectors + 1 + fatSectors + 127) / 128 > fatSectors) ++fatSectors;
    // The header has room for 109 table sectors and no extension is written, which limits the
    // stream to 13,842 sectors, about 7 MB.
    if (fatSectors > 109) return false;
    // Sector numbers start after the header, so sector n begins at byte (n + 1) * 512. The order
    // is stream, directory, table.
    std::size_t dirSector = streamSectors;
    std::size_t firstFat = streamSectors + 1;

    std::vector<std::uint8_t> header(512, 0);
    const std::uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i) header[i] = signature[i];
    PutU16(&header, 24, 0x003E);
    PutU16(&header, 26, 0x0003);
    PutU16(&header, 28, 0xFFFE);
    // Sector sizes are stored as powers of two: 9 stands for the 512 bytes used throughout.
    PutU16(&header, 30, 9);
    PutU16(&header, 32, 6);
    PutU32(&header, 44, static_cast<std::uint32_t>(fatSectors));
    PutU32(&header, 48, static_cast<std::uint32_t>(dirSector));
    // The size below which a stream belongs in the mini stream; it must agree with the padding
    // above.
    PutU32(&header, 56, 4096);
    PutU32(&header, 60, kEndOfChain);
    PutU32(&header, 64, 0);
    PutU32(&header, 68, kEndOfChain);
    PutU32(&header, 72, 0);
    for (std::size_t i = 0; i < 109; ++i)
        PutU32(&header, 76 + 4 * i, i < fatSectors ? static_cast<std::uint32_t>(firstFat + i) : kFreeSect);

    // One sector holds four entries. The root's child is entry 1, the workbook stream, which
    // starts at sector 0; the two spare entries only need their links marked as none.
    std::vector<std::uint8_t> directory(512, 0);
    DirectoryEntry(&directory, 0, "Root Entry", 5, 1, kEndOfChain, 0);
    DirectoryEntry(&directory, 128, "Workbook", 2, kNoStream, 0, static_cast<std::uint32_t>(stream.size()));
    for (std::size_t e = 2; e < 4; ++e) {
        PutU32(&directory, e * 128 + 68, kNoStream);
        PutU32(&directory, e * 128 + 72, kNoStream);
        PutU32(&directory, e * 128 + 76, kNoStream);
    }

    // Filling with 0xFF makes each entry not set below read as kFreeSect.
    std::vector<std::uint8_t> fat(fatSectors * 512, 0xFF);
    // Each entry names the sector that follows, and the last one ends the chain.
    for (std::size_t s = 0; s < streamSectors; ++s)
        PutU32(&fat, 4 * s, s + 1 < streamSectors ? static_cast<std::uint32_t>(s + 1) : kEndOfChain);
    PutU32(&fat, 4 * dirSector, kEndOfChain);
    for (std::size_t f = 0; f < fatSectors; ++f) PutU32(&fat, 4 * (firstFat + f), kFatSect);

    // Must follow the sector numbering used in the header and the table.
    file->clear();
    file->insert(file->end(), header.begin(), header.end());
    file->insert(file->end(), stream.begin(), stream.end());
    file->insert(file->end(), directory.begin(), directory.end());
    file->insert(file->end(), fat.begin(), fat.end());
    return true;
}

}  // namespace

// Everything is built in memory before the file is opened, so cancelling or exceeding the format's
// size leaves whatever is at the path untouched.
std::string WriteXls(const std::vector<OcrPage>& pages, const SheetOptions& o, const std::string& path,
                     const PageWrittenFn& written) {
    std::vector<Sheet> sheets;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (sheets.empty() || o.sheetPerPage) {
            sheets.push_back({o.sheetPerPage ? "Page " + std::to_string(p + 1) : "Sheet1", {}});
        } else {
            sheets.back().rows.emplace_back();  // a blank row between pages
        }
        for (auto& row : SheetRows(pages[p], o.splitAtGaps)) sheets.back().rows.push_back(std::move(row));
        if (written && !written(static_cast<int>(p))) return "cancelled";
    }
    // Without pages the workbook still gets one empty sheet, as Excel needs at least one.
    if (sheets.empty()) sheets.push_back({"Sheet1", {}});
    std::vector<std::uint8_t> file;
    if (!CompoundFile(WorkbookStream(sheets), &file)) return "the workbook is too large for the Excel 97-2003 format";
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!out) return "cannot create " + path;
    if (std::fwrite(file.data(), 1, file.size(), out.get()) != file.size() || std::fflush(out.get()) != 0)
        return "cannot write " + path;
    return "";
}

}  // namespace fre
