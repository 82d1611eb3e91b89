// Searchable PDF: each page's picture (JPEG) with the recognised words as
// invisible text in an embedded glyph-less font, placed on the words'
// boxes. PDF/A-1b adds the XMP identification, document ID and the sRGB
// output intent; PDF/A-1a also tags the text (one P element per paragraph,
// the picture as an artifact) and names the language.
#include "platform/ocr_engine/EnginePicture.h"
#include "platform/ocr_engine/OcrModel.h"

#include <leptonica/allheaders.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

namespace fre {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Deflate(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), 6) != Z_OK)
        return "";
    out.resize(size);
    return out;
}

unsigned ReadU16(const std::string& d, std::size_t at) {
    return at + 2 <= d.size() ? (static_cast<unsigned char>(d[at]) << 8) | static_cast<unsigned char>(d[at + 1]) : 0;
}
std::uint32_t ReadU32(const std::string& d, std::size_t at) {
    return (static_cast<std::uint32_t>(ReadU16(d, at)) << 16) | ReadU16(d, at + 2);
}

// Advance width of glyph 1 in thousandths of an em, from the font's tables.
int GlyphWidth(const std::string& font) {
    unsigned tables = ReadU16(font, 4);
    std::size_t head = 0, hhea = 0, hmtx = 0;
    for (unsigned i = 0; i < tables; ++i) {
        std::size_t at = 12 + 16 * i;
        std::string tag = font.substr(at, 4);
        std::size_t offset = ReadU32(font, at + 8);
        if (tag == "head") head = offset;
        if (tag == "hhea") hhea = offset;
        if (tag == "hmtx") hmtx = offset;
    }
    unsigned unitsPerEm = head ? ReadU16(font, head + 18) : 0;
    unsigned metrics = hhea ? ReadU16(font, hhea + 34) : 0;
    if (!unitsPerEm || !metrics || !hmtx) return 500;
    unsigned advance = ReadU16(font, hmtx + 4 * (metrics > 1 ? 1 : 0));
    return static_cast<int>(std::lround(advance * 1000.0 / unitsPerEm));
}

std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string PdfString(const std::string& ascii) {
    std::string out = "(";
    for (char c : ascii) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ")";
}

std::string HexUtf16(const std::u32string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    auto unit = [&](unsigned u) {
        for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 0xF];
    };
    for (char32_t c : text) {
        if (c < 0x10000) {
            unit(c);
        } else {
            c -= 0x10000;
            unit(0xD800 + (c >> 10));
            unit(0xDC00 + (c & 0x3FF));
        }
    }
    return out;
}

std::size_t Utf16Units(const std::u32string& text) {
    std::size_t n = 0;
    for (char32_t c : text) n += c < 0x10000 ? 1 : 2;
    return n;
}

class PdfFile {
public:
    explicit PdfFile(FILE* file) : m_file(file) {}
    int NewObject() {
        m_offsets.push_back(0);
        return static_cast<int>(m_offsets.size());
    }
    bool Put(const std::string& s) {
        if (std::fwrite(s.data(), 1, s.size(), m_file) != s.size()) m_ok = false;
        m_position += s.size();
        return m_ok;
    }
    bool Object(int n, const std::string& body) {
        m_offsets[n - 1] = m_position;
        return Put(std::to_string(n) + " 0 obj\n" + body + "\nendobj\n");
    }
    bool Stream(int n, const std::string& dict, const std::string& data) {
        m_offsets[n - 1] = m_position;
        return Put(std::to_string(n) + " 0 obj\n<<" + dict + "/Length " + std::to_string(data.size()) +
                   ">>\nstream\n") &&
               Put(data) && Put("\nendstream\nendobj\n");
    }
    bool Finish(int catalog, int info, const std::string& id) {
        std::size_t xref = m_position;
        std::string table = "xref\n0 " + std::to_string(m_offsets.size() + 1) + "\n0000000000 65535 f \n";
        char line[32];
        for (std::size_t offset : m_offsets) {
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
            table += line;
        }
        table += "trailer\n<</Size " + std::to_string(m_offsets.size() + 1) + "/Root " + std::to_string(catalog) +
                 " 0 R/Info " + std::to_string(info) + " 0 R/ID[<" + id + "><" + id + ">]>>\nstartxref\n" +
                 std::to_string(xref) + "\n%%EOF\n";
        return Put(table) && std::fflush(m_file) == 0;
    }
    bool ok() const { return m_ok; }

private:
    FILE* m_file;
    std::vector<std::size_t> m_offsets;
    std::size_t m_position = 0;
    bool m_ok = true;
};

