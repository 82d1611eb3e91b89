#pragma once
// One JPEG picture as one PDF page on libHaru, and the document set-up,
// picture preparation and completion shared by both quick-PDF modes.
#include "output/PdfFileWriter.h"
#include "platform/base/JpegScan.h"
#include "platform/base/PdfJpegInfo.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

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

// 0 none, 1 PDF/A-1a, 2 PDF/A-1b.
enum PdfAChoice : int { kPdfANone = 0, kPdfA1a = 1, kPdfA1b = 2 };

// What a page needs to know of a JPEG it embeds (platform/base).
using yp::base::PdfCanEmbedJpeg;
using yp::base::PdfJpegInfo;
using yp::base::ReadPdfJpegInfo;

// A document as both export modes and the print spool write it, straight
// into the file as pages are added: version 1.5, JPEG data embedded as it
// is, the thumbnail pane, the simplified-Chinese page font "SimHei" in
// "GBK-EUC-H" (named, not embedded), producer kPdfProducer, creation and
// modification date, a document ID. PDF/A-1b embeds a subset of an
// installed CJK font in its place and adds the XMP identification and the
// sRGB output intent; PDF/A-1a also marks each picture as a figure of a
// structure tree and names the document's language.
class PdfDocument {
public:
    PdfDocument() = default;
    ~PdfDocument() { Free(); }
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Starts the file beside outPath. 0 ready; -1 the file cannot be
    // created (errno set); -2 PDF/A without an installed CJK TrueType font
    // or the sRGB profile.
    int Create(const std::string& outPath, int pdfa = kPdfANone, const std::string& title = {});
    // Ends the file and renames it over outPath: 0 saved, -1 not (no file
    // is left, an existing one stays as it was).
    int Save();
    // Drops an unfinished file.
    void Free();
    bool IsOpen() const { return m_file.IsOpen(); }

    // One page of the given size in points; its content is built by the
    // calls below and written by EndPage.
    void BeginPage(float widthPt, float heightPt);
    void SetPageFont(float size);
    void Concat(float a, float b, float c, float d, float x, float y);
    // The JPEG at (x, y) with the given size in the current units, shown
    // as its EXIF orientation says (w x h is the shown size); the data goes
    // into the file now as it stands. alt names the picture in a tagged
    // document.
    bool DrawJpeg(const unsigned char* data, std::size_t size, const PdfJpegInfo& info, float x, float y, float w,
                  float h, const std::string& alt = {}, int orientation = 1);
    bool EndPage();
    unsigned PageCount() const { return static_cast<unsigned>(m_pages.size()); }
    // errno of the write that failed (0: none).
    int WriteError() const { return m_file.Error(); }

private:
    struct Page {
        int object = 0;
        std::vector<int> figures;  // structure elements of its pictures
    };
    PdfFileWriter m_file;
    int m_pdfa = kPdfANone;
    std::string m_title;
    int m_catalog = 0, m_pagesObj = 0, m_info = 0, m_font = 0, m_profile = 0, m_structRoot = 0, m_documentElem = 0;
    std::vector<Page> m_pages;
    // the page being built
    bool m_inPage = false;
    int m_pageObj = 0;
    float m_pageW = 0, m_pageH = 0;
    std::string m_content;
    std::vector<int> m_images;
    std::vector<int> m_pageFigures;
    bool m_failed = false;
};

// Whether JPEG bytes are whole, the verdict of yp::base::CheckJpegCompleteness
// (width and height too); with run and parts > 1 the walk may be shared
// among that many tasks.
yp::base::JpegCompleteness CheckPdfJpeg(const unsigned char* data, std::size_t size, int* width, int* height,
                                        const yp::base::JpegParallelRun& run = nullptr, int parts = 1);

// Bytes read from a file: the read fills them, they are not zeroed first.
template <class T>
struct PdfUninitialised : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = PdfUninitialised<U>;
    };
    PdfUninitialised() = default;
    template <class U>
    PdfUninitialised(const PdfUninitialised<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};
using PdfBytes = std::vector<unsigned char, PdfUninitialised<unsigned char>>;

// A picture read and checked for a page: its bytes when it is a whole
// JPEG of 8-bit samples in 1, 3 or 4 components (empty otherwise, logged).
// Made on any thread, so pictures can be checked ahead of the page; with
// run and parts > 1 the check is shared among that many tasks.
struct PdfCheckedPicture {
    std::string path;
    PdfBytes jpeg;
    int width = 0, height = 0;  // as stored
    int orientation = 1;        // EXIF orientation the page shows it by
    PdfJpegInfo info;
    bool Usable() const { return !jpeg.empty(); }
};
PdfCheckedPicture CheckPdfPicture(const std::string& path, const yp::base::JpegParallelRun& run = nullptr,
                                  int parts = 1);

// Results of CPdfWrite's page operations.
inline constexpr int kPdfPageDrawn = 0;
inline constexpr int kPdfPageRefused = 1;
inline constexpr int kPdfPageWriteFailed = 2;

class CPdfWrite {
public:
    explicit CPdfWrite(const std::string& model = {}) : m_bFitModel(IsPdfFitModel(model)) {}
    virtual ~CPdfWrite() = default;

    // Adds one page to the document. 0 drawn; 1 the picture cannot be a
    // page: unreadable, not a whole JPEG (cut short, PNG, empty) or a page
    // size outside the PDF's 3..14,400 points; nothing is added; 2 the
    // document could not be written (a full disk: PdfDocument::WriteError),
    // and no later page can be.
    int WritePage2FileAutoResize(PdfDocument& doc, const std::string& path, int widthMm, int heightMm, int dpi);
    // The same for a picture checked before.
    int WriteCheckedPage(PdfDocument& doc, const PdfCheckedPicture& picture, int widthMm, int heightMm, int dpi);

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
    // The picture's EXIF orientation (its copy holds the same pixels).
    int Orientation() const { return m_orientation; }
    bool UsesTemporaryCopy() const { return !m_temp.empty(); }

private:
    std::string m_picture;
    std::string m_temp;
    int m_dpi = 96;
    int m_orientation = 1;
};
