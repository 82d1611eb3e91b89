// Library lifetime, log, working buffers, reading and writing pictures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <sys/time.h>
#include <thread>

#include "platform/pagora/PagoraInternal.h"

#include "platform/base/FileReplace.h"
#include "platform/base/WholePicture.h"

namespace pg {
namespace {

// The only process-wide settings: folders and the log hook, set by
// PG_AppInitialize / PG_SetLogCallback and read under the lock.
struct Settings {
    // Taken shared by Log, LogFolder and ModelFolder, exclusively by PG_AppInitialize and
    // PG_AppRelease.
    std::shared_mutex lock;
    std::string logFolder;
    std::string modelFolder;
    // Atomic and outside the lock, so Log fetches the hook with one load and calls it while
    // holding no lock.
    std::atomic<PG_LogCallback> callback{nullptr};
};

// Built on first use, so code that runs before main can already log or ask for a folder; the
// language makes that first construction thread-safe.
Settings& TheSettings() {
    static Settings s;
    return s;
}

// An empty name stays empty instead of turning into "/", because empty means "not set" to Log and
// PG_AppInitialize. "model\" becomes "model/", and a name that already ends in a slash gets no
// second one.
std::string WithSlash(std::string folder) {
    for (char& c : folder)
        if (c == '\\') c = '/';
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// One set per thread, so Buffer and Bytes need no lock. The storage outlives the calls that use
// it, until ReleaseBuffers runs on that thread or the thread ends.
struct ThreadBuffers {
    cv::Mat slots[kSlotCount];
    std::vector<std::uint8_t> bytes[4];
};

ThreadBuffers& Tls() {
    thread_local ThreadBuffers buffers;
    return buffers;
}

// The dot is part of the result: "Scan.JPG" gives ".jpg". The cast to unsigned char is needed
// because std::tolower is undefined for negative values, which bytes of non-ASCII names can be.
std::string Extension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// A write may take fewer bytes than offered, so the loop moves on by what was taken and goes on
// with the rest.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The size comes from fstat, and the vector is cut back to what was really read. A file that ends
// early therefore still returns true with fewer bytes; LoadPicture finds out when it checks that
// the picture is whole. Whatever is not a regular file is reported as EISDIR.
bool ReadFile(const char* path, std::vector<std::uint8_t>& bytes, int* err) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *err = EISDIR;
        ::close(fd);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    *err = 0;
    return true;
}

}  // namespace

// Serves the hook first and the file second, so a hook works even when no log folder is set. Text
// beyond 1023 bytes is cut off.
void Log(int level, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);

    Settings& s = TheSettings();
    if (PG_LogCallback cb = s.callback.load()) cb(level, message);

