#pragma once
// SHA-256 of data fed in pieces (OpenSSL), as lower-case hex.
#include <cstddef>
#include <memory>
#include <string>

class CSha256 {
public:
    CSha256();
    ~CSha256();
    CSha256(const CSha256&) = delete;
    CSha256& operator=(const CSha256&) = delete;

    // False once any step failed (the digest is then "").
    bool Update(const void* data, std::size_t size);
    // The digest of everything fed; the object is spent afterwards.
    std::string HexDigest();

private:
    struct Ctx;
    std::unique_ptr<Ctx> m_ctx;
    bool m_ok = false;
};

// 64 hex digits of either case.
bool IsSha256Hex(const std::string& text);

// The same digest taken on a thread of its own, so that the feeder (a
// download) goes on meanwhile: Feed copies into blocks that the thread
// digests in order; a feeder far ahead waits for it.
class CSha256Thread {
public:
    CSha256Thread();
    // Ends the thread; what it has not digested is dropped.
    ~CSha256Thread();
    CSha256Thread(const CSha256Thread&) = delete;
    CSha256Thread& operator=(const CSha256Thread&) = delete;

    void Feed(const void* data, std::size_t size);
    // The digest of all fed, once the thread has it ("" on failure).
    std::string Finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
