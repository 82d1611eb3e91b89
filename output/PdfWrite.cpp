#include "output/PdfWrite.h"

#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "platform/base/FileReplace.h"
#include "platform/base/JpegScan.h"
#include "platform/base/PdfPageSide.h"

#include <hpdf_doc.h>
#include <hpdf_list.h>
#include <hpdf_pdfa.h>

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
#include <ctime>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

constexpr std::array<std::string_view, 58> kFitModels = {
    "DM01", "DM02", "DM03", "DM04", "DM05", "DM06", "DM07", "DM08", "DM09", "DM10", "DM11", "DM12",
    "DM13", "DM14", "DM15", "DM16", "DM19", "DM21", "DM22", "DM23", "DM30", "DM31", "DM32", "DM33",
    "DM34", "DM35", "DM36", "DM37", "DM38", "DM41", "DM42", "DM43", "DM44", "DM45", "DM46", "DM50",
    "DM55", "DM60", "DM61", "DM62", "DM63", "DM64", "DM65", "DM67", "DM68", "DM69", "DM70", "DM71",
    "DM72", "DM81", "DM82", "DM84", "DM85", "DM86", "DM87", "DM88", "DM92", "DM93"};

// A file's bytes; false when it cannot be read.
bool ReadBytes(const std::string& path, std::vector<unsigned char>* bytes) {
    bytes->clear();
    std::FILE* f = std::fopen(path.c_str(), "rbe");
    if (!f) return false;
    unsigned char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// The picture's bytes when it is a whole JPEG (every MCU, the end marker),
// with its size; empty otherwise. Logs why not.
std::vector<unsigned char> WholeJpeg(const std::string& path, int* w, int* h) {
    std::vector<unsigned char> bytes;
    const bool read = ReadBytes(path, &bytes);
    const yp::base::JpegCompleteness c = yp::base::CheckJpegCompleteness(bytes.data(), bytes.size(), w, h);
    if (read && c == yp::base::JpegCompleteness::Whole && *w > 0 && *h > 0) return bytes;
    g_LogWriter.Error("%s[%d] Load picture fail! %s: %s", "CPdfWrite::WritePage2FileAutoResize", __LINE__, path.c_str(),
                      read ? yp::base::JpegCompletenessText(c) : "cannot be read");
    return {};
}

bool IsWholeJpegFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    return ReadBytes(path, &bytes) &&
           yp::base::CheckJpegCompleteness(bytes.data(), bytes.size()) == yp::base::JpegCompleteness::Whole;
}

HPDF_Date LocalPdfDate() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    HPDF_Date d{};
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minutes = tm.tm_min;
    d.seconds = std::min(tm.tm_sec, 59);
    // bias = UTC - local, in minutes.
    const long bias = -tm.tm_gmtoff / 60;
    d.ind = bias < 0 ? '+' : (bias == 0 ? ' ' : '-');
    d.off_hour = static_cast<HPDF_INT>(std::labs(bias / 60));
    d.off_minutes = static_cast<HPDF_INT>(std::labs(bias % 60));
    return d;
}

}  // namespace

bool IsPdfFitModel(const std::string& model) {
    return std::find(kFitModels.begin(), kFitModels.end(), model) != kFitModels.end();
}

PdfPageLayout ComputePdfPageLayout(int iw, int ih, int widthMm, int heightMm, int dpi, bool fitModel) {
    PdfPageLayout l;
    if (dpi < 1) dpi = kDefaultJpegDpi;
    l.pw = iw;
    l.ph = ih;
    l.r = dpi;
    if ((widthMm != 0 || heightMm != 0) && iw > 0 && ih > 0) {
        l.pw = static_cast<int>(widthMm / 25.4 * dpi);
        l.ph = static_cast<int>(heightMm / 25.4 * dpi);
        if (fitModel || l.pw < iw || l.ph < ih) {
            const float s = std::min(static_cast<float>(l.pw) / iw, static_cast<float>(l.ph) / ih);
            if (s > 0) {
                const double r = std::trunc(dpi / s);
                l.r = r >= 1 && r < 1e9 ? static_cast<int>(r) : dpi;
                l.pw = static_cast<int>(widthMm / 25.4 * l.r);
                l.ph = static_cast<int>(heightMm / 25.4 * l.r);
            }
        }
    }
    l.widthPt = static_cast<float>(l.pw) / l.r * 72;
    l.heightPt = static_cast<float>(l.ph) / l.r * 72;
    l.x = (l.pw - iw) / 2;
    l.y = (l.ph - ih) / 2;
    return l;
}

void PdfErrorHandler(HPDF_STATUS errorNo, HPDF_STATUS detailNo, void* userData) {
    g_LogWriter.Error("ERROR: error_no=%04X, detail_no=%u\n", static_cast<unsigned>(errorNo),
                      static_cast<unsigned>(detailNo));
    if (auto* state = static_cast<PdfErrorState*>(userData)) {
        if (state->count++ == 0 || state->error == 0) {
            state->error = errorNo;
            state->detail = detailNo;
        }
    }
}

PdfDocument::~PdfDocument() { Free(); }

void PdfDocument::Free() {
    if (m_doc) HPDF_Free(m_doc);
    m_doc = nullptr;
    m_font = nullptr;
}

unsigned PdfDocument::PageCount() const { return m_doc && m_doc->page_list ? m_doc->page_list->count : 0; }

