#pragma once
// A PDF file written as it is built: numbered objects go straight into a
// temporary file beside the target (large stream data in one write, not
// copied), the cross-reference table and trailer at the end, then the file
// is renamed over the target. Nothing is left behind when it is not
// finished.
#include "platform/base/FileReplace.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class PdfFileWriter {
public:
    PdfFileWriter() = default;
    ~PdfFileWriter() { StopFlusher(); }
    PdfFileWriter(const PdfFileWriter&) = delete;
    PdfFileWriter& operator=(const PdfFileWriter&) = delete;

    // Opens the temporary file and writes the header (version "1.n" and a
    // binary comment). False with errno set when it cannot be created.
    bool Open(const std::string& target, const char* version);
    bool IsOpen() const { return m_file.IsOpen(); }

    // A new object number; the object itself may be written later.
    int Reserve();
    // "n 0 obj" + body + "endobj".
    bool Object(int number, std::string_view body);
    // A stream object: "<<dict /Length n>>stream" + data + "endstream".
    bool Stream(int number, std::string_view dict, const void* data, std::size_t size);
    bool Stream(int number, std::string_view dict, std::string_view data) {
        return Stream(number, dict, data.data(), data.size());
    }

    // Cross-reference table and trailer ("/Root", "/Info", "/ID" of two
    // 16-byte identifiers in hex), then the rename. False when any write
    // failed or an object reserved was never written.
    bool Finish(int root, int info, const std::string& idHex);
    void Abort() {
        StopFlusher();
        m_file.Abort();
    }
    int Error() const { return m_error; }
    const std::string& Target() const { return m_file.Target(); }

private:
    bool Put(std::string_view text);
    bool Flush();
    bool Fail();
    // A large file is flushed as it grows, on a thread of its own, so the
    // disk writes overlap with building the rest and the flush at the end
    // has little left to do.
    void FlushInBackground();
    void StopFlusher();

    yp::base::FileReplace m_file;
    std::vector<long long> m_offsets;  // by object number - 1; -1 not written
    std::string m_buffer;
    long long m_written = 0;      // bytes in the file, m_buffer not included
    long long m_flushedUpTo = 0;  // asked of the flusher so far
    std::thread m_flusher;
    std::mutex m_flushLock;
    std::condition_variable m_flushWake;
    bool m_flushWanted = false, m_flushQuit = false;
    int m_flushError = 0;  // errno of a failed background flush
    bool m_failed = false;
    int m_error = 0;
};

// Text of a real as PDF numbers are written: up to five decimals, without
// trailing zeros ("0.24", "595.20001", "2000").
std::string PdfReal(double value);
// A text string: literal with escapes when ASCII, else UTF-16BE in hex with
// its byte-order mark.
std::string PdfTextString(const std::string& utf8);
