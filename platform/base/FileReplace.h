#pragma once
// Replacing a file whole or not at all. The new contents go into a temporary
// file in the target's folder (".NAME.XXXXXXXXXXXX.tmp", created
// exclusively), which is flushed to disk and renamed over the target; the
// folder is flushed after the rename. A replaced file's blocks are freed on
// a thread of its own after the rename. On any failure the temporary file is
// removed and the target stays as it was. A replaced file keeps its mode; a
// new one gets newFileMode less the umask.
//
// A writer holds a lock on its temporary file. Open removes the temporary
// files of this pattern in the target's folder that no live writer holds
// and that have not changed for ten minutes (left by a killed process).
//
// SetFlushNewFiles(false) leaves out the flushes when the target does not
// exist yet: nothing is replaced then, and the rename still shows the file
// whole or not at all (a power loss may leave the new name empty). A
// replaced file is always flushed before the rename.
//
// Failures return false with errno set.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace yp::base {

class FileReplace {
public:
    FileReplace() = default;
    explicit FileReplace(const std::string& target, unsigned newFileMode = 0666) { Open(target, newFileMode); }
    ~FileReplace() { Abort(); }
    FileReplace(const FileReplace&) = delete;
    FileReplace& operator=(const FileReplace&) = delete;

    // Creates the temporary file (an open one is aborted first).
    bool Open(const std::string& target, unsigned newFileMode = 0666);
    bool IsOpen() const { return m_fd >= 0; }
    // The temporary file: write through Fd(), or let a library write the
    // file at TempPath() (it may also replace that file with its own).
    int Fd() const { return m_fd; }
    const std::string& TempPath() const { return m_temp; }
    const std::string& Target() const { return m_target; }
    // Appends all of data at the descriptor's position.
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view data) { return Write(data.data(), data.size()); }

    // Flushes, renames over the target, flushes the folder.
    bool Commit();
    // The same, but fails with EEXIST when the target exists (never
    // replacing a file made meanwhile).
    bool CommitNew();
    // Whether a file that replaces nothing is flushed (by default it is).
    void SetFlushNewFiles(bool flush) { m_flushNew = flush; }
    // For writers that stream a large file: every `bytes` written, the
    // disk write of what came before starts (no wait), so that the flush at
    // Commit has little left to do. 0 (the default) leaves it to Commit.
    void SetEarlyWriteback(std::size_t bytes) { m_writebackEvery = bytes; }
    // The mode the file gets at Commit (the replaced file's, by default).
    void SetMode(unsigned mode) { m_mode = mode & 07777; }
    // Removes the temporary file; nothing happens to the target.
    void Abort();
    // errno of the last failure (0: none).
    int Error() const { return m_error; }

private:
    bool Finish(bool replace);
    bool Fail(int error);

    int m_fd = -1;
    unsigned m_mode = 0;
    bool m_flushNew = true;
    std::size_t m_writebackEvery = 0;
    std::size_t m_written = 0;      // bytes through Write
    std::size_t m_writtenBack = 0;  // of those, where the last early writeback ended
    std::string m_target;
    std::string m_temp;
    int m_error = 0;
};

// Writes all of data to a descriptor (short writes and EINTR retried).
bool WriteFully(int fd, const void* data, std::size_t size);

bool WriteFileAtomically(const std::string& path, std::string_view data, unsigned newFileMode = 0666);
// For libraries that write a named file: write(tempPath) fills the temporary
// file; true from it commits, false (or an exception) removes it and leaves
// errno as the writer left it (EIO when it set none).
bool ReplaceFileFrom(const std::string& path, const std::function<bool(const std::string& tempPath)>& write,
                     unsigned newFileMode = 0666);
// Copies a regular file's contents and mode over to (replace) or to a new
// name (replace false: EEXIST when to exists). flushNew: as
// FileReplace::SetFlushNewFiles.
bool CopyFileAtomically(const std::string& from, const std::string& to, bool replace = true, bool flushNew = true);

// Whether a failed write was refused for want of room: the disk or the
// user's quota is full, or the process's file size limit was reached.
bool IsNoRoomError(int error);

}  // namespace yp::base
