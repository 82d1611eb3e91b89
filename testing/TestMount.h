#pragma once
// File systems of a test's making over one of its folders, as root meets a
// full or a read-only disk (permissions do not stop root): a tmpfs of a few
// pages filled to its last byte, or the folder bound read-only onto itself.
// A container may refuse mounts: Mounted() is false then, and the test falls
// back to FileSizeLimit or says why it skips. The mount is lazily undone
// when the object goes.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace yp::testing {

class TestMount {
public:
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;
    ~TestMount() { Undo(); }

    // A tmpfs of `bytes` (whole pages) over dir, which is made when missing.
    static TestMount Tmpfs(const std::filesystem::path& dir, std::size_t bytes) {
        TestMount m(dir);
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        m.m_mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        m.m_error = m.m_mounted ? 0 : errno;
        return m;
    }
    // dir as it stands, from now on read-only (its files stay readable).
    static TestMount ReadOnly(const std::filesystem::path& dir) {
        TestMount m(dir);
        m.m_mounted = ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (m.m_mounted && ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            m.m_error = errno;
            m.Undo();
        }
        if (!m.m_mounted && !m.m_error) m.m_error = errno;
        return m;
    }

    bool Mounted() const { return m_mounted; }
    // Why the mount was refused ("" when it was made).
    std::string Why() const { return m_mounted ? "" : "mount refused: " + std::string(std::strerror(m_error)); }

    // Fills the file system to its last byte with one hidden file, as a disk
    // that another program filled; false when it could not.
    bool Fill() const {
        const int fd = ::open((m_dir / ".filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const std::vector<char> block(4096, 'x');
        for (std::size_t size : {block.size(), std::size_t{1}})
            while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {}
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

    TestMount(TestMount&& other) noexcept
        : m_dir(std::move(other.m_dir)), m_mounted(other.m_mounted), m_error(other.m_error) {
        other.m_mounted = false;
    }

private:
    explicit TestMount(std::filesystem::path dir) : m_dir(std::move(dir)) {}
    void Undo() {
        if (m_mounted) ::umount2(m_dir.c_str(), MNT_DETACH);
        m_mounted = false;
    }

    std::filesystem::path m_dir;
    bool m_mounted = false;
    int m_error = 0;
};

}  // namespace yp::testing
