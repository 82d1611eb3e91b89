// Word document (OOXML) packed with libzip.
#include "platform/ocr_engine/OcrModel.h"

#include <zip.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace fre {
namespace {

// Each part in the package needs a type here, by extension or by name. A new kind of part, such as
// a picture, needs an entry too, or Word may reject the file.
const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "</Types>";

// The entry point: a reader follows this relationship to find the main document.
const char* kRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

// Targets are relative to the folder of document.xml, so this one means word/styles.xml.
const char* kDocumentRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

// Sizes count half points, so 22 is 11 points. Runs written below carry their own size and
// override it.
const char* kStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr>"
    "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"SimSun\" w:cs=\"Times New Roman\"/>"
    "<w:sz w:val=\"22\"/></w:rPr></w:rPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "</w:styles>";

// Describes the paper: the source page's own size when asked for and a page exists, otherwise the
// common one. At 1440 twips an inch, 1240 pixels at 300 dpi are 5952. The margins of 720 are half
// an inch, and WriteDocx subtracts the same number when placing paragraphs, so the two must change
// together.
std::string SectPr(const OcrPage* page, const RtfOptions& o) {
    int w = o.pageWidthTwips, h = o.pageHeightTwips;
    if (o.ownPageSizes && page) {
        w = PixelsToTwips(page->width, page->dpiX);
        h = PixelsToTwips(page->height, page->dpiY);
    }
    return "<w:sectPr><w:pgSz w:w=\"" + std::to_string(w) + "\" w:h=\"" + std::to_string(h) +
           "\"/><w:pgMar w:top=\"720\" w:right=\"720\" w:bottom=\"720\" w:left=\"720\" w:header=\"0\" "
           "w:footer=\"0\" w:gutter=\"0\"/></w:sectPr>";
}

// The size is given twice because complex scripts read szCs. Without xml:space Word would drop
// spaces at the ends of the text.
std::string Run(const std::string& text, int halfPoints) {
    return "<w:r><w:rPr><w:sz w:val=\"" + std::to_string(halfPoints) + "\"/><w:szCs w:val=\"" +
           std::to_string(halfPoints) + "\"/></w:rPr><w:t xml:space=\"preserve\">" + XmlEscape(text) + "</w:t></w:r>";
}

bool AddBuffer(zip_t* zip, const char* name, const std::string& data) {
    // libzip reads the data only at zip_close and, with the last argument 1 below, releases it
    // with free(). Hence a malloc copy that outlives this call, of at least one byte so that empty
    // data is not mistaken for a failed allocation.
    void* copy = std::malloc(data.size() ? data.size() : 1);
    if (!copy) return false;
    std::memcpy(copy, data.data(), data.size());
    zip_source_t* source = zip_source_buffer(zip, copy, data.size(), 1);
    if (!source) {
        // Ownership moves in steps: the copy is ours until the source exists, and the source is
        // ours until the archive accepts it. Each failure frees just what is still held.
        std::free(copy);
        return false;
    }
    if (zip_file_add(zip, name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}

}  // namespace

// Returns an empty string on success and a message otherwise. The whole body is built in memory
// before the archive is opened, so a cancelled run leaves a file already at the path as it was.
std::string WriteDocx(const std::vector<OcrPage>& pages, const RtfOptions& o, const std::string& path,
                      const PageWrittenFn& written) {
    std::string body;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const OcrPage& page = pages[p];
        int previousBottom = 0;
        bool firstOfPage = true;
        // On one paper size every source page still starts a new page; a
        // page without text keeps its place with an empty paragraph.
        const bool breakBefore = p > 0 && !o.ownPageSizes;
        if (breakBefore && page.synthesis.empty()) body += "<w:p><w:pPr><w:pageBreakBefore/></w:pPr></w:p>";
        for (const auto& para : page.synthesis) {
            // Rounded to the nearest half point: 10.3 becomes 21 half points, or 10.5.
            int halfPoints = static_cast<int>(std::lround(para.fontSizePt * 2));
            std::string pPr;
            // The schema fixes the order of paragraph properties: page break, then spacing, then
            // indent.
            if (breakBefore && firstOfPage) pPr += "<w:pageBreakBefore/>";
            if (o.exactLayout) {
                // Positions count from the paper's edge but indents from the margin. At 300 dpi,
                // x0 = 300 is 1440 twips and leaves 720; x0 = 100 is 480 and is held at 0.
                int left = std::max(0, PixelsToTwips(para.box.x0, page.dpiX) - 720);
                // The gap to the paragraph above, or for the page's first one to the top margin.
                // At 300 dpi, a bottom at 600 and a top at 750 give 720 twips; overlapping boxes
                // would go negative and get 0.
                int before = std::max(
                    0, PixelsToTwips(para.box.y0 - previousBottom, page.dpiY) - (previousBottom == 0 ? 720 : 0));
                pPr += "<w:spacing w:before=\"" + std::to_string(before) + "\" w:after=\"0\"/>";
                pPr += "<w:ind w:left=\"" + std::to_string(left) + "\"/>";
                previousBottom = para.box.y1;
            } else {
                pPr += "<w:spacing w:after=\"120\"/>";
            }
            firstOfPage = false;
            std::string runs;
            if (o.keepLineBreaks) {
                for (std::size_t i = 0; i < para.lines.size(); ++i) {
                    // Breaks go between lines only, so the paragraph does not end with an empty
                    // line.
                    if (i > 0) runs += "<w:r><w:br/></w:r>";
                    runs += Run(para.lines[i], halfPoints);
                }
            } else {
                std::string joined;
                for (const auto& line : para.lines) AppendJoined(&joined, line);
                runs = Run(joined, halfPoints);
            }
            body += "<w:p><w:pPr>" + pPr + "</w:pPr>" + runs + "</w:p>";
        }
        // A section per source page ends with a paragraph that carries it.
        if (o.ownPageSizes && p + 1 < pages.size()) body += "<w:p><w:pPr>" + SectPr(&page, o) + "</w:pPr></w:p>";
        // Reports the zero-based page after its text is built; a false answer stops the work.
        if (written && !written(static_cast<int>(p))) return "cancelled";
    }
    // The last section's properties stand directly in the body, after its paragraphs; earlier
    // sections carry theirs in a paragraph. With no pages the common paper size is used.
    std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
        body + SectPr(pages.empty() ? nullptr : &pages.back(), o) + "</w:body></w:document>";

    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return "cannot create " + path;
    bool ok = AddBuffer(zip, "[Content_Types].xml", kContentTypes) && AddBuffer(zip, "_rels/.rels", kRels) &&
              AddBuffer(zip, "word/_rels/document.xml.rels", kDocumentRels) &&
              AddBuffer(zip, "word/styles.xml", kStyles) && AddBuffer(zip, "word/document.xml", document);
    if (!ok) {
        // Discarding drops the queued parts without writing the archive.
        zip_discard(zip);
        return "cannot pack " + path;
    }
    if (zip_close(zip) != 0) {
        // A failed close leaves the archive open, so it must still be discarded, and the reason is
        // copied first because its text belongs to the archive.
        std::string reason = zip_strerror(zip);
        zip_discard(zip);
        return "cannot write " + path + ": " + reason;
    }
    return "";
}

}  // namespace fre
