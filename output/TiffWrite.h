#pragma once
// One picture as one page (image directory) of a TIFF file, and the TIFF
// file the pages go into, opened through our own I/O procedures.
#include "platform/base/FileReplace.h"

#include <tiffio.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <string>

// Results of WriteTiffPage.
inline constexpr int kTiffPageWritten = 0;
inline constexpr int kTiffBadCompression = -1;
inline constexpr int kTiffPictureUnreadable = -2;
inline constexpr int kTiffSizeExceeded = -3;  // "ERROR_TIFF_EXPORT_SIZE_EXCEED_4GB"
inline constexpr int kTiffWriteFailed = -4;

// A classic TIFF file cannot pass 2^32 bytes.
inline constexpr uint64_t kClassicTiffLimit = 4294967296ULL;

// A TIFF file being written. The pages go into a temporary file beside the
// target; Commit renames it into place, Abort (and the destructor without
// Commit) removes it, so a failed export leaves no partial file and an
// existing target stays as it was. A file that holds no whole page is no
// export: Commit removes it too and fails. A target that another
// TiffOutputFile of this process has open is refused, so two threads never
// write one file.
//
// The first write that is refused (past the size limit, an I/O error, or an
// error the library reports) fails the file: every later write is refused
// too, so the library can no longer link a broken page into it, the page
// under way fails, further pages are refused, and Commit removes the file.
// A file that failed on an I/O error removes its temporary file at once (a
// full disk gets its room back). One that reached the size limit keeps it
// until CommitWholePages keeps the pages written whole before the refusal,
// or Commit or Abort removes it.
class TiffOutputFile {
public:
    enum class Failure { None, SizeLimit, Write };

    TiffOutputFile() = default;
    ~TiffOutputFile();
    TiffOutputFile(const TiffOutputFile&) = delete;
    TiffOutputFile& operator=(const TiffOutputFile&) = delete;

    // sizeLimit: writes that would carry the file past it are refused (the
    // classic limit by default; tests inject smaller ones).
    bool Open(const std::string& path, uint64_t sizeLimit = kClassicTiffLimit);
    TIFF* Tif() const { return m_tif; }
    // Pages written whole (WriteTiffPage counts them).
    int Pages() const { return m_pages; }
    // The page just written is whole: the file up to here is a TIFF file.
    void CountPage();
    Failure Failed() const { return m_failure; }
    // False for a file that failed (or holds no whole page).
    bool Commit();
    // After a size refusal: the file cut back to the pages written whole
    // before it, renamed into place. False when there is none.
    bool CommitWholePages();
    void Abort();

    // The I/O procedures' view of the file, for the size check.
    uint64_t Position() const { return m_offset; }
    uint64_t EndOfFile() const { return m_size; }
    uint64_t Limit() const { return m_limit; }
    // End offset of the write refused for the size limit (0: none).
    uint64_t RefusedEnd() const { return m_refusedEnd; }
    // Tests: every later write fails as an I/O error.
    void InjectWriteFailure(bool on) { m_failWrites = on; }
    const std::string& LastLibraryError() const { return m_lastError; }
    // Whether the temporary file still exists.
    bool HoldsTemporaryFile() const { return m_file.IsOpen(); }

    // The object behind a TIFF handle opened by Open; null for others.
    static TiffOutputFile* FromTif(TIFF* tif);

private:
    static tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t size);
    static tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t size);
    static toff_t SeekProc(thandle_t h, toff_t off, int whence);
    static int CloseProc(thandle_t h);
    static toff_t SizeProc(thandle_t h);
    static int ErrorProc(TIFF*, void* user, const char* module, const char* fmt, va_list ap);
    static int WarningProc(TIFF*, void* user, const char* module, const char* fmt, va_list ap);
    void Fail(Failure failure);
    void CloseHandle();
    void Release();

    TIFF* m_tif = nullptr;
    int m_fd = -1;
    std::string m_target;
    yp::base::FileReplace m_file;
    uint64_t m_offset = 0;
    uint64_t m_size = 0;
    uint64_t m_limit = kClassicTiffLimit;
    uint64_t m_refusedEnd = 0;
    uint64_t m_wholeEnd = 0;  // the file's end after the last whole page
    int m_pages = 0;
    bool m_failWrites = false;
    Failure m_failure = Failure::None;
    std::string m_lastError;
};

// -3 when the file, estimated as write position plus pending bytes, has
// passed the limit (exactly the limit stays -4), else -4.
int ClassifyScanlineFailure(uint64_t position, int64_t pending, uint64_t limit = kClassicTiffLimit);

// Appends one page: grey != 0 writes 8-bit grey, compression is the TIFF
// code 1 none, 4 CCITT G4 (1-bit, Otsu threshold), 5 LZW, 7 JPEG (colour
// only; grey pages use LZW instead). Results as above: a page during which
// any write of the file was refused fails (-3 at the size limit, -4
// otherwise), and a file that failed refuses further pages the same way.
int WriteTiffPage(TIFF* tif, const std::string& picturePath, int pageIndex, int grey, int compression, float dpi);

// The page writer's image functions (8-bit pictures).
cv::Mat ConvertToGray8(const cv::Mat& image);
cv::Mat ConvertToRgbOrder(const cv::Mat& image);
int ComputeOtsuThreshold(const cv::Mat& grey);
// Rows of (width + 7) / 8 bytes, MSB first: 0 for v <= threshold, padding 1.
void PackGrayToBilevel(const cv::Mat& grey, unsigned char* buffer, int threshold);
