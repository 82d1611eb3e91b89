#include "output/PrintDevice.h"

#include "core/LogWriter.h"
#include "output/PdfWrite.h"
#include "platform/base/PdfPageSide.h"
#include "platform/win/WinFiles.h"

#include <cups/cups.h>
#include <hpdf.h>

#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

bool PaperSizeForCode(int code, int* widthMm, int* heightMm) {
    struct Paper {
        int code, w, h;
    };
    static const Paper kPapers[] = {{1, 216, 279},  {5, 216, 356},  {8, 297, 420},  {9, 210, 297}, {11, 148, 210},
                                    {12, 250, 353}, {13, 176, 250}, {66, 420, 594}, {70, 105, 148}};
    for (const Paper& p : kPapers) {
        if (p.code == code) {
            *widthMm = p.w;
            *heightMm = p.h;
            return true;
        }
    }
    return false;
}

namespace {

// A device whose documents are built as PDF: one page per StartPage, the
// pictures embedded as JPEG at their rectangles.
class PdfSpoolDevice : public IPrintDevice {
public:
    bool ApplyDevMode(const PrintDevMode& mode) override {
        int wMm = 0, hMm = 0;
        if (mode.dmPaperSize == 0 || mode.dmPaperSize == DMPAPER_USER ||
            (mode.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH))) {
            wMm = mode.dmPaperWidth / 10;
            hMm = mode.dmPaperLength / 10;
        } else if (!PaperSizeForCode(mode.dmPaperSize, &wMm, &hMm)) {
            PaperSizeForCode(9, &wMm, &hMm);
        }
        if (wMm <= 0 || hMm <= 0) return false;
        if (mode.dmOrientation == DMORIENT_LANDSCAPE) std::swap(wMm, hMm);
        m_dpi = (mode.dmFields & DM_PRINTQUALITY) && mode.dmPrintQuality > 0 ? mode.dmPrintQuality : 300;
        m_caps.horzSizeMm = wMm;
        m_caps.vertSizeMm = hMm;
        m_caps.horzRes = static_cast<int>(wMm / 25.4 * m_dpi);
        m_caps.vertRes = static_cast<int>(hMm / 25.4 * m_dpi);
        return true;
    }
    PrintDeviceCaps Caps() const override { return m_caps; }

    int StartDoc(const std::string& name) override {
        EndDocument();
        if (m_caps.horzRes <= 0) return 0;
        m_errors = {};
        m_pages = 0;
        m_doc = HPDF_New(PdfErrorHandler, &m_errors);
        if (!m_doc) return 0;
        HPDF_SetInfoAttr(m_doc, HPDF_INFO_PRODUCER, kPdfProducer);
        HPDF_SetInfoAttr(m_doc, HPDF_INFO_TITLE, name.c_str());
        m_name = name;
        return 1;
    }
    bool StartPage() override {
        if (!m_doc) return false;
        m_page = nullptr;
        const double w = m_caps.horzRes * 72.0 / m_dpi, h = m_caps.vertRes * 72.0 / m_dpi;
        if (!yp::base::PdfPageSidesFit(w, h)) {
            LOG_ERROR("page size %.1f x %.1f pt out of range", w, h);
            return false;
        }
        HPDF_Page page = HPDF_AddPage(m_doc);
        if (!page || HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(w)) != HPDF_OK ||
            HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(h)) != HPDF_OK || HPDF_GetError(m_doc) != HPDF_OK)
            return false;
        m_page = page;
        ++m_pages;
        return true;
    }
    bool DrawImage(const cv::Mat& picture, const cv::Rect& dest) override {
        if (!m_page || picture.empty() || dest.width <= 0 || dest.height <= 0) return false;
        std::vector<unsigned char> jpeg;
        if (!cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 92})) return false;
        HPDF_Image image = HPDF_LoadJpegImageFromMem(m_doc, jpeg.data(), static_cast<HPDF_UINT>(jpeg.size()));
        if (!image) return false;
        const double k = 72.0 / m_dpi;
        const double x = dest.x * k;
        const double y = (m_caps.vertRes - dest.y - dest.height) * k;
        return HPDF_Page_DrawImage(m_page, image, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y),
                                   static_cast<HPDF_REAL>(dest.width * k),
                                   static_cast<HPDF_REAL>(dest.height * k)) == HPDF_OK;
    }
    bool EndPage() override {
        const bool ok = m_page != nullptr;
        m_page = nullptr;
        return ok;
    }
    bool EndDoc() override {
        if (!m_doc) return false;
        bool ok = HPDF_GetError(m_doc) == HPDF_OK && m_pages > 0;  // a document without pages is none
        std::string temp;
        if (ok) {
            std::error_code ec;
            std::string tmpl = (std::filesystem::temp_directory_path(ec) / "yp-printdoc-XXXXXX").string();
            const int fd = ::mkstemp(tmpl.data());
            ok = fd >= 0;
            if (ok) {
                ::close(fd);
                temp = tmpl;
                ok = HPDF_SaveToFile(m_doc, temp.c_str()) == HPDF_OK && Deliver(temp, m_name);
                ::unlink(temp.c_str());
            }
        }
        EndDocument();
        return ok;
    }
    bool Close() override {
        EndDocument();
        return true;
    }
    ~PdfSpoolDevice() override { EndDocument(); }