    std::string folder;
    {
        // Only the copy happens under the lock; opening and writing the file would otherwise hold
        // up PG_AppInitialize and PG_AppRelease.
        std::shared_lock lock(s.lock);
        folder = s.logFolder;
    }
    if (folder.empty()) return;
    struct timeval tv {};
    ::gettimeofday(&tv, nullptr);
    struct tm tmv {};
    ::localtime_r(&tv.tv_sec, &tmv);
    char name[64];
    // The name is worked out anew for each line from the local date, so the first line after
    // midnight starts a new file without any rotation step.
    std::snprintf(name, sizeof(name), "%d-%d-%d_Pagora.log", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
    char line[1200];
    // The prefix takes at most 19 characters, the message 1023 and the line end 1, so 1043 fit
    // into the 1200. snprintf returns the length it wanted, hence the cap where the line is
    // written.
    int n = std::snprintf(line, sizeof(line), "%02d:%02d:%02d:%03d-%s:%s\n", tmv.tm_hour, tmv.tm_min, tmv.tm_sec,
                          static_cast<int>(tv.tv_usec / 1000), level ? "ERROR" : "INFO", message);
    if (n <= 0) return;
    int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write per line: lines of different threads never interleave.
    WriteAll(fd, reinterpret_cast<const std::uint8_t*>(line), std::min<std::size_t>(n, sizeof(line) - 1));
    ::close(fd);
}

std::string LogFolder() {
    std::shared_lock lock(TheSettings().lock);
    return TheSettings().logFolder;
}

std::string ModelFolder() {
    std::shared_lock lock(TheSettings().lock);
    return TheSettings().modelFolder;
}

// Returns a header over the thread's storage that does not own it. It stays valid until the same
// slot is asked for something larger or ReleaseBuffers runs, and a second request for a slot
// shares its memory with the first.
cv::Mat Buffer(int slot, int rows, int cols, int type) {
    CV_Assert(slot >= 0 && slot < kSlotCount && rows >= 0 && cols >= 0);
    cv::Mat& store = Tls().slots[slot];
    std::size_t need = static_cast<std::size_t>(rows) * cols * CV_ELEM_SIZE(type);
    if (need == 0) return cv::Mat(rows, cols, type);
    // The store is one row of single bytes, so total() is its capacity in bytes. After a 400 x 300
    // colour picture (360,000 bytes), a 100 x 100 one (30,000) reuses the same memory; storage
    // grows but does not shrink here.
    if (store.empty() || store.total() < need) store.create(1, static_cast<int>(need), CV_8U);
    return cv::Mat(rows, cols, type, store.data);
}

// The mask keeps the index within the four vectors, so 4 means 0 again. LoadPicture reads the
// source file into number 0.
std::vector<std::uint8_t>& Bytes(int index) { return Tls().bytes[index & 3]; }

void ReleaseBuffers() {
    ThreadBuffers& t = Tls();
    for (cv::Mat& m : t.slots) m.release();
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    for (auto& b : t.bytes) std::vector<std::uint8_t>().swap(b);
}

// Rows are taken as padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and has a stride
// of 16. Nothing is copied, so the caller's pixels must outlive the result, and since const is
// cast away the result must only be read.
cv::Mat WrapPixels(const unsigned char* pixels, int width, int height) {
    std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    return cv::Mat(height, width, CV_8UC3, const_cast<unsigned char*>(pixels), stride);
}

int CheckPixels(const unsigned char* pixels, int width, int height) {
    if (!pixels) return PG_ERR_PARAM;
    if (width <= 0 || height <= 0) return PG_ERR_EMPTY_IMAGE;
    // Multiplied in 64 bits, as two large ints would overflow before the comparison.
    if (static_cast<std::int64_t>(width) * height > PG_MAX_PIXELS) return PG_ERR_TOO_LARGE;
    return PG_OK;
}

bool IsEmptyPath(const char* path) { return !path || !*path; }

int JpegQuality(const ImageProcessParam* param) {
    int q = param ? param->nJpegQuality : 0;
    // Out of range means the default, not the nearest limit: 0 and 101 both give 80, and so does a
    // missing block.
    return (q >= 1 && q <= 100) ? q : 80;
}

// With a readable header the picture is decoded into kSlotSource, so the next LoadPicture on this
// thread overwrites the pixels of an earlier image. Callers that need both must clone.
int LoadPicture(const char* path, cv::Mat& image, int* dpi) {
    if (IsEmptyPath(path)) {
        PG_LOG_ERROR("no source file given");
        return PG_ERR_PARAM;
    }
    std::vector<std::uint8_t>& bytes = Bytes(0);
    int err = 0;
    if (!ReadFile(path, bytes, &err)) {
        PG_LOG_ERROR("cannot open source, errno = %d---FileName:%s", err, path);
        return err == ENOENT || err == ENOTDIR ? PG_ERR_FILE_NOT_FOUND : PG_ERR_FILE_READ;
    }
    if (bytes.empty()) {
        PG_LOG_ERROR("source is empty---FileName:%s", path);
        return PG_ERR_FILE_READ;
    }
    // Set before decoding, so the caller's value may have changed even when the load fails later.
    if (dpi) *dpi = yp::base::ReadPictureDensity(bytes.data(), bytes.size()).DpiOrDefault();
    long long w = 0, h = 0;
    const bool sized = yp::base::PictureHeaderSize(bytes, &w, &h);
    // Refuses by the header alone, before memory for the pixels is taken. The check after decoding
    // covers pictures whose header gave no size.
    if (sized && w * h > PG_MAX_PIXELS) {
        PG_LOG_ERROR("picture too large (%lld x %lld)---FileName:%s", w, h, path);
        return PG_ERR_TOO_LARGE;
    }
    try {
        // Decoded into the thread's buffer; a picture that is not whole (a
        // JPEG cut short or damaged) is no source.
        cv::Mat out = sized && w > 0 && h > 0 ? Buffer(kSlotSource, static_cast<int>(h), static_cast<int>(w), CV_8UC3)
                                              : cv::Mat();
        std::string why;
        if (!yp::base::DecodeWholePicture(bytes, cv::IMREAD_COLOR, out, &why, true, PG_MAX_PIXELS)) {
            PG_LOG_ERROR("source is not a readable picture (%s)---FileName:%s", why.c_str(), path);
            return PG_ERR_FILE_READ;
        }
        if (static_cast<std::int64_t>(out.cols) * out.rows > PG_MAX_PIXELS) {
            PG_LOG_ERROR("picture too large (%d x %d)---FileName:%s", out.cols, out.rows, path);
            return PG_ERR_TOO_LARGE;
        }
        image = out;
    } catch (const cv::Exception& e) {
        PG_LOG_ERROR("decoding failed: %s---FileName:%s", e.what(), path);
        return PG_ERR_FILE_READ;
    } catch (const std::bad_alloc&) {
        PG_LOG_ERROR("out of memory decoding---FileName:%s", path);
        return PG_ERR_NO_MEMORY;
    }
    return PG_OK;
}

// Compares formats, not spellings, by the rule EncodePicture uses: "a.jpeg" and "b.jpg" match
// because unknown extensions count as JPEG, while ".tif" and ".tiff" do not match.
bool SameFormat(const char* a, const char* b) {
    auto format = [](const char* path) {
        const std::string ext = Extension(path);
        return ext == ".png" || ext == ".bmp" || ext == ".tif" || ext == ".tiff" ? ext : std::string(".jpg");
    };
    return format(a) == format(b);
}

// Leaves the encoded file in Bytes(bytesIndex) and touches no disk; WriteEncoded can then write it
// to more than one path.
int EncodePicture(const char* path, const cv::Mat& image, int quality, int dpi, int bytesIndex) {
    if (IsEmptyPath(path)) {
        PG_LOG_ERROR("no output file given");
        return PG_ERR_PARAM;
    }
    if (image.empty()) {
        PG_LOG_ERROR("nothing to write---FileName:%s", path);
        return PG_ERR_EMPTY_IMAGE;
    }
    std::string ext = Extension(path);
    bool jpeg = !(ext == ".png" || ext == ".bmp" || ext == ".tif" || ext == ".tiff");
    std::vector<std::uint8_t>& bytes = Bytes(bytesIndex);
    try {
        std::vector<int> params;
        if (jpeg) params = {cv::IMWRITE_JPEG_QUALITY, std::clamp(quality, 1, 100)};
        if (!cv::imencode(jpeg ? ".jpg" : ext, image, bytes, params)) {
            PG_LOG_ERROR("encoding failed---FileName:%s", path);
            return PG_ERR_FILE_WRITE;
        }
    } catch (const cv::Exception& e) {
        PG_LOG_ERROR("encoding failed: %s---FileName:%s", e.what(), path);
        return PG_ERR_FILE_WRITE;
    } catch (const std::bad_alloc&) {
        PG_LOG_ERROR("out of memory encoding---FileName:%s", path);
        return PG_ERR_NO_MEMORY;
    }
    yp::base::SetPictureDpi(bytes, dpi >= 1 ? dpi : kDefaultDpi);
    return PG_OK;
}

int WriteEncoded(const char* path, const std::vector<std::uint8_t>& bytes) {
    if (!yp::base::WriteFileAtomically(path,
                                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        // Saved first, because logging makes system calls of its own that can change errno.
        const int error = errno;
        PG_LOG_ERROR("cannot write output, errno = %d---FileName:%s", error, path);
        return yp::base::IsNoRoomError(error) ? PG_ERR_DISK_FULL : PG_ERR_FILE_WRITE;
    }
    return PG_OK;
}

int SavePicture(const char* path, const cv::Mat& image, int quality, int dpi, int bytesIndex) {
    const int rc = EncodePicture(path, image, quality, dpi, bytesIndex);
    return rc != PG_OK ? rc : WriteEncoded(path, Bytes(bytesIndex));
}

}  // namespace pg

int PG_AppInitialize(const char* logFolder, const char* modelFolder) {
    pg::Settings& s = pg::TheSettings();
    std::string log = logFolder ? pg::WithSlash(logFolder) : std::string();
    std::string model = modelFolder ? pg::WithSlash(modelFolder) : std::string();
    if (!log.empty()) {
        // The error is dropped: if the folder cannot be made, Log fails to open its file and
        // returns, and the library still starts.
        std::error_code ec;
        std::filesystem::create_directories(log, ec);
    }
    // Made absolute now, so a later change of the working directory does not move the model
    // folder.
    if (!model.empty() && model.front() != '/') {
        std::error_code ec;
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (!ec) model = pg::WithSlash((cwd / model).lexically_normal().string());
    }
    {
        std::unique_lock lock(s.lock);
        s.logFolder = log;
        s.modelFolder = model;
    }
    PG_LOG_INFO("Pagora initialised, model folder %s", model.c_str());
    return PG_OK;
}

// Clears both folders, which ends the log file, but leaves the hook set. Buffers are freed for the
// calling thread only.
int PG_AppRelease() {
    pg::Settings& s = pg::TheSettings();
    {
        std::unique_lock lock(s.lock);
        s.logFolder.clear();
        s.modelFolder.clear();
    }
    pg::ReleaseBuffers();
    return PG_OK;
}

void PG_SetLogCallback(PG_LogCallback callback) { pg::TheSettings().callback.store(callback); }