std::string ToUnicodeCMap() {
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    static const char* digits = "0123456789ABCDEF";
    for (int block = 0; block < 256; block += 64) {
        cmap += "64 beginbfrange\n";
        for (int hi = block; hi < block + 64; ++hi) {
            std::string h = {digits[hi >> 4], digits[hi & 15]};
            cmap += "<" + h + "00> <" + h + "FF> <" + h + "00>\n";
        }
        cmap += "endbfrange\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return cmap;
}

std::string Xmp(const PdfOptions& o, const std::string& xmpDate, const std::string& producer) {
    return std::string("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n") +
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
           "<pdfaid:part>" +
           std::to_string(o.pdfaPart) + "</pdfaid:part><pdfaid:conformance>" + std::string(1, o.pdfaConformance) +
           "</pdfaid:conformance></rdf:Description>\n"
           "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">"
           "<pdf:Producer>" +
           producer +
           "</pdf:Producer></rdf:Description>\n"
           "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
           "<xmp:CreatorTool>" +
           producer + "</xmp:CreatorTool><xmp:CreateDate>" + xmpDate + "</xmp:CreateDate><xmp:ModifyDate>" + xmpDate +
           "</xmp:ModifyDate></rdf:Description>\n"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<dc:format>application/pdf</dc:format></rdf:Description>\n"
           "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// The JPEG of a page's picture and its colour space.
bool PagePicture(const OcrPage& page, const PdfOptions& o, std::string* jpeg, bool* gray, int* width, int* height,
                 std::string* error) {
    PixPtr source = ReadPicture(page.sourcePath, page.sourceIndex, error);
    if (!source) return false;
    PixPtr plain = NormalizeDepth(source.get());
    if (!plain) {
        *error = "cannot convert the picture " + page.sourcePath;
        return false;
    }
    PixPtr turned = Rotate(plain.get(), page.skewDegrees);
    if (!turned) {
        *error = "cannot rotate the picture " + page.sourcePath;
        return false;
    }
    PixPtr pix = std::move(turned);
    int dpi = std::max(page.dpiX, page.dpiY);
    if (o.maxDpi > 0 && dpi > o.maxDpi) {
        float f = static_cast<float>(o.maxDpi) / dpi;
        PixPtr scaled(pixScale(pix.get(), f, f));
        if (scaled) pix = std::move(scaled);
    }
    if (pixGetDepth(pix.get()) == 32 && o.grayWhenNoColor && LooksGray(pix.get())) {
        PixPtr g(pixConvertRGBToLuminance(pix.get()));
        if (g) pix = std::move(g);
    }
    *gray = pixGetDepth(pix.get()) == 8;
    *width = pixGetWidth(pix.get());
    *height = pixGetHeight(pix.get());
    l_uint8* data = nullptr;
    size_t size = 0;
    if (pixWriteMemJpeg(&data, &size, pix.get(), std::clamp(o.quality, 1, 100), 0) != 0 || !data) {
        *error = "cannot compress the picture " + page.sourcePath;
        return false;
    }
    jpeg->assign(reinterpret_cast<char*>(data), size);
    lept_free(data);
    return true;
}

// Vertical metrics of the invisible font, as fractions of its size: a run
// of size s covers s * kAscent above its baseline and s * kDescent below,
// like the glyphs of an ordinary text face.
constexpr double kAscent = 0.75, kDescent = 0.25;
// A word standing this much above its line's median (a drop cap, a box
// swallowing a mark above the line) does not set the line's size.
constexpr double kTallerThanLine = 2.0;
// A line this much taller than its paragraph's usual size keeps its own
// (a heading run into a paragraph); every other line takes the paragraph's.
constexpr double kOwnLineSizeAbove = 1.25;
// Readers put words on one line while their baselines stay within half the
// text size of the line's first word: a word's baseline stays within this
// fraction of the size of the line's baseline at its middle.
constexpr double kBaselineReach = 0.2;

struct TextRun {
    double x, y;  // origin on the baseline, in points from the bottom left
    double size, width;
    std::u32string text;
    bool down = false;  // written downwards, the glyphs turned with the page
};

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double BaselineAt(const OcrLine& line, double x) { return line.baseline + line.baselineSlope * (x - line.box.x0); }

// How far a word's glyphs reach above its line's baseline, in pixels. The
// box's top is the glyphs' highest point: on a sloped line, at one end.
double GlyphHeight(const OcrLine& line, const OcrWord& word) {
    double top = word.box.y0 - std::min(0.0, line.baselineSlope * word.box.Width());
    return BaselineAt(line, word.box.x0) - top;
}

// The height of a line's tallest letters (capitals, ascenders) above its
// baseline, in pixels: its text size, whichever letters each word holds.
// A word of x-height letters only ("camera") is as tall as the line's text.
// Ideographs all fill the same square, so their words count by their usual
// height: on a sloped line Tesseract gives some of them the height of the
// whole line's box, which would make the line's size reach into the next.
double LineGlyphHeight(const OcrLine& line) {
    // A line written downwards is as wide as its glyphs are tall.
    if (line.vertical) return line.box.Width() * kAscent;
    std::vector<double> heights, ideographs;
    std::vector<bool> ideographic;
    for (const auto& word : line.words) {
        const std::u32string text = DecodeUtf8(word.text);
        heights.push_back(GlyphHeight(line, word));
        ideographic.push_back(!text.empty() && IsIdeographic(text.front()));
        if (ideographic.back()) ideographs.push_back(heights.back());
    }
    const double median = Median(heights);
    double tallest = 0;
    for (std::size_t i = 0; i < heights.size(); ++i)
        if (!ideographic[i] && heights[i] <= median * kTallerThanLine) tallest = std::max(tallest, heights[i]);
    if (!ideographs.empty()) {
        // The lower median: of two, the one not stretched to the line's box.
        auto usual = ideographs.begin() + static_cast<std::ptrdiff_t>((ideographs.size() - 1) / 2);
        std::nth_element(ideographs.begin(), usual, ideographs.end());
        tallest = std::max(tallest, *usual);
    }
    return tallest;
}

// The usual glyph height of the page: the median of its lines'.
double PageGlyphHeight(const OcrPage& page) {
    std::vector<double> heights;
    for (const auto& block : page.blocks)
        for (const auto& paragraph : block.paragraphs)
            for (const auto& line : paragraph.lines) heights.push_back(LineGlyphHeight(line));
    return Median(heights);
}

// The glyph height each line of a paragraph is written at. Readers keep
// words of one size together: a line is written in one size, and the lines
// of a paragraph share theirs, so a line without tall letters is not set
// apart. A line of nothing but small marks takes the page's usual height.
std::vector<double> LineSizes(const OcrParagraph& paragraph, double pageGlyphHeight) {
    std::vector<double> own;
    for (const auto& line : paragraph.lines) {
        double h = std::max(LineGlyphHeight(line), pageGlyphHeight / 2);
        if (h <= 0) h = line.box.Height() * kAscent;
        own.push_back(h);
    }
    const double usual = Median(own);
    for (double& h : own)
        if (h <= usual * kOwnLineSizeAbove) h = usual;
    return own;
}

// The words of a paragraph as runs, each on its line's baseline where the
// word starts, in its line's size (a line read downwards: each word from its
// top down). A run reaches to the next word's start, a space carried over
// unless both sides are CJK.
std::vector<TextRun> ParagraphRuns(const OcrParagraph& paragraph, const OcrPage& page, double pageGlyphHeight,
                                   double pageHeightPt) {
    std::vector<TextRun> runs;
    const double sx = 72.0 / page.dpiX, sy = 72.0 / page.dpiY;
    const std::vector<double> sizes = LineSizes(paragraph, pageGlyphHeight);
    for (std::size_t l = 0; l < paragraph.lines.size(); ++l) {
        const OcrLine& line = paragraph.lines[l];
        const double height = sizes[l];
        const double middle = BaselineAt(line, 0.5 * (line.box.x0 + line.box.x1));
        for (std::size_t i = 0; i < line.words.size(); ++i) {
            const OcrWord& word = line.words[i];
            std::u32string text = DecodeUtf8(word.text);
            if (text.empty()) continue;
            // Where the word ends: the next one's start along the line.
            double end = line.vertical ? word.box.y1 : word.box.x1;
            if (i + 1 < line.words.size()) {
                const OcrWord& next = line.words[i + 1];
                const double start = line.vertical ? word.box.y0 : word.box.x0;
                const double nextStart = line.vertical ? next.box.y0 : next.box.x0;
                if (nextStart > start) end = nextStart;
                std::u32string nextText = DecodeUtf8(next.text);
                if (nextText.empty() || !IsIdeographic(text.back()) || !IsIdeographic(nextText.front()))
                    text.push_back(U' ');
            }
            if (line.vertical) {
                // From the word's top down, on a baseline along the line's
                // left side (the glyphs' feet on a page lying on its side).
                const double size = height / kAscent;
                const double x = line.box.x0 + kDescent * size;
                runs.push_back({x * sx, pageHeightPt - word.box.y0 * sy, std::max(1.0, size * sx),
                                std::max(0.5, (end - word.box.y0) * sy), std::move(text), true});
                continue;
            }
            const double x = word.box.x0;
            // On the baseline where the word starts, but near the baseline at
            // the line's middle: a skewed page's long lines rise by more than
            // readers allow within one line.
            const double reach = kBaselineReach * height / kAscent;
            const double y = std::clamp(BaselineAt(line, x), middle - reach, middle + reach);
            runs.push_back({x * sx, pageHeightPt - y * sy, std::max(1.0, height * sy / kAscent),
                            std::max(0.5, (end - x) * sx), std::move(text)});
        }
    }
    return runs;
}

}  // namespace

std::string WritePdf(const std::vector<OcrPage>& pages, const PdfOptions& o, const std::string& path,
                     const PageWrittenFn& written) {
    if (pages.empty()) return "the document has no pages";
    std::string font = ReadAll(o.glyphlessFontPath);
    if (font.empty()) return "cannot read the text-layer font " + o.glyphlessFontPath;
    bool pdfa = o.pdfaPart == 1;
    bool tagged = pdfa && o.pdfaConformance == 'A';
    std::string icc;
    if (pdfa) {
        icc = ReadAll(o.iccProfilePath);
        if (icc.size() < 128) return "cannot read the colour profile " + o.iccProfilePath;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return "cannot create " + path;
    PdfFile pdf(file.get());
    const int glyphWidth = GlyphWidth(font);
    const std::string producer = "Yelk Plimb";

    int catalog = pdf.NewObject(), pagesObj = pdf.NewObject(), type0 = pdf.NewObject(), cidFont = pdf.NewObject(),
        descriptor = pdf.NewObject(), fontFile = pdf.NewObject(), cidToGid = pdf.NewObject(),
        toUnicode = pdf.NewObject(), info = pdf.NewObject();
    int metadata = pdfa ? pdf.NewObject() : 0, profile = pdfa ? pdf.NewObject() : 0;
    int structRoot = tagged ? pdf.NewObject() : 0, documentElem = tagged ? pdf.NewObject() : 0;

    if (!pdf.Put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n")) return "cannot write " + path;

    // Pictures are prepared ahead on several threads; pages are written in order.
    struct Picture {
        std::string jpeg, error;
        bool gray = false, ok = false;
        int width = 0, height = 0;
    };
    auto prepare = [&o](const OcrPage* page) {
        Picture picture;
        picture.ok =
            PagePicture(*page, o, &picture.jpeg, &picture.gray, &picture.width, &picture.height, &picture.error);
        return picture;
    };
    const std::size_t ahead = std::max(1u, std::thread::hardware_concurrency());
    std::deque<std::future<Picture>> pending;
    std::size_t launched = 0;
    auto launch = [&]() {
        while (launched < pages.size() && pending.size() < ahead)
            pending.push_back(std::async(std::launch::async, prepare, &pages[launched++]));
    };

    std::vector<int> pageObjects;
    std::vector<std::vector<int>> pageParagraphElems;  // struct elements by page, in MCID order
    std::vector<std::pair<int, std::string>> structElems;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const OcrPage& page = pages[p];
        launch();
        Picture picture = pending.front().get();
        pending.pop_front();
        if (!picture.ok) {
            for (auto& f : pending) f.wait();
            return picture.error;
        }
        const std::string& jpeg = picture.jpeg;
        const bool gray = picture.gray;
        const int pw = picture.width, ph = picture.height;
        double widthPt = page.width * 72.0 / page.dpiX, heightPt = page.height * 72.0 / page.dpiY;
        int pageObj = pdf.NewObject(), contents = pdf.NewObject(), image = pdf.NewObject();
        pageObjects.push_back(pageObj);

        std::string content;
        if (tagged) content += "/Artifact BMC\n";
        content += "q " + Num(widthPt) + " 0 0 " + Num(heightPt) + " 0 0 cm /Im0 Do Q\n";
        if (tagged) content += "EMC\n";
        std::vector<int> elems;
        if (o.textLayer) {
            const double glyphHeight = PageGlyphHeight(page);
            int mcid = 0;
            for (const auto& block : page.blocks) {
                for (const auto& paragraph : block.paragraphs) {
                    std::vector<TextRun> runs = ParagraphRuns(paragraph, page, glyphHeight, heightPt);
                    if (runs.empty()) continue;
                    if (tagged) content += "/P <</MCID " + std::to_string(mcid) + ">> BDC\n";
                    content += "BT 3 Tr\n";
                    for (const auto& run : runs) {
                        double natural = Utf16Units(run.text) * run.size * glyphWidth / 1000.0;
                        double scale = natural > 0 ? 100.0 * run.width / natural : 100;
                        content += "/F1 " + Num(run.size) + " Tf " + Num(scale) + " Tz " +
                                   (run.down ? "0 -1 1 0 " : "1 0 0 1 ") + Num(run.x) + " " + Num(run.y) + " Tm <" +
                                   HexUtf16(run.text) + "> Tj\n";
                    }
                    content += "ET\n";
                    if (tagged) {
                        content += "EMC\n";
                        int elem = pdf.NewObject();
                        elems.push_back(elem);
                        structElems.emplace_back(elem, "<</Type/StructElem/S/P/P " + std::to_string(documentElem) +
                                                           " 0 R/Pg " + std::to_string(pageObj) + " 0 R/K " +
                                                           std::to_string(mcid) + ">>");
                        ++mcid;
                    }
                }
            }
        }
        pageParagraphElems.push_back(elems);
        std::string page_dict = "<</Type/Page/Parent " + std::to_string(pagesObj) + " 0 R/MediaBox[0 0 " +
                                Num(widthPt) + " " + Num(heightPt) + "]/Resources<</XObject<</Im0 " +
                                std::to_string(image) + " 0 R>>/Font<</F1 " + std::to_string(type0) +
                                " 0 R>>>>/Contents " + std::to_string(contents) + " 0 R";
        if (tagged) page_dict += "/StructParents " + std::to_string(p);
        page_dict += ">>";
        std::string packed = Deflate(content);
        bool ok = pdf.Object(pageObj, page_dict) && pdf.Stream(contents, "/Filter/FlateDecode", packed) &&
                  pdf.Stream(image,
                             "/Type/XObject/Subtype/Image/Width " + std::to_string(pw) + "/Height " +
                                 std::to_string(ph) + "/ColorSpace/" + (gray ? "DeviceGray" : "DeviceRGB") +
                                 "/BitsPerComponent 8/Filter/DCTDecode",
                             jpeg);
        if (!ok || (written && !written(static_cast<int>(p)))) {
            for (auto& f : pending) f.wait();
            return ok ? "cancelled" : "cannot write " + path;
        }
    }

    std::string kids;
    for (int obj : pageObjects) kids += std::to_string(obj) + " 0 R ";
    pdf.Object(pagesObj, "<</Type/Pages/Kids[" + kids + "]/Count " + std::to_string(pageObjects.size()) + ">>");
    pdf.Object(type0, "<</Type/Font/Subtype/Type0/BaseFont/GlyphLessFont/Encoding/Identity-H/DescendantFonts[" +
                          std::to_string(cidFont) + " 0 R]/ToUnicode " + std::to_string(toUnicode) + " 0 R>>");
    pdf.Object(cidFont,
               "<</Type/Font/Subtype/CIDFontType2/BaseFont/GlyphLessFont/CIDSystemInfo<</Registry(Adobe)"
               "/Ordering(Identity)/Supplement 0>>/FontDescriptor " +
                   std::to_string(descriptor) + " 0 R/DW " + std::to_string(glyphWidth) + "/CIDToGIDMap " +
                   std::to_string(cidToGid) + " 0 R>>");
    const std::string ascent = std::to_string(std::lround(kAscent * 1000)),
                      descent = std::to_string(-std::lround(kDescent * 1000));
    pdf.Object(descriptor, "<</Type/FontDescriptor/FontName/GlyphLessFont/Flags 5/FontBBox[0 " + descent + " " +
                               std::to_string(glyphWidth) + " " + ascent + "]/ItalicAngle 0/Ascent " + ascent +
                               "/Descent " + descent + "/CapHeight " + ascent + "/StemV 80/FontFile2 " +
                               std::to_string(fontFile) + " 0 R>>");
    pdf.Stream(fontFile, "/Filter/FlateDecode/Length1 " + std::to_string(font.size()), Deflate(font));
    std::string map(131072, '\0');
    for (std::size_t i = 1; i < map.size(); i += 2) map[i] = 1;
    pdf.Stream(cidToGid, "/Filter/FlateDecode", Deflate(map));
    pdf.Stream(toUnicode, "/Filter/FlateDecode", Deflate(ToUnicodeCMap()));

    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char pdfDate[32], xmpDate[32];
    std::strftime(pdfDate, sizeof pdfDate, "D:%Y%m%d%H%M%S+00'00'", &utc);
    std::strftime(xmpDate, sizeof xmpDate, "%Y-%m-%dT%H:%M:%S+00:00", &utc);
    pdf.Object(info, "<</Producer" + PdfString(producer) + "/Creator" + PdfString(producer) + "/CreationDate" +
                         PdfString(pdfDate) + "/ModDate" + PdfString(pdfDate) + ">>");

    std::string catalogDict = "<</Type/Catalog/Pages " + std::to_string(pagesObj) + " 0 R";
    if (pdfa) {
        pdf.Stream(metadata, "/Type/Metadata/Subtype/XML", Xmp(o, xmpDate, producer));
        pdf.Stream(profile, "/N 3/Filter/FlateDecode", Deflate(icc));
        catalogDict += "/Metadata " + std::to_string(metadata) +
                       " 0 R/OutputIntents[<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier"
                       "(sRGB IEC61966-2.1)/Info(sRGB IEC61966-2.1)/RegistryName(http://www.color.org)"
                       "/DestOutputProfile " +
                       std::to_string(profile) + " 0 R>>]";
    }
    if (tagged) {
        std::string all, nums;
        for (std::size_t p = 0; p < pageParagraphElems.size(); ++p) {
            nums += std::to_string(p) + "[";
            for (int elem : pageParagraphElems[p]) {
                nums += std::to_string(elem) + " 0 R ";
                all += std::to_string(elem) + " 0 R ";
            }
            nums += "]";
        }
        for (const auto& [n, body] : structElems) pdf.Object(n, body);
        pdf.Object(documentElem,
                   "<</Type/StructElem/S/Document/P " + std::to_string(structRoot) + " 0 R/K[" + all + "]>>");
        pdf.Object(structRoot, "<</Type/StructTreeRoot/K " + std::to_string(documentElem) + " 0 R/ParentTree<</Nums[" +
                                   nums + "]>>/ParentTreeNextKey " + std::to_string(pageParagraphElems.size()) + ">>");
        std::string lang = pages.front().languageTag.empty() ? "und" : pages.front().languageTag;
        catalogDict +=
            "/MarkInfo<</Marked true>>/StructTreeRoot " + std::to_string(structRoot) + " 0 R/Lang" + PdfString(lang);
    }
    catalogDict += ">>";
    pdf.Object(catalog, catalogDict);

    // Document ID: a digest of the time, the path and the page count.
    uLong crc = crc32(0L, Z_NULL, 0);
    std::string seed = std::string(pdfDate) + path + std::to_string(pages.size());
    crc = crc32(crc, reinterpret_cast<const Bytef*>(seed.data()), static_cast<uInt>(seed.size()));
    uLong adler = adler32(1L, reinterpret_cast<const Bytef*>(seed.data()), static_cast<uInt>(seed.size()));
    char id[40];
    std::snprintf(id, sizeof id, "%08lX%08lX%08lX%08lX", crc & 0xFFFFFFFFul, adler & 0xFFFFFFFFul,
                  static_cast<unsigned long>(now) & 0xFFFFFFFFul, static_cast<unsigned long>(pages.size()));
    if (!pdf.Finish(catalog, info, id) || !pdf.ok()) return "cannot write " + path;
    return "";
}

}  // namespace fre