protected:
    virtual bool Deliver(const std::string& pdfPath, const std::string& name) = 0;

private:
    void EndDocument() {
        if (m_doc) HPDF_Free(m_doc);
        m_doc = nullptr;
        m_page = nullptr;
    }

    PrintDeviceCaps m_caps;
    int m_dpi = 300;
    HPDF_Doc m_doc = nullptr;
    HPDF_Page m_page = nullptr;
    int m_pages = 0;
    PdfErrorState m_errors;
    std::string m_name;
};

class CupsPrintDevice : public PdfSpoolDevice {
public:
    bool Open(const std::string& printer, uint32_t* lastError) override {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
        if (!dest) {
            const ipp_status_t st = cupsLastError();
            if (lastError)
                *lastError = (st == IPP_STATUS_ERROR_FORBIDDEN || st == IPP_STATUS_ERROR_NOT_AUTHORIZED) ? 5 : 1801;
            return false;
        }
        cupsFreeDests(1, dest);
        m_printer = printer;
        return true;
    }

protected:
    bool Deliver(const std::string& pdfPath, const std::string& name) override {
        const int job = cupsPrintFile(m_printer.c_str(), pdfPath.c_str(), name.c_str(), 0, nullptr);
        if (job <= 0) LOG_ERROR("cupsPrintFile %s failed: %s", m_printer.c_str(), cupsLastErrorString());
        return job > 0;
    }

private:
    std::string m_printer;
};

class FilePrintDevice : public PdfSpoolDevice {
public:
    explicit FilePrintDevice(std::string folder) : m_folder(std::move(folder)) {}
    bool Open(const std::string&, uint32_t* lastError) override {
        struct stat st {};
        if (::stat(m_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            if (lastError) *lastError = 3;
            return false;
        }
        return true;
    }

protected:
    bool Deliver(const std::string& pdfPath, const std::string& name) override {
        return CopyFile(pdfPath, m_folder + "/" + name + ".pdf", FALSE) != FALSE;
    }

private:
    std::string m_folder;
};

class CupsPrintSystem : public IPrintSystem {
public:
    bool GetDefaults(PrintDevMode* mode) override {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
        if (!dest) return false;
        cupsFreeDests(1, dest);
        *mode = PrintDevMode{};
        return true;
    }
    std::unique_ptr<IPrintDevice> CreateDevice() override { return std::make_unique<CupsPrintDevice>(); }
};

class PdfPrintSystem : public IPrintSystem {
public:
    explicit PdfPrintSystem(std::string folder) : m_folder(std::move(folder)) {}
    bool GetDefaults(PrintDevMode* mode) override {
        *mode = PrintDevMode{};
        return true;
    }
    std::unique_ptr<IPrintDevice> CreateDevice() override { return std::make_unique<FilePrintDevice>(m_folder); }

private:
    std::string m_folder;
};

}  // namespace

std::unique_ptr<IPrintSystem> CreateCupsPrintSystem() { return std::make_unique<CupsPrintSystem>(); }
std::unique_ptr<IPrintSystem> CreatePdfPrintSystem(const std::string& folder) {
    return std::make_unique<PdfPrintSystem>(folder);
}
