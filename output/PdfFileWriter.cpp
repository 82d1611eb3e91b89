/*
 * Writes numbered PDF objects in sequence and remembers the byte offset of each for the
 * cross-reference table. The order of calls is Open, Reserve for each number, Object or Stream
 * once per number, then Finish. Text passes through Put into a buffer that Flush empties into the
 * file, while large stream data goes past the buffer. The first failure sticks: later writes
 * return false and Finish does not commit. A helper thread syncs the growing file and shares just
 * the flush flags and its error with the writer.
 */
#include "output/PdfFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace {

constexpr std::size_t kBufferLimit = 1 << 16;
constexpr long long kFlushStep = 32 << 20;

}  // namespace

// 2000 is printed as "2000.00000", loses its zeros and then the bare point. A tiny negative such
// as -0.000001 rounds to "-0.00000" and ends as "0".
std::string PdfReal(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.5f", value);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

std::string PdfTextString(const std::string& utf8) {
    bool ascii = true;
    // Control characters also fail this test, so a text with a line break is written in hex.
    for (unsigned char c : utf8) ascii = ascii && c >= 0x20 && c < 0x7F;
    if (ascii) {
        std::string s = "(";
        for (char c : utf8) {
            if (c == '(' || c == ')' || c == '\\') s += '\\';
            s += c;
        }
        return s + ")";
    }
    // UTF-8 to UTF-16BE; a broken sequence becomes U+FFFD.
    std::string hex = "<FEFF";
    auto put16 = [&hex](unsigned v) {
        char b[8];
        std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
        hex += b;
    };
    // A byte that starts no sequence, or a sequence cut off by the end of the text, keeps U+FFFD
    // and advances one byte. For example E4 B8 AD gives 4E2D.
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        unsigned cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < utf8.size()) {
            cp = ((c & 0x1Fu) << 6) | (utf8[i + 1] & 0x3F);
            len = 2;
        } else if ((c >> 4) == 14 && i + 2 < utf8.size()) {
            cp = ((c & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3F);
            len = 3;
        } else if ((c >> 3) == 30 && i + 3 < utf8.size()) {
            cp = ((c & 0x07u) << 18) | ((utf8[i + 1] & 0x3Fu) << 12) | ((utf8[i + 2] & 0x3Fu) << 6) |
                 (utf8[i + 3] & 0x3F);
            len = 4;
        }
        i += len;
        // Code points beyond 16 bits become a surrogate pair: U+1F600 leaves F600 after the
        // subtraction and is written as D83D DE00.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            put16(0xD800 + (cp >> 10));
            put16(0xDC00 + (cp & 0x3FF));
        } else {
            put16(cp);
        }
    }
    return hex + ">";
}

bool PdfFileWriter::Open(const std::string& target, const char* version) {
    // The old thread must end before the fields it shares are reset and the file is opened anew.
    StopFlusher();
    m_offsets.clear();
    m_buffer.clear();
    m_written = 0;
    m_flushedUpTo = 0;
    m_flushError = 0;
    m_failed = false;
    m_error = 0;
    if (!m_file.Open(target)) {
        m_error = m_file.Error();
        m_failed = true;
        return false;
    }
    // The comment's bytes above 127 mark the file as binary.
    return Put(std::string("%PDF-") + version + "\n%\xE2\xE3\xCF\xD3\n");
}

int PdfFileWriter::Reserve() {
    m_offsets.push_back(-1);
    // The size after the push is the number, so numbers start at 1; the table keeps entry 0 for
    // itself.
    return static_cast<int>(m_offsets.size());
}

bool PdfFileWriter::Fail() {
    // Keeps the first cause. Later calls leave m_error as it is.
    if (!m_failed) m_error = m_file.Error() ? m_file.Error() : (errno ? errno : EIO);
    m_failed = true;
    return false;
}

bool PdfFileWriter::Flush() {
    // With nothing to write, the result still reports an earlier failure.
    if (m_buffer.empty()) return !m_failed;
    if (m_failed || !m_file.Write(m_buffer)) return Fail();
    m_written += static_cast<long long>(m_buffer.size());
    m_buffer.clear();
    return true;
}

bool PdfFileWriter::Put(std::string_view text) {
    if (m_failed) return false;
    m_buffer.append(text);
    // The buffer may pass 64 KiB by the last piece added, since the size is tested after the
    // append.
    return m_buffer.size() < kBufferLimit || Flush();
}

