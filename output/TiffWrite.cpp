/*
 * Turns pictures into pages of a TIFF file through libtiff, whose file access comes back to
 * callbacks that work on a descriptor lent by m_file. Open claims the target path and creates the
 * handle, WriteTiffPage loads and converts one picture, sets its tags and hands over the rows, and
 * CountPage notes where the whole page ends. The callbacks and the page writer share m_offset,
 * m_size and m_failure; the first failure stays recorded and decides what later pages and the
 * commit may do. Commit, CommitWholePages and Abort close the handle before they touch m_file,
 * because closing can still write.
 */
#include "output/TiffWrite.h"

#include "platform/base/WholePicture.h"
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

namespace {

// Targets open for writing in this process.
std::mutex g_openTargetsLock;
// Normalised paths, guarded by g_openTargetsLock. An entry lives from a successful claim in Open
// until Release.
std::set<std::string> g_openTargets;

// Gives one key for different spellings of a path: "dir/./one.tif" and "dir/one.tif" both become
// the absolute "…/dir/one.tif". It works on the text alone, so the target need not exist yet.
std::string NormalTarget(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) p = path;
    return p.lexically_normal().string();
}

// Returning 0 tells libtiff that the file cannot be mapped into memory, so its reads go through
// ReadProc.
int DummyMap(thandle_t, void**, toff_t*) { return 0; }
void DummyUnmap(thandle_t, void*, toff_t) {}

}  // namespace

TiffOutputFile::~TiffOutputFile() { Abort(); }

// The write procedure marks our handles. It is compared before the cast, because the client data
// of another handle is not a TiffOutputFile.
TiffOutputFile* TiffOutputFile::FromTif(TIFF* tif) {
    if (!tif || TIFFGetWriteProc(tif) != &TiffOutputFile::WriteProc) return nullptr;
    return static_cast<TiffOutputFile*>(TIFFClientdata(tif));
}

// An object can be opened again: Abort first drops whatever it still held, including its claim on
// the old target.
bool TiffOutputFile::Open(const std::string& path, uint64_t sizeLimit) {
    Abort();
    const std::string target = NormalTarget(path);
    {
        std::lock_guard<std::mutex> lock(g_openTargetsLock);
        // The insert both tests and claims under one lock. On a refusal m_target is still empty
        // from Abort, so a later Release of this object cannot erase the claim of the other
        // writer.
        if (!g_openTargets.insert(target).second) {
            m_lastError = "file is being written by another export";
            return false;
        }
    }
    m_target = target;
    if (!m_file.Open(target)) {
        // The error text is taken before Release, whose calls could change errno.
        m_lastError = std::strerror(errno);
        Release();
        return false;
    }
    // Only borrowed: m_file closes it. The state below is reset before the handle is made, because
    // opening for "w" already writes the TIFF header through WriteProc.
    m_fd = m_file.Fd();
    m_offset = m_size = m_refusedEnd = m_wholeEnd = 0;
    m_pages = 0;
    m_limit = sizeLimit;
    m_failWrites = false;
    m_failure = Failure::None;
    // The handlers belong to this handle instead of the whole process, so an error reaches the
    // object whose file it concerns, even with several exports running in threads.
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, &TiffOutputFile::ErrorProc, this);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, &TiffOutputFile::WarningProc, this);
    m_tif = TIFFClientOpenExt(m_target.c_str(), "w", this, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, DummyMap,
                              DummyUnmap, opts);
    TIFFOpenOptionsFree(opts);
    // A handle alone is not enough: a limit smaller than the header, for example, records a
    // failure during the open.
    if (!m_tif || m_failure != Failure::None) {
        Abort();
        return false;
    }
    return true;
}

void TiffOutputFile::CountPage() {
    if (m_failure != Failure::None) return;
    ++m_pages;
    // m_size, not m_offset: the library seeks back to link directories, so its last position may
    // lie in the middle of the file.
    m_wholeEnd = m_size;
}

