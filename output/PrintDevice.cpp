/*
 * Turns print calls into a PDF in a temporary file, then hands that file to a CUPS queue or copies
 * it into a folder. A shared base class does the page geometry and the PDF building; its
 * subclasses supply the opening and the delivery. ApplyDevMode fixes the page size and resolution
 * that later calls compute with, so StartDoc refuses until one has succeeded. Pictures are drawn
 * between StartPage and EndPage, and EndDoc saves, delivers and deletes the file.
 */
#include "output/PrintDevice.h"

#include "core/LogWriter.h"
#include "output/PaperSizes.h"
#include "output/PdfWrite.h"
#include "platform/base/PdfPageSide.h"
#include "platform/win/WinFiles.h"

#include <cups/cups.h>

#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

// On an unknown code the outputs stay untouched.
bool PaperSizeForCode(int code, int* widthMm, int* heightMm) {
    const std::optional<PaperSize> size = PaperSizeOfPrinterCode(code);
    if (!size) return false;
    *widthMm = PaperInfoOf(*size).widthMm;
    *heightMm = PaperInfoOf(*size).heightMm;
    return true;
}

namespace {

// A device whose documents are built as PDF: one page per StartPage, the
// pictures embedded as JPEG at their rectangles.
class PdfSpoolDevice : public IPrintDevice {
public:
    bool ApplyDevMode(const PrintDevMode& mode) override {
        int wMm = 0, hMm = 0;
        // A custom size comes in tenths of a millimetre and loses its fraction: 2105 becomes 210
        // mm. Either size flag selects it, even beside a known paper code.
        if (mode.dmPaperSize == 0 || mode.dmPaperSize == DMPAPER_USER ||
            (mode.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH))) {
            wMm = mode.dmPaperWidth / 10;
            hMm = mode.dmPaperLength / 10;
        } else if (!PaperSizeForCode(mode.dmPaperSize, &wMm, &hMm)) {
            PaperSizeForCode(PaperInfoOf(PaperSize::A4).printerCode, &wMm, &hMm);
        }
        if (wMm <= 0 || hMm <= 0) return false;
        if (mode.dmOrientation == DMORIENT_LANDSCAPE) std::swap(wMm, hMm);
        m_dpi = (mode.dmFields & DM_PRINTQUALITY) && mode.dmPrintQuality > 0 ? mode.dmPrintQuality : 300;
        m_caps.horzSizeMm = wMm;
        m_caps.vertSizeMm = hMm;
        // Pixels are cut to whole numbers: A4 landscape at 300 dpi is 297 / 25.4 * 300 = 3507 wide
        // and 210 / 25.4 * 300 = 2480 high.
        m_caps.horzRes = static_cast<int>(wMm / 25.4 * m_dpi);
        m_caps.vertRes = static_cast<int>(hMm / 25.4 * m_dpi);
        return true;
    }
    PrintDeviceCaps Caps() const override { return m_caps; }

    int StartDoc(const std::string& name) override {
        // A document still open is dropped here, undelivered.
        EndDocument();
        if (m_caps.horzRes <= 0) return 0;
        std::error_code ec;
        // Without a temp directory the path is relative, to the working directory. mkstemp
        // replaces the X's in place, so tmpl then holds the real name.
        std::string tmpl = (std::filesystem::temp_directory_path(ec) / "yp-printdoc-XXXXXX").string();
        const int fd = ::mkstemp(tmpl.data());
        if (fd < 0) return 0;
        ::close(fd);
        // Set before Create, so that EndDocument also removes the file when Create fails.
        m_temp = tmpl;
        if (m_doc.Create(m_temp, kPdfANone, name) != 0) {
            EndDocument();
            return 0;
        }
        m_name = name;
        return 1;
    }
    bool StartPage() override {
        if (!m_doc.IsOpen()) return false;
        // PDF lengths are in points, 72 to the inch: 2480 px at 300 dpi give 595.2 pt.
        const double w = m_caps.horzRes * 72.0 / m_dpi, h = m_caps.vertRes * 72.0 / m_dpi;
        if (!yp::base::PdfPageSidesFit(w, h)) {
            LOG_ERROR("page size %.1f x %.1f pt out of range", w, h);
            return false;
        }
        m_doc.BeginPage(static_cast<float>(w), static_cast<float>(h));
        m_inPage = true;
        return true;
    }
    bool DrawImage(const cv::Mat& picture, const cv::Rect& dest) override {
        if (!m_inPage || picture.empty() || dest.width <= 0 || dest.height <= 0) return false;
        std::vector<unsigned char> jpeg;
        if (!cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 92})) return false;
        PdfJpegInfo info;
        if (!ReadPdfJpegInfo(jpeg.data(), jpeg.size(), &info)) return false;
        const double k = 72.0 / m_dpi;
        const double x = dest.x * k;
        // PDF measures y from the bottom edge but dest from the top, so the picture's lower edge
        // is needed: vertRes 3507, y 100 and height 1000 leave 2407 px, or 577.68 pt at 300 dpi.
        const double y = (m_caps.vertRes - dest.y - dest.height) * k;
        return m_doc.DrawJpeg(jpeg.data(), jpeg.size(), info, static_cast<float>(x), static_cast<float>(y),
                              static_cast<float>(dest.width * k), static_cast<float>(dest.height * k));
    }
    bool EndPage() override {
        if (!m_inPage) return false;
        m_inPage = false;
        return m_doc.EndPage();
    }
    bool EndDoc() override {
        if (!m_doc.IsOpen()) return false;
        // A document without pages is none.
        const bool ok = m_doc.PageCount() > 0 && m_doc.Save() == 0 && Deliver(m_temp, m_name);
        EndDocument();
        return ok;
    }
    bool Close() override {
        EndDocument();
        return true;
    }
    ~PdfSpoolDevice() override { EndDocument(); }

