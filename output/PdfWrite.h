#pragma once
// One JPEG picture as one PDF page on libHaru, and the document set-up,
// picture preparation and completion shared by both quick-PDF modes.
#include <hpdf.h>

#include <string>

// Producer written into every document's information dictionary.
inline constexpr const char* kPdfProducer = "Ledrix 4.6.3";

// Device models whose pages are always fitted to the paper.
bool IsPdfFitModel(const std::string& model);

// Where the picture goes on its page; sizes in picture pixels, r in dpi.
struct PdfPageLayout {
    int pw = 0;  // page width in pixels at resolution r
    int ph = 0;  // page height in pixels at resolution r
    int r = 0;   // resolution of the page (pixels per inch)
    int x = 0;   // picture origin (lower left) in page pixels
    int y = 0;
    float widthPt = 0;  // page size in points: (pw / r) x 72
    float heightPt = 0;
};

// Paper 0 x 0: the page is the picture at dpi. Otherwise the page has the
// paper's size; the picture is scaled (by the resolution) when it is larger
// than the page or when fitModel is set.
PdfPageLayout ComputePdfPageLayout(int iw, int ih, int widthMm, int heightMm, int dpi, bool fitModel);

// Error state of one document, filled by PdfErrorHandler.
struct PdfErrorState {
    HPDF_STATUS error = 0;
    HPDF_STATUS detail = 0;
    int count = 0;
};

// Logs the error and records it in the PdfErrorState given as user data.
// Never throws: libHaru is C, so callers unwind by its return codes.
void PdfErrorHandler(HPDF_STATUS errorNo, HPDF_STATUS detailNo, void* userData);

// 0 none, 1 PDF/A-1a, 2 PDF/A-1b.
enum PdfAChoice : int { kPdfANone = 0, kPdfA1a = 1, kPdfA1b = 2 };

// A document as both export modes set it up: version 1.5, image streams
// compressed, thumbnail pane, simplified-Chinese encodings and fonts, the
// "SimHei" font in "GBK-EUC-H", producer kPdfProducer.
class PdfDocument {
public:
    PdfDocument() = default;
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // 0 ready; -1 HPDF_New failed; -2 the encodings or fonts failed.
    int Create();
    // Dates, PDF/A conformance, then the file: written beside outPath and
    // renamed over it, so a failed save leaves no partial file. 0 saved,
    // otherwise the library's error or -1.
    int SaveTo(const std::string& outPath, int pdfa);
    void Free();

    HPDF_Doc Doc() const { return m_doc; }
    HPDF_Font Font() const { return m_font; }
    PdfErrorState& Errors() { return m_errors; }
    unsigned PageCount() const;

private:
    HPDF_Doc m_doc = nullptr;
    HPDF_Font m_font = nullptr;
    PdfErrorState m_errors;
};

class CPdfWrite {
public:
    explicit CPdfWrite(const std::string& model = {}) : m_bFitModel(IsPdfFitModel(model)) {}
    virtual ~CPdfWrite() = default;

    // Adds one page to the document. 0 drawn; 1 the picture cannot be a
    // page: unreadable, not a whole JPEG (cut short, PNG, empty) or a page
    // size outside the PDF's 3..14,400 points; nothing is added; 2 a library
    // error (the page is taken out of the document's page list and the error
    // state reset, so later pages still work).
    int WritePage2FileAutoResize(PdfDocument& doc, const std::string& path, int widthMm, int heightMm, int dpi);

private:
    bool m_bFitModel;
};

// Picture preparation: the picture's resolution (96 when none) and, for a
// quality below 90 and a whole JPEG source, a re-encoded copy in tempFolder
// ("%s%d.jpg"). The copy is removed when the object goes.
class PdfPreparedPicture {
public:
    PdfPreparedPicture(const std::string& picture, int quality, const std::string& tempFolder);
    ~PdfPreparedPicture();
    PdfPreparedPicture(const PdfPreparedPicture&) = delete;
    PdfPreparedPicture& operator=(const PdfPreparedPicture&) = delete;

    const std::string& PagePath() const { return m_temp.empty() ? m_picture : m_temp; }
    int Dpi() const { return m_dpi; }
    bool UsesTemporaryCopy() const { return !m_temp.empty(); }

private:
    std::string m_picture;
    std::string m_temp;
    int m_dpi = 96;
};