// The first failure wins. After WriteProc refuses a write for size, the library reports a write
// error of its own, and that must not turn SizeLimit into Write.
void TiffOutputFile::Fail(Failure failure) {
    if (m_failure != Failure::None) return;
    m_failure = failure;
    // Nothing more reaches the disk; a full one gets its room back now.
    if (failure == Failure::Write) {
        m_file.Abort();
        // The descriptor went with the temporary file, so the callbacks must not use its number
        // again.
        m_fd = -1;
    }
}

// TIFFClose may flush through WriteProc, so this runs while m_file still holds the file, or after
// a failure has shut writes off.
void TiffOutputFile::CloseHandle() {
    if (m_tif) TIFFClose(m_tif);  // a failed file refuses what the close writes
    m_tif = nullptr;
}

// Gives the target back to other writers. An empty m_target means no claim is held, so a second
// call does nothing.
void TiffOutputFile::Release() {
    m_fd = -1;  // m_file owns the descriptor
    if (!m_target.empty()) {
        std::lock_guard<std::mutex> lock(g_openTargetsLock);
        g_openTargets.erase(m_target);
    }
    m_target.clear();
}

bool TiffOutputFile::Commit() {
    // Not open, or already committed or aborted.
    if (m_target.empty()) return false;
    if (m_failure != Failure::None) {
        m_lastError = "a write to the file was refused";
        Abort();
        return false;
    }
    if (m_pages == 0) {  // only a header, or pages cut off: no file
        m_lastError = "no page was written whole";
        Abort();
        return false;
    }
    CloseHandle();  // writes the last directory
    // The failure is looked at again because the close above may have written, and such a write
    // can fail too.
    const bool ok = m_failure == Failure::None && m_file.Commit();
    m_file.Abort();
    Release();
    return ok;
}

// A file without a failure takes the normal way through Commit. Only a size refusal after at least
// one whole page leaves something to cut back to; a Write failure has already given up its
// descriptor.
bool TiffOutputFile::CommitWholePages() {
    if (m_failure == Failure::None) return Commit();
    if (m_failure != Failure::SizeLimit || m_pages == 0 || m_fd < 0) {
        Abort();
        return false;
    }
    CloseHandle();
    // What follows the last whole page's directory belongs to the page that
    // was cut off; nothing links to it.
    const bool ok = ::ftruncate(m_fd, static_cast<off_t>(m_wholeEnd)) == 0 && m_file.Commit();
    m_file.Abort();
    Release();
    return ok;
}

// The order matters: the close may still write to the temporary file, then that file goes, and
// only then can another writer claim the target.
void TiffOutputFile::Abort() {
    CloseHandle();
    m_file.Abort();
    Release();
}

// pread leaves the descriptor's own position alone, so m_offset is the only file position. At the
// end of the file fewer bytes than asked for, or 0, come back.
tmsize_t TiffOutputFile::ReadProc(thandle_t h, void* buf, tmsize_t size) {
    auto* self = static_cast<TiffOutputFile*>(h);
    if (self->m_fd < 0) return -1;
    const ssize_t n = ::pread(self->m_fd, buf, static_cast<size_t>(size), static_cast<off_t>(self->m_offset));
    if (n < 0) return -1;
    self->m_offset += static_cast<uint64_t>(n);
    return n;
}

// Writes the whole buffer or returns 0, with the reason recorded through Fail.
tmsize_t TiffOutputFile::WriteProc(thandle_t h, void* buf, tmsize_t size) {
    auto* self = static_cast<TiffOutputFile*>(h);
    if (self->m_failure != Failure::None || self->m_fd < 0) return 0;
    const uint64_t end = self->m_offset + static_cast<uint64_t>(size);
    // Tested before a byte goes out. With a limit of 100, 10 bytes at offset 90 end at 100 and
    // pass; at offset 91 they end at 101 and are refused.
    if (end > self->m_limit) {
        self->m_refusedEnd = end;
        self->Fail(Failure::SizeLimit);
        return 0;
    }
    if (self->m_failWrites) {
        self->Fail(Failure::Write);
        return 0;
    }
    const auto* p = static_cast<const char*>(buf);
    tmsize_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(self->m_fd, p + done, static_cast<size_t>(size - done),
                                   static_cast<off_t>(self->m_offset + static_cast<uint64_t>(done)));
        // A signal only repeats the call. A result of 0 sets no errno and would loop forever, so
        // it counts as a full disk.
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            self->m_lastError = std::strerror(n < 0 ? errno : ENOSPC);
            self->Fail(Failure::Write);
            return 0;
        }
        done += n;
    }
    self->m_offset += static_cast<uint64_t>(done);
    // Only grows: patching a directory link near the start of the file moves m_offset back but
    // leaves the end where it was.
    self->m_size = std::max(self->m_size, self->m_offset);
    return done;
}

