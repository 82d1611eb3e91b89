/*
 * Turns JPEG files into pages of a PDF that is written to disk while it grows. A picture is read
 * and checked in full, laid out in its own pixels, and then drawn through one open document:
 * BeginPage, drawing calls, EndPage, and at the end Save. Object numbers are reserved before the
 * objects are written, so early objects can point to the catalog, page list and structure tree
 * that Save writes last. A failed write sets m_failed, which stays set until Free and makes Save
 * give up. For PDF/A the document also carries a font subset, a colour profile and metadata, and
 * for PDF/A-1a a structure tree built from figures collected page by page.
 */
#include "output/PdfWrite.h"

#include "output/PdfFontSubset.h"

#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "platform/base/ColorProfile.h"
#include "platform/base/FileReplace.h"
#include "platform/base/JpegScan.h"
#include "platform/base/PdfPageSide.h"
#include "platform/base/PictureOrientation.h"

#include <FreeImage.h>
#include <opencv2/core/utility.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string_view>
#include <vector>

namespace {

// The array size must equal the number of names. With a larger size the spare entries would be
// empty views, and IsPdfFitModel would then say yes to the empty model that CPdfWrite takes by
// default.
constexpr std::array<std::string_view, 58> kFitModels = {
    "DM01", "DM02", "DM03", "DM04", "DM05", "DM06", "DM07", "DM08", "DM09", "DM10", "DM11", "DM12",
    "DM13", "DM14", "DM15", "DM16", "DM19", "DM21", "DM22", "DM23", "DM30", "DM31", "DM32", "DM33",
    "DM34", "DM35", "DM36", "DM37", "DM38", "DM41", "DM42", "DM43", "DM44", "DM45", "DM46", "DM50",
    "DM55", "DM60", "DM61", "DM62", "DM63", "DM64", "DM65", "DM67", "DM68", "DM69", "DM70", "DM71",
    "DM72", "DM81", "DM82", "DM84", "DM85", "DM86", "DM87", "DM88", "DM92", "DM93"};

// A file's bytes, read in one piece; false when it cannot be read.
bool ReadBytes(const std::string& path, PdfBytes* bytes) {
    bytes->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Only regular files are read, since st_size tells the length to reserve for them alone.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes->resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < bytes->size()) {
            const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            // An end of file before the expected size means the file shrank while being read, and
            // that counts as a failure. The buffer may then hold bytes that were never filled, so
            // callers must go by the return value.
            ok = n > 0;
            if (ok) done += static_cast<std::size_t>(n);
        }
        // A file that grew meanwhile is read on to its end.
        unsigned char more[65536];
        ssize_t n;
        // Even a file of unchanged size passes here once: the read that returns 0 confirms its
        // end.
        while (ok && (n = ::read(fd, more, sizeof more)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) bytes->insert(bytes->end(), more, more + n);
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

// w and h may be null, as each is filled only when given. With parts of 1 or less the index gets
// no runner and walks the scan on the calling thread.
yp::base::JpegCompleteness CheckPdfJpeg(const unsigned char* data, std::size_t size, int* w, int* h,
                                        const yp::base::JpegParallelRun& run, int parts) {
    // A picture with one interleaved sequential scan is walked by a row
    // index kept for the thread (its buffers serve the next picture), with
    // run and parts > 1 in parts side by side; every verdict but Whole is
    // the full check's, so a refused picture is told as before.
    thread_local yp::base::JpegRowIndex index;
    if (index.Build(data, size, parts > 1 ? run : nullptr, parts) == yp::base::JpegCompleteness::Whole) {
        if (w) *w = index.Width();
        if (h) *h = index.Height();
        return yp::base::JpegCompleteness::Whole;
    }
    return yp::base::CheckJpegCompleteness(data, size, w, h);
}

namespace {

// The picture's bytes when it is a whole JPEG (every MCU, the end marker),
// with its size; empty otherwise. Logs why not.
PdfBytes WholeJpeg(const std::string& path, int* w, int* h, const yp::base::JpegParallelRun& run, int parts) {
    PdfBytes bytes;
    const bool read = ReadBytes(path, &bytes);
    const yp::base::JpegCompleteness c =
        read ? CheckPdfJpeg(bytes.data(), bytes.size(), w, h, run, parts) : yp::base::JpegCompleteness::NotJpeg;
    // The size is tested as well because the layout divides by it. An empty result is the sole
    // sign of refusal that CheckPdfPicture looks at.
    if (read && c == yp::base::JpegCompleteness::Whole && *w > 0 && *h > 0) return bytes;
    g_LogWriter.Error("%s[%d] Load picture fail! %s: %s", "CPdfWrite::WritePage2FileAutoResize", __LINE__, path.c_str(),
                      read ? yp::base::JpegCompletenessText(c) : "cannot be read");
    return {};
}

// The same check as WholeJpeg but silent, for a caller to whom a damaged picture is not yet an
// error.
bool IsWholeJpegFile(const std::string& path) {
    PdfBytes bytes;
    int w = 0, h = 0;
    return ReadBytes(path, &bytes) &&
           CheckPdfJpeg(bytes.data(), bytes.size(), &w, &h) == yp::base::JpegCompleteness::Whole;
}

// The local date and time in both forms a document carries: "D:..." for
// its information and the XMP form, with the offset from UTC.
void LocalPdfDates(std::string* pdfDate, std::string* xmpDate) {
    // Both texts come from one reading of the clock, so the information dictionary and the XMP
    // metadata of a PDF/A document give the same moment.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // bias = UTC - local, in minutes.
    const long bias = -tm.tm_gmtoff / 60;
    // The sign is kept apart from the digits. Eight hours ahead of UTC gives bias -480, so oh 8,
    // om 0 and '+', written +08'00' and +08:00. Three and a half hours behind gives bias 210,
    // written -03'30' and -03:30.
    const int oh = static_cast<int>(std::labs(bias / 60)), om = static_cast<int>(std::labs(bias % 60));
    const char sign = bias < 0 ? '+' : '-';
    char d[64], x[64];
    // A leap second can make tm_sec 60; it is held at 59 so that the field stays in the usual
    // range.
    const int Y = tm.tm_year + 1900, M = tm.tm_mon + 1, D = tm.tm_mday, h = tm.tm_hour, m = tm.tm_min,
              sec = std::min(tm.tm_sec, 59);
    if (bias == 0) {
        std::snprintf(d, sizeof d, "D:%04d%02d%02d%02d%02d%02dZ", Y, M, D, h, m, sec);
        std::snprintf(x, sizeof x, "%04d-%02d-%02dT%02d:%02d:%02dZ", Y, M, D, h, m, sec);
    } else {
        std::snprintf(d, sizeof d, "D:%04d%02d%02d%02d%02d%02d%c%02d'%02d'", Y, M, D, h, m, sec, sign, oh, om);
        std::snprintf(x, sizeof x, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", Y, M, D, h, m, sec, sign, oh, om);
    }
    *pdfDate = d;
    *xmpDate = x;
}

// Escapes what matters in element text. Quotes pass unchanged, so the result must not be put
// inside an attribute value. UTF-8 text survives, because the bytes of its multi-byte characters
// never equal these ASCII signs.
std::string XmlEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// An indirect reference with generation 0: object 7 gives "7 0 R".
std::string Ref(int object) { return std::to_string(object) + " 0 R"; }

// The sRGB profile archival documents name as their output intent.
std::string SrgbProfile() {
    const std::string path = yp::base::FindSrgbProfile();
    PdfBytes bytes;
    // An ICC profile starts with a 128-byte header, so anything shorter cannot be one. The empty
    // result makes Create return -2.
    if (path.empty() || !ReadBytes(path, &bytes) || bytes.size() < 128) return {};
    return std::string(bytes.begin(), bytes.end());
}

// Four 32-bit values of eight digits each give 32 hex digits, a 16-byte document ID. The padding
// to eight digits keeps that length when a value is small.
std::string RandomIdHex() {
    std::random_device rd;
    std::string hex;
    char b[12];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(b, sizeof b, "%08X", static_cast<unsigned>(rd()));
        hex += b;
    }
    return hex;
}

// Language of tagged documents.
constexpr const char* kDocumentLanguage = "zh-CN";

}  // namespace

// The match is exact and case-sensitive; an empty model is not in the list and gives false.
bool IsPdfFitModel(const std::string& model) {
    return std::find(kFitModels.begin(), kFitModels.end(), model) != kFitModels.end();
}

// Example: a 2000 x 1000 picture on 254 x 254 mm paper at 100 dpi. The page is first 1000 x 1000
// pixels, too narrow, so s is 0.5 and r becomes 200. The page is then 2000 x 2000 pixels, 720 x
// 720 points, and the picture lies at x 0, y 500. The picture's pixels are never resampled; only
// the resolution changes.
PdfPageLayout ComputePdfPageLayout(int iw, int ih, int widthMm, int heightMm, int dpi, bool fitModel) {
    PdfPageLayout l;
    if (dpi < 1) dpi = kDefaultJpegDpi;
    l.pw = iw;
    l.ph = ih;
    l.r = dpi;
    if ((widthMm != 0 || heightMm != 0) && iw > 0 && ih > 0) {
        l.pw = static_cast<int>(widthMm / 25.4 * dpi);
        l.ph = static_cast<int>(heightMm / 25.4 * dpi);
        // A picture that fits on both sides keeps its dpi and is centred with margins. With
        // fitModel it is enlarged too: 500 x 500 on a page of 1000 x 1000 at 100 dpi gives s 2 and
        // r 50.
        if (fitModel || l.pw < iw || l.ph < ih) {
            const float s = std::min(static_cast<float>(l.pw) / iw, static_cast<float>(l.ph) / ih);
            // When one paper side is 0 the scale is 0 as well, and the division below must not be
            // reached.
            if (s > 0) {
                const double r = std::trunc(dpi / s);
                // The range test comes before the cast, since converting a double outside int's
                // range is undefined. It also keeps r at 1 or more, as the point sizes are divided
                // by it.
                l.r = r >= 1 && r < 1e9 ? static_cast<int>(r) : dpi;
                l.pw = static_cast<int>(widthMm / 25.4 * l.r);
                l.ph = static_cast<int>(heightMm / 25.4 * l.r);
            }
        }
    }
    // The points follow from whole pixels, so they can fall a little short of the paper: 210 mm at
    // 300 dpi is 2480 pixels, or 595.2 points.
    l.widthPt = static_cast<float>(l.pw) / l.r * 72;
    l.heightPt = static_cast<float>(l.ph) / l.r * 72;
    l.x = (l.pw - iw) / 2;
    l.y = (l.ph - ih) / 2;
    return l;
}

// Brings the object back to a state in which Create can start again. The content and image lists
// of an unfinished page are left alone, because BeginPage clears them.
void PdfDocument::Free() {
    m_file.Abort();
    m_pages.clear();
    m_inPage = false;
    m_failed = false;
}

int PdfDocument::Create(const std::string& outPath, int pdfa, const std::string& title) {
    Free();
    // An unknown choice is treated as a plain document.
    m_pdfa = pdfa == kPdfA1a || pdfa == kPdfA1b ? pdfa : kPdfANone;
    m_title = title;
    if (outPath.empty()) return -1;
    const PdfFontSubset* subset = nullptr;
    std::string icc;
    // The font and the profile are looked up before the output is opened, so a -2 leaves no file
    // behind. From here on a null subset stands for a document without PDF/A.
    if (m_pdfa != kPdfANone) {
        std::string why;
        subset = CjkPdfFontSubset(&why);
        icc = SrgbProfile();
        if (!subset || icc.empty()) {
            LOG_ERROR("PDF/A needs %s", subset ? "the sRGB colour profile (icc-profiles-free)" : why.c_str());
            return -2;
        }
    }
    if (!m_file.Open(outPath, "1.5")) {
        LOG_ERROR("cannot create %s, errno = %d", outPath.c_str(), m_file.Error());
        return -1;
    }
    // Numbers only for now. Pages need the page list and the font at once, while the catalog and
    // page list can be written only when all pages are known.
    m_catalog = m_file.Reserve();
    m_pagesObj = m_file.Reserve();
    m_info = m_file.Reserve();
    m_font = m_file.Reserve();
    const int cidFont = m_file.Reserve(), descriptor = m_file.Reserve();
    bool ok = true;
    if (!subset) {
        // Named only: viewers take an installed face for it.
        ok = m_file.Object(m_font, "<</Type/Font/BaseFont/SimHei/Subtype/Type0/Encoding/GBK-EUC-H/DescendantFonts[" +
                                       Ref(cidFont) + "]>>") &&
             m_file.Object(cidFont,
                           "<</Type/Font/Subtype/CIDFontType0/DW 1000/BaseFont/SimHei/DW2[880 -1000]/FontDescriptor " +
                               Ref(descriptor) + "/CIDSystemInfo<</Registry(Adobe)/Ordering(GB1)/Supplement 2>>>>") &&
             m_file.Object(descriptor,
                           "<</Type/FontDescriptor/FontName/SimHei/Ascent 859/Descent -140/CapHeight 769/MissingWidth "
                           "500/Flags 5/FontBBox[0 -140 996 855]/ItalicAngle 0/StemV 78>>");
    } else {
        const int program = m_file.Reserve(), cidSet = m_file.Reserve(), profile = m_file.Reserve(),
                  toUnicode = m_file.Reserve();
        // The one code there is maps to the replacement character.
        static const std::string kToUnicode =
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>> def\n"
            "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n"
            "1 beginbfchar\n<0000><FFFD>\nendbfchar\n"
            "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        const std::string& name = subset->baseName;
        const std::string bbox = std::to_string(subset->bbox[0]) + " " + std::to_string(subset->bbox[1]) + " " +
                                 std::to_string(subset->bbox[2]) + " " + std::to_string(subset->bbox[3]);
        // A CIDSet is a bit string with the high bit first, so the top bit of its first byte
        // stands for CID 0.
        const unsigned char cid0 = 0x80;  // CID 0 is in the subset
        // Identity-H and the identity glyph map lead code 0000 to CID 0 and on to glyph 0, the one
        // glyph in the subset. Its advance can therefore serve as the default width, with no width
        // table. The && chain stops at the first failed write.
        ok = m_file.Object(m_font, "<</Type/Font/Subtype/Type0/BaseFont/" + name +
                                       "/Encoding/Identity-H/DescendantFonts[" + Ref(cidFont) + "]/ToUnicode " +
                                       Ref(toUnicode) + ">>") &&
             m_file.Object(cidFont, "<</Type/Font/Subtype/CIDFontType2/BaseFont/" + name +
                                        "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"
                                        "/FontDescriptor " +
                                        Ref(descriptor) + "/DW " + std::to_string(subset->width) +
                                        "/CIDToGIDMap/Identity>>") &&
             m_file.Object(descriptor, "<</Type/FontDescriptor/FontName/" + name + "/Flags 4/FontBBox[" + bbox +
                                           "]/ItalicAngle 0/Ascent " + std::to_string(subset->ascent) + "/Descent " +
                                           std::to_string(subset->descent) + "/CapHeight " +
                                           std::to_string(subset->capHeight) + "/StemV 80/FontFile2 " + Ref(program) +
                                           "/CIDSet " + Ref(cidSet) + ">>") &&
             m_file.Stream(program, "/Length1 " + std::to_string(subset->program.size()), subset->program) &&
             m_file.Stream(cidSet, "", &cid0, 1) && m_file.Stream(profile, "/N 3", icc) &&
             m_file.Stream(toUnicode, "", kToUnicode);
        m_profile = profile;
    }
    // DrawJpeg names the document element as parent of each figure, so its number must exist
    // before the first page. Its list of children is written in Save.
    if (m_pdfa == kPdfA1a) {
        m_structRoot = m_file.Reserve();
        m_documentElem = m_file.Reserve();
    }
    if (!ok) {
        LOG_ERROR("cannot write %s, errno = %d", outPath.c_str(), m_file.Error());
        Free();
        return -1;
    }
    return 0;
}

// A page still open is ended first; should that fail, m_failed remembers it for Save. The page's
// number is reserved here because figures refer to the page before EndPage writes it.
void PdfDocument::BeginPage(float widthPt, float heightPt) {
    if (m_inPage) EndPage();
    m_inPage = true;
    m_pageW = widthPt;
    m_pageH = heightPt;
    m_pageObj = m_file.Reserve();
    m_content.clear();
    m_images.clear();
    m_pageFigures.clear();
}

// F1 is the name EndPage gives the document font in the page's resources; the two must agree.
void PdfDocument::SetPageFont(float size) { m_content += "/F1 " + PdfReal(size) + " Tf\n"; }

// The matrix is multiplied onto the current one and not wrapped in q and Q, so it holds for the
// rest of the page. Call it before the drawing that should use its units.
void PdfDocument::Concat(float a, float b, float c, float d, float x, float y) {
    m_content += PdfReal(a) + " " + PdfReal(b) + " " + PdfReal(c) + " " + PdfReal(d) + " " + PdfReal(x) + " " +
                 PdfReal(y) + " cm\n";
}

bool PdfDocument::DrawJpeg(const unsigned char* data, std::size_t size, const PdfJpegInfo& info, float x, float y,
                           float w, float h, const std::string& alt, int orientation) {
    // A refusal here leaves the document usable, unlike a failed write below, which sets m_failed
    // and ends any hope of saving.
    if (!m_inPage || !PdfCanEmbedJpeg(info)) return false;
    // The last case takes any count other than 1 and 3, so it relies on PdfCanEmbedJpeg letting
    // through no other count than 4.
    const char* space = info.components == 1 ? "/DeviceGray" : info.components == 3 ? "/DeviceRGB" : "/DeviceCMYK";
    // Adobe's CMYK JPEGs hold 255 for no ink, as their decoders read them.
    const char* decode = info.components == 4 && info.adobe ? "/Decode[1 0 1 0 1 0 1 0]" : "";
    const int image = m_file.Reserve();
    if (!m_file.Stream(image,
                       "/Type/XObject/Subtype/Image/Height " + std::to_string(info.height) + "/Width " +
                           std::to_string(info.width) + "/ColorSpace" + space + decode +
                           "/BitsPerComponent 8/Filter[/DCTDecode]",
                       data, size)) {
        m_failed = true;
        return false;
    }
    // Images are named by their place in this list, counted from 1. EndPage rebuilds the same
    // names from the same order, so entries must not be moved or removed.
    m_images.push_back(image);
    double m[6];
    yp::base::PdfUprightMatrix(orientation, x, y, w, h, m);
    // PDF paints an image into the unit square, and the matrix stretches and turns that square
    // into place. The q and Q around it keep the matrix from reaching the next picture.
    std::string draw = "q\n";
    for (double v : m) draw += PdfReal(static_cast<float>(v)) + " ";
    draw += "cm\n/X" + std::to_string(m_images.size()) + " Do\nQ\n";
    if (m_pdfa == kPdfA1a) {
        const int figure = m_file.Reserve();
        // Marked-content numbers start at 0 on each page and equal the figure's index in
        // m_pageFigures. Save writes the figures in this order, which is how a reader gets from a
        // number back to its figure.
        const int mcid = static_cast<int>(m_pageFigures.size());
        m_pageFigures.push_back(figure);
        m_content += "/Figure <</MCID " + std::to_string(mcid) + ">> BDC\n" + draw + "EMC\n";
        if (!m_file.Object(figure, "<</Type/StructElem/S/Figure/P " + Ref(m_documentElem) + "/Pg " + Ref(m_pageObj) +
                                       "/K " + std::to_string(mcid) + "/Alt" + PdfTextString(alt) + ">>"))
            m_failed = true;
    } else {
        m_content += draw;
    }
    return !m_failed;
}

bool PdfDocument::EndPage() {
    if (!m_inPage) return false;
    m_inPage = false;
    const int content = m_file.Reserve();
    std::string xobjects;
    for (std::size_t i = 0; i < m_images.size(); ++i) xobjects += "/X" + std::to_string(i + 1) + " " + Ref(m_images[i]);
    std::string page = "<</Type/Page/MediaBox[0 0 " + PdfReal(m_pageW) + " " + PdfReal(m_pageH) + "]/Contents " +
                       Ref(content) + "/Resources<</ProcSet[/PDF/Text/ImageB/ImageC/ImageI]/Font<</F1 " + Ref(m_font) +
                       ">>" + (xobjects.empty() ? "" : "/XObject<<" + xobjects + ">>") + ">>/Parent " + Ref(m_pagesObj);
    // The key is the index this page is about to get in m_pages, so the third page has 2. Save
    // uses the same index as key in the parent tree; hence the page is appended only afterwards.
    if (m_pdfa == kPdfA1a) page += "/StructParents " + std::to_string(m_pages.size());
    page += ">>";
    if (!m_file.Stream(content, "", m_content) || !m_file.Object(m_pageObj, page)) {
        m_failed = true;
        return false;
    }
    // Only a page that was written is counted and listed.
    m_pages.push_back({m_pageObj, m_pageFigures});
    return true;
}

int PdfDocument::Save() {
    if (!m_file.IsOpen()) return -1;
    if (m_inPage) EndPage();
    std::string pdfDate, xmpDate;
    LocalPdfDates(&pdfDate, &xmpDate);
    std::string kids;
    for (const Page& p : m_pages) kids += (kids.empty() ? "" : " ") + Ref(p.object);
    std::string info = "<</Producer" + PdfTextString(kPdfProducer) + "/CreationDate" + PdfTextString(pdfDate) +
                       "/ModDate" + PdfTextString(pdfDate);
    if (!m_title.empty()) info += "/Title" + PdfTextString(m_title);
    info += ">>";
    std::string catalog = "<</Type/Catalog/Pages " + Ref(m_pagesObj) + "/PageMode/UseThumbs";
    // m_failed is tested first, so after an earlier failure nothing more is written and the file
    // is dropped below.
    bool ok =
        !m_failed &&
        m_file.Object(m_pagesObj, "<</Type/Pages/Kids[" + kids + "]/Count " + std::to_string(m_pages.size()) + ">>") &&
        m_file.Object(m_info, info);
    if (ok && m_pdfa != kPdfANone) {
        const int metadata = m_file.Reserve();
        const std::string title = m_title.empty() ? std::string()
                                                  : "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
                                                        XmlEscaped(m_title) + "</rdf:li></rdf:Alt></dc:title>";
        // Producer, dates and title repeat the information dictionary, and PDF/A requires the two
        // to agree. A change to one must be made to the other.
        const std::string xmp =
            "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
            "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
            "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
            "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>" +
            std::string(m_pdfa == kPdfA1a ? "A" : "B") +
            "</pdfaid:conformance></rdf:Description>\n"
            "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">"
            "<pdf:Producer>" +
            XmlEscaped(kPdfProducer) +
            "</pdf:Producer></rdf:Description>\n"
            "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
            "<xmp:CreateDate>" +
            xmpDate + "</xmp:CreateDate><xmp:ModifyDate>" + xmpDate +
            "</xmp:ModifyDate></rdf:Description>\n"
            "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
            "<dc:format>application/pdf</dc:format>" +
            title +
            "</rdf:Description>\n"
            "</rdf:RDF>\n</x:xmpmeta>\n" +
            std::string(20, ' ') + "\n<?xpacket end=\"w\"?>";
        ok = m_file.Stream(metadata, "/Type/Metadata/Subtype/XML", xmp);
        catalog += "/Metadata " + Ref(metadata) +
                   "/OutputIntents[<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier(sRGB IEC61966-2.1)"
                   "/Info(sRGB IEC61966-2.1)/DestOutputProfile " +
                   Ref(m_profile) + ">>]";
    }
    if (ok && m_pdfa == kPdfA1a) {
        std::string figures, nums;
        // Collects the figures twice: in one list as children of the document element, and by page
        // for the parent tree. Figures 20 and 31 on two pages give "20 0 R 31 0 R" and "0[20 0 R]
        // 1[31 0 R]", with 2 as next key. The keys rise with i, as a number tree needs them
        // sorted.
        for (std::size_t i = 0; i < m_pages.size(); ++i) {
            std::string row;
            for (int f : m_pages[i].figures) {
                figures += (figures.empty() ? "" : " ") + Ref(f);
                row += (row.empty() ? "" : " ") + Ref(f);
            }
            nums += (nums.empty() ? "" : " ") + std::to_string(i) + "[" + row + "]";
        }
        ok = m_file.Object(m_documentElem,
                           "<</Type/StructElem/S/Document/P " + Ref(m_structRoot) + "/K[" + figures + "]>>") &&
             m_file.Object(m_structRoot, "<</Type/StructTreeRoot/K " + Ref(m_documentElem) + "/ParentTree<</Nums[" +
                                             nums + "]>>/ParentTreeNextKey " + std::to_string(m_pages.size()) + ">>");
        catalog += "/MarkInfo<</Marked true>>/StructTreeRoot " + Ref(m_structRoot) + "/Lang" +
                   PdfTextString(kDocumentLanguage);
    }
    catalog += ">>";
    // The catalog goes last because the PDF/A steps above add entries to it.
    ok = ok && m_file.Object(m_catalog, catalog) && m_file.Finish(m_catalog, m_info, RandomIdHex());
    if (!ok) {
        LOG_ERROR("cannot write %s, errno = %d", m_file.Target().c_str(), m_file.Error());
        Free();
        return -1;
    }
    // PageCount is 0 from here on, so a caller that wants the number must ask before saving.
    m_pages.clear();
    return 0;
}

PdfCheckedPicture CheckPdfPicture(const std::string& path, const yp::base::JpegParallelRun& run, int parts) {
    PdfCheckedPicture p;
    p.path = path;
    p.jpeg = WholeJpeg(path, &p.width, &p.height, run, parts);
    // Width and height may already be filled although the picture is refused, so test Usable
    // before using them.
    if (p.jpeg.empty()) return p;
    p.orientation = yp::base::JpegOrientation(p.jpeg.data(), p.jpeg.size());
    PdfJpegInfo& info = p.info;
    if (!ReadPdfJpegInfo(p.jpeg.data(), p.jpeg.size(), &info) || !PdfCanEmbedJpeg(info)) {
        g_LogWriter.Error("%s[%d] Load picture fail! %s: %d-bit samples, %d components",
                          "CPdfWrite::WritePage2FileAutoResize", __LINE__, path.c_str(), info.precision,
                          info.components);
        // Dropping the bytes is what makes Usable false.
        p.jpeg.clear();
    }
    return p;
}

int CPdfWrite::WritePage2FileAutoResize(PdfDocument& doc, const std::string& path, int widthMm, int heightMm, int dpi) {
    // Tested before the picture is read, so a closed document costs no file access and logs no
    // picture error.
    if (!doc.IsOpen()) return 2;
    return WriteCheckedPage(doc, CheckPdfPicture(path), widthMm, heightMm, dpi);
}

int CPdfWrite::WriteCheckedPage(PdfDocument& doc, const PdfCheckedPicture& picture, int widthMm, int heightMm,
                                int dpi) {
    if (!doc.IsOpen()) return 2;
    // Everything that can refuse the picture is checked before the page is
    // begun, so a refused picture adds nothing to the file.
    if (!picture.Usable()) return 1;
    const PdfBytes& jpeg = picture.jpeg;
    const PdfJpegInfo& info = picture.info;
    // The page holds the picture as shown: turned by its orientation.
    int iw = 0, ih = 0;
    // Layout and drawing use the shown size: a 4000 x 3000 picture with EXIF orientation 6 is laid
    // out as 3000 x 4000.
    yp::base::ShownSize(picture.orientation, picture.width, picture.height, &iw, &ih);
    const std::string& path = picture.path;
    const PdfPageLayout l = ComputePdfPageLayout(iw, ih, widthMm, heightMm, dpi, m_bFitModel);
    if (!yp::base::PdfPageSidesFit(l.widthPt, l.heightPt)) {
        g_LogWriter.Error("%s[%d] Page size %.1f x %.1f pt out of range: %s", "CPdfWrite::WritePage2FileAutoResize",
                          __LINE__, static_cast<double>(l.widthPt), static_cast<double>(l.heightPt), path.c_str());
        return 1;
    }
    doc.BeginPage(l.widthPt, l.heightPt);
    doc.SetPageFont(20);
    // Makes one unit equal one page pixel, so the layout's x and y can be passed on as they are.
    // At r 200 a unit is 0.36 points, and 2000 pixels give the 720 points of the page.
    const float unit = 72.0f / static_cast<float>(l.r);
    doc.Concat(unit, 0, 0, unit, 0, 0);
    const std::string name = std::filesystem::path(path).stem().string();
    // A usable picture has passed PdfCanEmbedJpeg already and a page is open, so false here means
    // a failed write, hence the 2. EndPage is then skipped if drawing failed.
    const bool ok = doc.DrawJpeg(jpeg.data(), jpeg.size(), info, static_cast<float>(l.x), static_cast<float>(l.y),
                                 static_cast<float>(iw), static_cast<float>(ih), name, picture.orientation) &&
                    doc.EndPage();
    if (ok) return 0;
    g_LogWriter.Error("%s [%d]PDF CreateError[%d]", __FILE__, __LINE__, errno);
    return 2;
}

PdfPreparedPicture::PdfPreparedPicture(const std::string& picture, int quality, const std::string& tempFolder)
    : m_picture(picture), m_orientation(yp::base::ReadJpegFileOrientation(picture)) {
    GetMyExifInfo(picture, &m_dpi);
    // PagePath then stays the original picture. Each early return below ends the same way, because
    // m_temp is set only after a successful save.
    if (quality >= 90 || tempFolder.empty()) return;
    // A picture cut short is not made whole by encoding it again: its page
    // fails on the picture itself.
    if (!IsWholeJpegFile(picture)) return;
    // "%s%d.jpg" with the tick counter; taken names move on to the next
    // number, so parallel exports never share a file.
    int tick = static_cast<int>(static_cast<uint32_t>(cv::getTickCount()));
    std::string name;
    for (int attempt = 0; attempt < 1000; ++attempt, ++tick) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d.jpg", tick);
        // The number is appended directly, so tempFolder must end with its separator.
        name = tempFolder + buf;
        // O_EXCL makes creation fail when the name exists, so testing and claiming it are one
        // step. The empty file holds the name until the encoder writes to it.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        // An empty name after the loop means none was claimed. Errors other than a taken name,
        // such as a missing folder, would not go away with another number.
        name.clear();
        if (errno != EEXIST) return;
    }
    if (name.empty()) return;
    // A failed save removes the claimed file, and the page is made from the original.
    if (FreeImage_SaveJPEGWithQuality(picture, name, quality))
        m_temp = name;
    else
        ::unlink(name.c_str());
}

// The file behind PagePath may vanish here, so the object must outlive the reading of its page
// picture.
PdfPreparedPicture::~PdfPreparedPicture() {
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
}
