#pragma once
// The print device behind the print loop: a page-oriented device in the
// shape of a printer device context, with two implementations: the CUPS
// spooler (each document one job, sent as PDF) and PDF files in a folder
// (used where no scheduler runs).
#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Device mode as the print loop fills it.
inline constexpr uint32_t DM_ORIENTATION = 0x0001;
inline constexpr uint32_t DM_PAPERSIZE = 0x0002;
inline constexpr uint32_t DM_PAPERLENGTH = 0x0004;
inline constexpr uint32_t DM_PAPERWIDTH = 0x0008;
inline constexpr uint32_t DM_PRINTQUALITY = 0x0400;
inline constexpr uint32_t DM_YRESOLUTION = 0x2000;
inline constexpr int DMPAPER_USER = 256;
inline constexpr int DMORIENT_PORTRAIT = 1;
inline constexpr int DMORIENT_LANDSCAPE = 2;

struct PrintDevMode {
    uint32_t dmFields = 0;
    int dmPaperSize = 9;   // paper code (9 = A4); 0 with user sizes
    int dmPaperWidth = 0;  // tenths of a millimetre
    int dmPaperLength = 0;
    int dmPrintQuality = 0;  // dpi
    int dmYResolution = 0;
    int dmOrientation = DMORIENT_PORTRAIT;
};

// GetDeviceCaps values: printable area in device pixels and millimetres.
struct PrintDeviceCaps {
    int horzRes = 0;
    int vertRes = 0;
    int horzSizeMm = 0;
    int vertSizeMm = 0;
};

// Paper size in mm of a paper code (A3, A4, A5, B4, B5, Letter, Legal...);
// false for codes it does not know.
bool PaperSizeForCode(int code, int* widthMm, int* heightMm);

class IPrintDevice {
public:
    virtual ~IPrintDevice() = default;
    // CreateDC; false with *lastError (5 = access denied).
    virtual bool Open(const std::string& printer, uint32_t* lastError) = 0;
    // ResetDC with the device mode.
    virtual bool ApplyDevMode(const PrintDevMode& mode) = 0;
    virtual PrintDeviceCaps Caps() const = 0;
    // StartDoc: > 0 when the document started.
    virtual int StartDoc(const std::string& name) = 0;
    virtual bool StartPage() = 0;
    // Draws the picture into the rectangle (device pixels of the printable
    // area, origin top-left), stretched when the sizes differ.
    virtual bool DrawImage(const cv::Mat& picture, const cv::Rect& dest) = 0;
    virtual bool EndPage() = 0;
    // EndDoc: the document goes to its destination.
    virtual bool EndDoc() = 0;
    // DeleteDC.
    virtual bool Close() = 0;
};

class IPrintSystem {
public:
    virtual ~IPrintSystem() = default;
    // The print set-up of the chosen printer exists (the queue is known; an
    // empty name asks for the default destination).
    virtual bool GetDefaults(const std::string& printer, PrintDevMode* mode) = 0;
    virtual std::unique_ptr<IPrintDevice> CreateDevice() = 0;
    // The printers to offer, in the order the system lists them.
    virtual std::vector<std::string> ListPrinters() = 0;
};

// CUPS: documents are PDF jobs on the named queue (CUPS_SERVER selects the
// scheduler). The printable area is the paper at the device mode's quality
// (300 dpi when none).
std::unique_ptr<IPrintSystem> CreateCupsPrintSystem();
// PDF files "NAME.pdf" in folder, one per document (name = the document's);
// printers lists the names it offers (every name prints into folder).
std::unique_ptr<IPrintSystem> CreatePdfPrintSystem(const std::string& folder,
                                                   std::vector<std::string> printers = {"PDF"});