protected:
    // EndDoc calls this with the saved PDF and deletes the file right after, so an override must
    // have finished with it on return.
    virtual bool Deliver(const std::string& pdfPath, const std::string& name) = 0;

private:
    // Runs from StartDoc, EndDoc, Close and the destructor, so it must cope with no document being
    // open. Clearing m_temp keeps a second call from unlinking again.
    void EndDocument() {
        m_doc.Free();
        m_inPage = false;
        if (!m_temp.empty()) ::unlink(m_temp.c_str());
        m_temp.clear();
    }

    PrintDeviceCaps m_caps;
    int m_dpi = 300;
    PdfDocument m_doc;
    bool m_inPage = false;
    std::string m_temp;
    std::string m_name;
};

class CupsPrintDevice : public PdfSpoolDevice {
public:
    bool Open(const std::string& printer, uint32_t* lastError) override {
        // The lookup only shows that the queue is known; the destination is freed and just the
        // name is kept for Deliver.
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
        // A positive job id means that the scheduler took the file, not that it has been printed.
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
        // The printer name plays no part; the folder must already exist.
        if (::stat(m_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            if (lastError) *lastError = 3;
            return false;
        }
        return true;
    }

protected:
    bool Deliver(const std::string& pdfPath, const std::string& name) override {
        // The document name becomes the file name, so runs that start again at PrintDoc1 target
        // the same path.
        return CopyFile(pdfPath, m_folder + "/" + name + ".pdf", FALSE) != FALSE;
    }

private:
    std::string m_folder;
};

class CupsPrintSystem : public IPrintSystem {
public:
    bool GetDefaults(const std::string& printer, PrintDevMode* mode) override {
        // The chosen queue's own set-up: the scheduler's default destination
        // may be another queue, or none.
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.empty() ? nullptr : printer.c_str(), nullptr);
        if (!dest) {
            LOG_ERROR("no print set-up for printer %s: %s", printer.c_str(), cupsLastErrorString());
            return false;
        }
        // The queue's options are not read: the mode returned holds the struct's defaults, A4
        // portrait.
        cupsFreeDests(1, dest);
        *mode = PrintDevMode{};
        return true;
    }
    std::unique_ptr<IPrintDevice> CreateDevice() override { return std::make_unique<CupsPrintDevice>(); }
    std::vector<std::string> ListPrinters() override {
        std::vector<std::string> names;
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        // Instances are saved option sets of one queue, so listing them would repeat its name.
        for (int i = 0; i < count; ++i)
            if (dests[i].name && !dests[i].instance) names.emplace_back(dests[i].name);
        cupsFreeDests(count, dests);
        return names;
    }
};

class PdfPrintSystem : public IPrintSystem {
public:
    PdfPrintSystem(std::string folder, std::vector<std::string> printers)
        : m_folder(std::move(folder)), m_printers(std::move(printers)) {}
    // Succeeds for every name, as there is no queue to look up.
    bool GetDefaults(const std::string&, PrintDevMode* mode) override {
        *mode = PrintDevMode{};
        return true;
    }
    std::unique_ptr<IPrintDevice> CreateDevice() override { return std::make_unique<FilePrintDevice>(m_folder); }
    std::vector<std::string> ListPrinters() override { return m_printers; }

private:
    std::string m_folder;
    std::vector<std::string> m_printers;
};

}  // namespace

std::unique_ptr<IPrintSystem> CreateCupsPrintSystem() { return std::make_unique<CupsPrintSystem>(); }
std::unique_ptr<IPrintSystem> CreatePdfPrintSystem(const std::string& folder, std::vector<std::string> printers) {
    return std::make_unique<PdfPrintSystem>(folder, std::move(printers));
}
