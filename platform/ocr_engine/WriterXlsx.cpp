// Excel workbook through libxlsxwriter.
#include "platform/ocr_engine/OcrModel.h"

#include <xlsxwriter.h>

namespace fre {

// Excel keeps at most 32,767 characters in a cell.
constexpr std::size_t kCellLimit = 32767;

std::string WriteXlsx(const std::vector<OcrPage>& pages, const SheetOptions& o, const std::string& path,
                      const PageWrittenFn& written) {
    // The library owns the sheets, and workbook_close both writes the file and frees the book, so
    // each return after this point must come after that call, exactly once.
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book) return "cannot create " + path;
    lxw_worksheet* sheet = nullptr;
    lxw_row_t row = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (!sheet || o.sheetPerPage) {
            std::string name = o.sheetPerPage ? "Page " + std::to_string(p + 1) : "Sheet1";
            sheet = workbook_add_worksheet(book, name.c_str());
            row = 0;
            if (!sheet) {
                workbook_close(book);
                return "cannot add a sheet to " + path;
            }
        }
        for (const auto& cells : SheetRows(pages[p], o.splitAtGaps)) {
            if (row >= LXW_ROW_MAX) break;
            for (std::size_t c = 0; c < cells.size() && c < LXW_COL_MAX; ++c) {
                // Skipped cells still hold their column, and the row advances even when all are
                // empty.
                if (cells[c].empty()) continue;
                std::string text = cells[c];
                if (text.size() > kCellLimit) {
                    // The length is counted in UTF-8 bytes, and the cut steps back to the start of
                    // a character. With three-byte characters it moves from 32767 to 32766,
                    // keeping 10,922 whole ones.
                    std::size_t cut = kCellLimit;
                    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
                    text.resize(cut);
                }
                worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), text.c_str(), nullptr);
            }
            ++row;
        }
        if (!o.sheetPerPage && p + 1 < pages.size()) ++row;  // a blank row between pages
        if (written && !written(static_cast<int>(p))) {
            workbook_close(book);
            return "cancelled";
        }
    }
    // Without pages no sheet was added, and a workbook needs one.
    if (!sheet) workbook_add_worksheet(book, "Sheet1");
    // The file is written here, so failures to create or write it show up in this result.
    lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR) return std::string("cannot write ") + path + ": " + lxw_strerror(error);
    return "";
}

}  // namespace fre
