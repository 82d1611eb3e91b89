/*
 * Runs the export of checked JPEG pictures to PNG or BMP. A click on ButtonOK leads to Start,
 * which settles the folder and all target names on the window's thread and then hands copies of
 * both lists to a worker. There ConvertFiles shares the files out among a few threads, and
 * ExportPicture does the work for one file. Progress comes back as posted messages; OnRunEnded
 * turns the list of failures into the close code. The two window classes at the end differ only in
 * class name, extension and level.
 */
#include "output/windows/PictureExportWindow.h"

#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/QueueWork.h"
#include "core/ui/MsgDialog.h"
#include "output/OutputNames.h"
#include "output/windows/ExportPickers.h"

#include "platform/base/FileReplace.h"
#include "platform/base/WholePicture.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

constexpr const char* kSameFolderText = "存储位置不允许与当前文件相同！";
// Files converted at the same time.
constexpr unsigned kExportThreads = 3;

// Stores the lowest byte first whatever the byte order of the machine: the value 54 in 4 bytes
// becomes 36 00 00 00 in hex.
void PutLe(unsigned char* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// A 24-bit bottom-up BMP of a BGR picture, streamed into the file in a few
// large writes (an in-memory encode grows a 24 MB buffer piece by piece).
bool WriteBmp24(yp::base::FileReplace& file, const cv::Mat& bgr) {
    const std::size_t rowBytes = static_cast<std::size_t>(bgr.cols) * 3;
    // BMP rows start on 4-byte boundaries, so the row length is rounded up: 41 pixels give 123
    // bytes and a stride of 124.
    const std::size_t stride = (rowBytes + 3) & ~std::size_t{3};
    const std::uint64_t pixels = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(bgr.rows);
    // The file size field has 32 bits, so pixels plus the 54 header bytes must fit in it. The
    // caller builds its message from errno, which is why it is set here.
    if (bgr.type() != CV_8UC3 || pixels + 54 > 0xFFFFFFFFu) {
        errno = EFBIG;
        return false;
    }
    // Bytes not filled in below stay zero, which in this header means no compression and no
    // palette.
    unsigned char header[54] = {'B', 'M'};
    PutLe(header + 2, static_cast<std::uint32_t>(pixels + 54), 4);
    PutLe(header + 10, 54, 4);
    PutLe(header + 14, 40, 4);
    PutLe(header + 18, static_cast<std::uint32_t>(bgr.cols), 4);
    // A positive height declares the rows as stored bottom-up, so the loop below has to write the
    // last row first.
    PutLe(header + 22, static_cast<std::uint32_t>(bgr.rows), 4);
    PutLe(header + 26, 1, 2);
    PutLe(header + 28, 24, 2);
    PutLe(header + 34, static_cast<std::uint32_t>(pixels), 4);
    if (!file.Write(header, sizeof header)) return false;
    // About 1 MiB per write, but at least one row: a 4000 pixel wide picture has a stride of 12000
    // and goes out 87 rows at a time.
    const std::size_t rowsPerChunk = std::max<std::size_t>(1, (std::size_t{1} << 20) / stride);
    // The zeros matter beyond the first chunk: only rowBytes of each row are ever copied, so the
    // padding bytes stay zero when the buffer is used again.
    std::vector<unsigned char> chunk(rowsPerChunk * stride, 0);
    for (int y = bgr.rows - 1; y >= 0;) {
        std::size_t used = 0;
        // This inner loop moves y, so the outer one has no step of its own. The last chunk may be
        // partly filled, hence the write of used bytes.
        for (; y >= 0 && used + stride <= chunk.size(); --y, used += stride)
            std::memcpy(chunk.data() + used, bgr.ptr(y), rowBytes);
        if (!file.Write(chunk.data(), used)) return false;
    }
    return true;
}

}  // namespace

CPictureExportWindow::CPictureExportWindow(LPCTSTR skinFile, IBatchFileHost* host, LPCTSTR className,
                                           std::string extension, int level)
    : CBatchWindowBase(skinFile, host),
      m_strClassName(className),
      m_strExtension(std::move(extension)),
      m_nLevel(level) {}

void CPictureExportWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        SetControlsEnabled(true);
        return;
    }
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "ButtonOK") {
        Start();
    } else if (name == "closebtn") {
        Close(IDCANCEL);
    }
}

// The progress bar and the status text are visible exactly while the two buttons are disabled.
void CPictureExportWindow::SetControlsEnabled(bool enable) {
    EnableControl("closebtn", enable);
    EnableControl("ButtonOK", enable);
    for (LPCTSTR name : {"MProgress", "Status"})
        if (CControlUI* c = Control(name)) c->SetVisible(!enable);
}

void CPictureExportWindow::Start() {
    // One run at a time: m_targets must not be rebuilt while a run is going on.
    if (IsWorkerRunning()) return;
    std::vector<CheckedFile> files = CheckedJpegs();
    if (files.empty()) {
        ShowNothingChecked();
        return;
    }
    std::string folder;
    // Cancelling the folder choice closes the whole window, unlike the refusal below, which leaves
    // it open for another try.
    if (!PickExportFolder(m_hWnd, folder)) {
        Close(IDCANCEL);
        return;
    }
    m_strOutputFolder = folder;
    // Only the first picture's folder is refused: the others' outputs have
    // another extension than their sources.
    if (std::filesystem::path(files.front().path).parent_path().string() == folder) {
        ShowMessageDialog(m_hWnd, kSameFolderText, "", MSG_ICON_QUESTION, 1, 0);
        return;
    }
    // All names are fixed before the threads start, so they never compete for a free one.
    // targets[i] belongs to files[i] from here on.
    UniqueOutputNames names(folder);
    m_targets.clear();
    for (const CheckedFile& f : files) m_targets.push_back(names.Next(CPublicData::GetFileTitle(f.path), m_strExtension));
    // Disabling the controls makes Status visible, so a text left from an earlier click is removed
    // first.
    if (CControlUI* status = Control("Status")) status->SetText("");
    SetControlsEnabled(false);
    // Must come before StartWorker, whose lambda takes files over by move and leaves nothing to
    // count here.
    ShowProgress(0, static_cast<int>(files.size()));
    const HWND window = m_hWnd;
    StartWorker(
        [this, files = std::move(files), targets = m_targets, window] { return ConvertFiles(files, targets, window); },
        true);
}