bool PdfFileWriter::Object(int number, std::string_view body) {
    // The number must come from Reserve and not have been written yet.
    if (number < 1 || number > static_cast<int>(m_offsets.size()) || m_offsets[number - 1] >= 0) return Fail();
    // Taken before any text is added: 65536 bytes in the file and 100 in the buffer give offset
    // 65636.
    m_offsets[number - 1] = m_written + static_cast<long long>(m_buffer.size());
    return Put(std::to_string(number) + " 0 obj\n") && Put(body) && Put("\nendobj\n");
}

bool PdfFileWriter::Stream(int number, std::string_view dict, const void* data, std::size_t size) {
    if (number < 1 || number > static_cast<int>(m_offsets.size()) || m_offsets[number - 1] >= 0) return Fail();
    m_offsets[number - 1] = m_written + static_cast<long long>(m_buffer.size());
    if (!Put(std::to_string(number) + " 0 obj\n<<") || !Put(dict) ||
        !Put("/Length " + std::to_string(size) + ">>\nstream\n"))
        return false;
    if (size >= kBufferLimit) {
        // Large data goes to the file as it is.
        if (!Flush() || !m_file.Write(data, size)) return Fail();
        m_written += static_cast<long long>(size);
        FlushInBackground();
    } else if (!Put(std::string_view(static_cast<const char*>(data), size))) {
        return false;
    }
    return Put("\nendstream\nendobj\n");
}

void PdfFileWriter::FlushInBackground() {
    if (m_written - m_flushedUpTo < kFlushStep) return;
    m_flushedUpTo = m_written;
    {
        // Set before the thread is created, so a new thread finds the request at its first wait.
        std::lock_guard g(m_flushLock);
        m_flushWanted = true;
    }
    if (m_flusher.joinable()) {
        m_flushWake.notify_one();
        return;
    }
    const int fd = m_file.Fd();
    try {
        m_flusher = std::thread([this, fd] {
            std::unique_lock g(m_flushLock);
            for (;;) {
                m_flushWake.wait(g, [this] { return m_flushQuit || m_flushWanted; });
                // Quitting comes first: a request still waiting is dropped.
                if (m_flushQuit) return;
                m_flushWanted = false;
                // The lock is released during the slow sync so that the writer can go on. Requests
                // made meanwhile merge into one flag.
                g.unlock();
                const int rc = ::fdatasync(fd);
                // Saved at once, because taking the lock again could change errno.
                const int error = errno;
                g.lock();
                // A failed flush may not fail again at the end: it is kept.
                if (rc != 0 && !m_flushError) m_flushError = error;
            }
        });
    } catch (const std::system_error&) {
        // No thread: the flush at the end does it all.
    }
}

void PdfFileWriter::StopFlusher() {
    if (!m_flusher.joinable()) return;
    {
        std::lock_guard g(m_flushLock);
        m_flushQuit = true;
    }
    m_flushWake.notify_one();
    m_flusher.join();
    // The thread has been joined, so no lock is needed. Cleared flags let a later Open start a new
    // flusher.
    m_flushQuit = false;
    m_flushWanted = false;
}

bool PdfFileWriter::Finish(int root, int info, const std::string& idHex) {
    if (m_failed || !m_file.IsOpen()) return Fail();
    // A reserved number without an object would have no offset to put in the table.
    for (long long o : m_offsets)
        if (o < 0) {
            errno = EINVAL;
            return Fail();
        }
    // The table starts here, so its position is taken before it is added to the buffer.
    const long long xref = m_written + static_cast<long long>(m_buffer.size());
    std::string table = "xref\n0 " + std::to_string(m_offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[24];
    for (long long o : m_offsets) {
        // Each entry must be exactly 20 bytes, as readers find entries by multiplying. Offset 15
        // gives "0000000015 00000 n " and the newline.
        std::snprintf(line, sizeof line, "%010lld 00000 n \n", o);
        table += line;
    }
    table += "trailer\n<</Size " + std::to_string(m_offsets.size() + 1) + "/Root " + std::to_string(root) + " 0 R";
    if (info > 0) table += "/Info " + std::to_string(info) + " 0 R";
    table += "/ID[<" + idHex + "><" + idHex + ">]>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    if (!Put(table) || !Flush()) return false;
    // After the join m_flushError can be read without the lock, and the thread no longer uses the
    // descriptor when the file is committed.
    StopFlusher();
    if (m_flushError) {
        m_error = m_flushError;
        m_failed = true;
        return false;
    }
    if (!m_file.Commit()) return Fail();
    return true;
}