// Only moves m_offset, without a system call. toff_t is unsigned, so a negative offset arrives
// wrapped and the sum wraps back: with m_size 100, SEEK_END and -4 give 96.
toff_t TiffOutputFile::SeekProc(thandle_t h, toff_t off, int whence) {
    auto* self = static_cast<TiffOutputFile*>(h);
    switch (whence) {
        case SEEK_SET:
            self->m_offset = off;
            break;
        case SEEK_CUR:
            self->m_offset += off;
            break;
        case SEEK_END:
            self->m_offset = self->m_size + off;
            break;
        default:
            return static_cast<toff_t>(-1);
    }
    return self->m_offset;
}

// Does nothing, because the descriptor must outlive TIFFClose: the commit still truncates or
// renames the file afterwards.
int TiffOutputFile::CloseProc(thandle_t) { return 0; }

toff_t TiffOutputFile::SizeProc(thandle_t h) { return static_cast<TiffOutputFile*>(h)->m_size; }

int TiffOutputFile::ErrorProc(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    auto* self = static_cast<TiffOutputFile*>(user);
    if (!self) return 1;
    // An error of the library while writing means data it did not write
    // (its codecs go on after a refused flush): the file has failed.
    const bool size = std::strstr(buf, "Maximum TIFF file size exceeded") != nullptr;
    // Later messages are mostly consequences of the first failure, so they do not replace its
    // text.
    if (self->m_failure == Failure::None) self->m_lastError = std::string(module ? module : "") + ": " + buf;
    // The library can find the size limit by itself, without WriteProc being asked; its message
    // text is then the only sign of it.
    self->Fail(size ? Failure::SizeLimit : Failure::Write);
    return 1;  // handled: nothing on stderr
}

