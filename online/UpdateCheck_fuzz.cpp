// The version service's reply and the version order: any reply gives either
// nothing or members of the right shape, and the order of two versions is
// the same both ways round.
#include "online/UpdateCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

bool IsLowerHex64(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const VersionReply reply = ParseVersionReply(text);
    if (!reply.parsed) Require(reply.version.empty() && reply.packageUrl.empty() && reply.sha256.empty());
    Require(reply.sha256.empty() || IsLowerHex64(reply.sha256));
    Require(!(reply.sha256Malformed && !reply.sha256.empty()));

    // The text split at its first newline into two versions.
    const std::size_t cut = text.find('\n');
    const std::string a = reply.version.empty() ? text.substr(0, cut) : reply.version;
    const std::string b = cut == std::string::npos ? std::string("2.2.260112") : text.substr(cut + 1);
    const auto ab = CompareVersions(a, b);
    const auto ba = CompareVersions(b, a);
    Require(ab.has_value() == ba.has_value());
    if (ab) Require(*ab == -*ba);
    Require(IsNewerVersion(a, b) == (ab && *ab > 0));
    Require(!IsNewerVersion(a, a));
    if (CompareVersions(a, a)) Require(*CompareVersions(a, a) == 0);
    return 0;
}