int PdfDocument::Create() {
    Free();
    m_errors = {};
    // No memory pool: libHaru's pool hands out 4-byte aligned blocks.
    m_doc = HPDF_New(PdfErrorHandler, &m_errors);
    if (!m_doc) return -1;
    m_doc->pdf_version = HPDF_VER_15;
    HPDF_SetInfoAttr(m_doc, HPDF_INFO_PRODUCER, kPdfProducer);
    HPDF_SetCompressionMode(m_doc, HPDF_COMP_IMAGE);
    HPDF_SetPageMode(m_doc, HPDF_PAGE_MODE_USE_THUMBS);
    if (HPDF_UseCNSEncodings(m_doc) != HPDF_OK || HPDF_UseCNSFonts(m_doc) != HPDF_OK) {
        Free();
        return -2;
    }
    m_font = HPDF_GetFont(m_doc, "SimHei", "GBK-EUC-H");
    if (!m_font) {
        Free();
        return -2;
    }
    return 0;
}

int PdfDocument::SaveTo(const std::string& outPath, int pdfa) {
    if (!m_doc || outPath.empty()) return -1;
    HPDF_ResetError(m_doc);
    const HPDF_Date date = LocalPdfDate();
    HPDF_SetInfoDateAttr(m_doc, HPDF_INFO_CREATION_DATE, date);
    HPDF_SetInfoDateAttr(m_doc, HPDF_INFO_MOD_DATE, date);
    if (pdfa == kPdfA1a) HPDF_PDFA_SetPDFAConformance(m_doc, HPDF_PDFA_1A);
    if (pdfa == kPdfA1b) HPDF_PDFA_SetPDFAConformance(m_doc, HPDF_PDFA_1B);
    if (HPDF_GetError(m_doc) != HPDF_OK) return static_cast<int>(HPDF_GetError(m_doc));

    // Written beside the target, then renamed over it.
    HPDF_STATUS st = HPDF_OK;
    const bool saved = yp::base::ReplaceFileFrom(outPath, [&](const std::string& temp) {
        st = HPDF_SaveToFile(m_doc, temp.c_str());
        return st == HPDF_OK;
    });
    if (st != HPDF_OK) return static_cast<int>(st);
    if (!saved) {
        LOG_ERROR("cannot write %s, errno = %d", outPath.c_str(), errno);
        return -1;
    }
    return 0;
}

int CPdfWrite::WritePage2FileAutoResize(PdfDocument& doc, const std::string& path, int widthMm, int heightMm, int dpi) {
    HPDF_Doc pdf = doc.Doc();
    if (!pdf) return 2;
    // Everything that can refuse the picture is checked before the page is
    // added: libHaru keeps a page in the file's page tree once it is added.
    int iw = 0, ih = 0;
    const std::vector<unsigned char> jpeg = WholeJpeg(path, &iw, &ih);
    if (jpeg.empty()) return 1;
    const PdfPageLayout l = ComputePdfPageLayout(iw, ih, widthMm, heightMm, dpi, m_bFitModel);
    if (!yp::base::PdfPageSidesFit(l.widthPt, l.heightPt)) {
        g_LogWriter.Error("%s[%d] Page size %.1f x %.1f pt out of range: %s", "CPdfWrite::WritePage2FileAutoResize",
                          __LINE__, static_cast<double>(l.widthPt), static_cast<double>(l.heightPt), path.c_str());
        return 1;
    }
    HPDF_Image image = HPDF_LoadJpegImageFromMem(pdf, jpeg.data(), static_cast<HPDF_UINT>(jpeg.size()));
    if (!image) {
        g_LogWriter.Error("%s [%d]PDF CreateError[%d]", __FILE__, __LINE__, static_cast<int>(HPDF_GetError(pdf)));
        HPDF_ResetError(pdf);
        doc.Errors() = {};
        return 2;
    }
    HPDF_Page page = HPDF_AddPage(pdf);
    if (!page) {
        LOG_ERROR("PDF CreateError[%d]", static_cast<int>(HPDF_GetError(pdf)));
        HPDF_ResetError(pdf);
        return 2;
    }
    bool ok = HPDF_Page_SetFontAndSize(page, doc.Font(), 20) == HPDF_OK;
    ok = ok && HPDF_Page_SetWidth(page, l.widthPt) == HPDF_OK && HPDF_Page_SetHeight(page, l.heightPt) == HPDF_OK;
    const HPDF_REAL unit = 72.0f / l.r;
    ok = ok && HPDF_Page_Concat(page, unit, 0, 0, unit, 0, 0) == HPDF_OK;
    ok = ok && HPDF_Page_DrawImage(page, image, static_cast<HPDF_REAL>(l.x), static_cast<HPDF_REAL>(l.y),
                                   static_cast<HPDF_REAL>(HPDF_Image_GetWidth(image)),
                                   static_cast<HPDF_REAL>(HPDF_Image_GetHeight(image))) == HPDF_OK;
    if (ok && HPDF_GetError(pdf) == HPDF_OK) return 0;

    // Left only when the library itself fails (memory): the page leaves the
    // page list; the page tree keeps it as far as it was set up. Later pages
    // can still be added after the reset.
    HPDF_List_Remove(pdf->page_list, page);
    g_LogWriter.Error("%s [%d]PDF CreateError[%d]", __FILE__, __LINE__, static_cast<int>(HPDF_GetError(pdf)));
    HPDF_ResetError(pdf);
    doc.Errors() = {};
    return 2;
}

PdfPreparedPicture::PdfPreparedPicture(const std::string& picture, int quality, const std::string& tempFolder)
    : m_picture(picture) {
    GetMyExifInfo(picture, &m_dpi);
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
        name = tempFolder + buf;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        name.clear();
        if (errno != EEXIST) return;
    }
    if (name.empty()) return;
    if (FreeImage_SaveJPEGWithQuality(picture, name, quality))
        m_temp = name;
    else
        ::unlink(name.c_str());
}

PdfPreparedPicture::~PdfPreparedPicture() {
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
}