int TiffOutputFile::WarningProc(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Used when a row failed but the file recorded no kind of failure. A negative pending count is
// taken as 0 so that it cannot lower the estimate.
int ClassifyScanlineFailure(uint64_t position, int64_t pending, uint64_t limit) {
    const uint64_t estimate = position + static_cast<uint64_t>(std::max<int64_t>(pending, 0));
    return estimate > limit ? kTiffSizeExceeded : kTiffWriteFailed;
}

// The result is a separate picture in each case, so changing it leaves the source alone. A channel
// count other than 1, 3 or 4 gives an empty Mat.
cv::Mat ConvertToGray8(const cv::Mat& image) {
    cv::Mat grey;
    if (image.channels() == 1)
        grey = image.clone();
    else if (image.channels() == 3)
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    else if (image.channels() == 4)
        cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
    return grey;
}

// OpenCV keeps blue first while TIFF's RGB pages expect red first. Fed unconverted, red and blue
// would be swapped.
cv::Mat ConvertToRgbOrder(const cv::Mat& image) {
    cv::Mat rgb;
    if (image.channels() == 1)
        rgb = image.clone();
    else if (image.channels() == 3)
        cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
    else if (image.channels() == 4)
        cv::cvtColor(image, rgb, cv::COLOR_BGRA2RGBA);
    return rgb;
}

// Picks the level t that best separates v <= t from the rest, by the largest variance between the
// two classes. For half the pixels at 30 and half at 200, muT is 115; at t = 30 omega is 0.5 and
// mu is 15, so sigma is 42.5^2 / 0.25 = 7225. Levels 31 to 199 only equal that, and the strict
// comparison keeps 30.
int ComputeOtsuThreshold(const cv::Mat& grey) {
    float hist[256] = {};
    for (int y = 0; y < grey.rows; ++y) {
        const unsigned char* row = grey.ptr<unsigned char>(y);
        for (int x = 0; x < grey.cols; ++x) hist[row[x]] += 1;
    }
    const float total = static_cast<float>(grey.cols) * static_cast<float>(grey.rows);
    // An empty picture has no histogram to divide by.
    if (total <= 0) return 0;
    float muT = 0;
    for (int i = 0; i < 256; ++i) {
        hist[i] /= total;
        muT += static_cast<float>(i) * hist[i];
    }
    float omega = 0, mu = 0, best = 0;
    int threshold = 0;
    for (int t = 0; t < 256; ++t) {
        omega += hist[t];
        mu += static_cast<float>(t) * hist[t];
        const float num = muT * omega - mu;
        const float sigma = (num * num) / ((1 - omega) * omega);
        if (sigma > best) {  // NaN (0 / 0) never wins
            best = sigma;
            threshold = t;
        }
    }
    return threshold;
}

// Starts with all bits 1 and clears those of dark pixels, so the padding stays 1 without extra
// work. Pixel 10, for example, is mask 0x20 in byte 1. The buffer must hold rowBytes x rows bytes.
void PackGrayToBilevel(const cv::Mat& grey, unsigned char* buffer, int threshold) {
    const int rowBytes = grey.cols / 8 + (grey.cols % 8 ? 1 : 0);
    std::memset(buffer, 0xFF, static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(grey.rows));
    for (int y = 0; y < grey.rows; ++y) {
        const unsigned char* row = grey.ptr<unsigned char>(y);
        unsigned char* out = buffer + static_cast<std::size_t>(y) * rowBytes;
        for (int x = 0; x < grey.cols; ++x)
            if (row[x] <= threshold) out[x / 8] &= static_cast<unsigned char>(~(0x80u >> (x % 8)));
    }
}

// The checks run before any tag is set, so a page turned down for its compression or its picture
// leaves the handle ready for the next one.
int WriteTiffPage(TIFF* tif, const std::string& picturePath, int /*pageIndex*/, int grey, int compression, float dpi) {
    if (compression != COMPRESSION_NONE && compression != COMPRESSION_CCITTFAX4 && compression != COMPRESSION_LZW &&
        compression != COMPRESSION_JPEG)
        return kTiffBadCompression;
    if (!tif) return kTiffWriteFailed;
    // A failed file takes no more pages: the library's state after a
    // refused write is not fit for another one.
    TiffOutputFile* io = TiffOutputFile::FromTif(tif);
    if (io && io->Failed() == TiffOutputFile::Failure::SizeLimit) return kTiffSizeExceeded;
    if (io && io->Failed() == TiffOutputFile::Failure::Write) return kTiffWriteFailed;
    // Only a whole picture makes a page: a damaged JPEG is no grey-filled one.
    cv::Mat loaded;
    std::string why;
    if (!yp::base::ReadWholePicture(picturePath, loaded, &why, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR))
        return kTiffPictureUnreadable;
    // Deeper channels are brought to 8 bits first.
    if (loaded.depth() != CV_8U) loaded.convertTo(loaded, CV_8U, loaded.depth() == CV_16U ? 1.0 / 256 : 1.0);

    const int width = loaded.cols;
    const int height = loaded.rows;
    int spp = loaded.channels();
    int bps = 8;
    std::size_t stride = static_cast<std::size_t>(width) * spp;
    std::vector<unsigned char> buffer;

    // Rows of a Mat may be padded or lie apart in memory; the buffer holds them back to back, and
    // stride is set to match.
    auto copyRows = [&](const cv::Mat& m) {
        stride = static_cast<std::size_t>(m.cols) * m.elemSize();
        buffer.resize(stride * static_cast<std::size_t>(m.rows));
        for (int y = 0; y < m.rows; ++y) std::memcpy(buffer.data() + stride * y, m.ptr(y), stride);
    };
    // G4 holds one bit per pixel, so it goes through grey whatever the grey option says.
    if (grey != 0 || compression == COMPRESSION_CCITTFAX4) {
        const cv::Mat g = ConvertToGray8(loaded);
        spp = 1;
        if (compression == COMPRESSION_CCITTFAX4) {
            bps = 1;
            // Must equal the row size PackGrayToBilevel works out: width 10 gives 2 bytes in both.
            stride = static_cast<std::size_t>((width + 7) / 8);
            buffer.resize(stride * static_cast<std::size_t>(height));
            PackGrayToBilevel(g, buffer.data(), ComputeOtsuThreshold(g));
        } else {
            copyRows(g);
        }
    } else {
        copyRows(ConvertToRgbOrder(loaded));
    }
    loaded.release();

    // Chosen by the bits of a pixel. One bit is MINISBLACK, matching the packed rows where dark is
    // 0; 8 bits, also from a grey source in colour mode, becomes a palette page with a grey ramp.
    uint16_t photometric = PHOTOMETRIC_RGB;
    const int bits = spp * bps;
    if (bits == 1) {
        photometric = PHOTOMETRIC_MINISBLACK;
    } else if (bits == 8) {
        photometric = PHOTOMETRIC_PALETTE;
        if (compression == COMPRESSION_JPEG) compression = COMPRESSION_LZW;
    }

    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(dpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bps));
    // Set before the JPEG settings below, since the library knows those tags only once the JPEG
    // codec is chosen.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(compression));
    if (compression == COMPRESSION_JPEG) {
        static const float kCoefficients[3] = {0.299f, 0.587f, 0.114f};
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        // The rows handed over are RGB; the library converts them to the page's YCbCr itself.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 50);
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
        TIFFSetField(tif, TIFFTAG_YCBCRCOEFFICIENTS, kCoefficients);
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    }
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(spp));
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (photometric == PHOTOMETRIC_PALETTE && compression != COMPRESSION_JPEG) {
        auto* map = static_cast<uint16_t*>(_TIFFmalloc(3 * 256 * sizeof(uint16_t)));
        if (map) {
            // Three equal ramps make the palette grey. Entries have 16 bits, so 0 to 255 is spread
            // to 0 to 65535: 128 becomes 128 x 257 = 32896.
            for (int i = 0; i < 256; ++i) map[i] = map[256 + i] = map[512 + i] = static_cast<uint16_t>(i * 65535 / 255);
            TIFFSetField(tif, TIFFTAG_COLORMAP, map, map + 256, map + 512);
            _TIFFfree(map);
        }
    }

    int result = kTiffPageWritten;
    uint64_t sizeBefore = io ? io->EndOfFile() : 0;
    int64_t unflushed = 0;  // row bytes handed over since the file last grew
    // A refused write or a failure the library reported fails the page,
    // whether or not the library passed it on (its codecs do not).
    auto failure = [&] {
        // A handle not opened by TiffOutputFile records no kind of failure, so the general code is
        // all that can be told.
        if (!io) return kTiffWriteFailed;
        if (io->Failed() == TiffOutputFile::Failure::SizeLimit) return kTiffSizeExceeded;
        if (io->Failed() == TiffOutputFile::Failure::Write) return kTiffWriteFailed;
        return ClassifyScanlineFailure(io->EndOfFile(), unflushed, io->Limit());
    };
    for (int row = 0; row < height; ++row) {
        if (TIFFWriteScanline(tif, buffer.data() + stride * static_cast<std::size_t>(row), static_cast<uint32_t>(row),
                              0) == -1 ||
            (io && io->Failed() != TiffOutputFile::Failure::None)) {
            result = failure();
            break;
        }
        // Growth means buffered rows have reached the file, so the count starts again with the
        // current row.
        if (io && io->EndOfFile() != sizeBefore) {
            sizeBefore = io->EndOfFile();
            unflushed = 0;
        }
        unflushed += static_cast<int64_t>(stride);
    }
    // The library keeps a whole strip buffered, so the page's data often
    // reaches the file only here: a failure here fails the page too. After
    // a failure every write is refused, so no broken page gets linked in.
    if (!TIFFWriteDirectory(tif) && result == kTiffPageWritten) result = failure();
    // Catches a failure that was recorded although the library reported success for the directory.
    if (io && io->Failed() != TiffOutputFile::Failure::None && result == kTiffPageWritten) result = failure();
    // Comes after the directory is written, because CountPage takes the current end of the file as
    // the point to cut back to.
    if (io && result == kTiffPageWritten) io->CountPage();
    return result;
}