// Returns the source paths that failed, in list order. Once m_bStop is set no further file is
// begun, and files never begun are not in the result.
std::vector<std::string> CPictureExportWindow::ConvertFiles(const std::vector<CheckedFile>& files,
                                                            const std::vector<std::string>& targets, HWND window) {
    const int total = static_cast<int>(files.size());
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::mutex lock;
    std::vector<std::size_t> failed;
    // A few files at a time; each is decoded, encoded in memory and written
    // whole through a temporary file.
    auto work = [&] {
        for (;;) {
            if (m_bStop) return;
            // The atomic increment gives each index to one thread only. With 4 files and 3
            // threads, whoever finishes first draws index 3; later draws are 4 or more and end
            // their thread.
            const int i = next++;
            if (i >= total) return;
            const std::string& path = files[static_cast<std::size_t>(i)].path;
            std::string why;
            if (!ExportPicture(path, targets[static_cast<std::size_t>(i)], m_nLevel, &why)) {
                g_LogWriter.Error("[%s--%d]Export [%s] failed: %s", m_strClassName.c_str(), __LINE__, path.c_str(),
                                  why.c_str());
                // failed is shared by the threads. Progress is posted after this block for
                // failures too, so the bar still reaches the total.
                std::lock_guard<std::mutex> guard(lock);
                failed.push_back(static_cast<std::size_t>(i));
            }
            ::PostMessage(window, WM_BATCH_PROGRESS, static_cast<WPARAM>(++done), static_cast<LPARAM>(total));
        }
    };
    ::PostMessage(window, WM_BATCH_PROGRESS, 0, static_cast<LPARAM>(total));
    // hardware_concurrency may return 0, which counts as 1. The calling thread works as well,
    // hence the minus one: 8 cores give 2 helpers, a single core gives none.
    const unsigned helpers = std::min<unsigned>(kExportThreads, std::max(1u, std::thread::hardware_concurrency())) - 1;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < helpers; ++t) threads.emplace_back(work);
    work();
    // The threads use this function's locals by reference, so all must end before it returns;
    // after that, failed can be read without the lock.
    for (std::thread& t : threads) t.join();
    // Failures were added in the order they happened; sorting the indexes restores the order of
    // the list.
    std::sort(failed.begin(), failed.end());
    std::vector<std::string> names;
    for (const std::size_t i : failed) names.push_back(files[i].path);
    return names;
}

bool ExportPicture(const std::string& source, const std::string& target, int level, std::string* why) {
    std::error_code ec;
    // The error_code overload reports a bad path as false instead of throwing, which matters on a
    // worker thread.
    if (!std::filesystem::is_regular_file(source, ec) || !IsJPGFile(source)) {
        if (why) *why = "missing or no JPEG file";
        return false;
    }
    cv::Mat picture;
    // IMREAD_COLOR turns grey pictures into three channels, the only layout WriteBmp24 accepts.
    if (!yp::base::ReadWholePicture(source, picture, why, cv::IMREAD_COLOR)) return false;
    // Written whole through a temporary file; the window's targets are new
    // names, which need none of the flushes a replaced file gets.
    yp::base::FileReplace file;
    file.SetFlushNewFiles(false);
    bool written = file.Open(target);
    if (written && std::filesystem::path(target).extension() == ".bmp") {
        written = WriteBmp24(file, picture);
    } else if (written) {
        std::vector<int> params;
        // With level 0 the list stays empty and the encoder keeps its defaults.
        if (level != 0) params = {cv::IMWRITE_PNG_COMPRESSION, level, cv::IMWRITE_PNG_STRATEGY, 0};
        std::vector<unsigned char> bytes;
        if (!cv::imencode(std::filesystem::path(target).extension().string(), picture, bytes, params) ||
            bytes.empty()) {
            if (why) *why = "cannot encode";
            return false;
        }
        written = file.Write(bytes.data(), bytes.size());
    }
    // Commit is reached only after everything was written; the earlier returns leave without it,
    // so no half-written target appears.
    if (!written || !file.Commit()) {
        if (why) *why = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void CPictureExportWindow::OnRunEnded() {
    m_notExported = std::move(m_failed);
    m_failed.clear();
    // Chosen from m_notExported, because m_failed has been emptied by now.
    m_nRunDoneCode = m_notExported.empty() ? IDOK : kExportIncomplete;
    TellNotExported(m_hWnd, m_notExported);
}

CPNGWindow::CPNGWindow(LPCTSTR skinFile, IBatchFileHost* host)
    : CPictureExportWindow(skinFile, host, "UI_PNG_Dialog", ".png", 9) {}

// The level has no effect here, since ExportPicture sends .bmp targets to WriteBmp24.
CBMPWindow::CBMPWindow(LPCTSTR skinFile, IBatchFileHost* host)
    : CPictureExportWindow(skinFile, host, "UI_BMP_Dialog", ".bmp", 0) {}
