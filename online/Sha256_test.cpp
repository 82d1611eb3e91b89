#include "online/Sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Both digests agree with the known ones, fed in pieces of any size,
// across the thread's block boundaries included.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string big(3 * (1 << 20) + 12345, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 11);
    CSha256 whole;
    whole.Update(big.data(), big.size());
    const std::string bigDigest = whole.HexDigest();
    const struct {
        std::string data;
        std::string digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {big, bigDigest},
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {std::size_t(1), std::size_t(7919), std::size_t(1 << 20), c.data.size() + 1}) {
            if (piece == 1 && c.data.size() > 1000) continue;  // bytes one by one: the small ones
            SCOPED_TRACE(piece);
            CSha256 plain;
            CSha256Thread threaded;
            for (std::size_t off = 0; off < c.data.size(); off += piece) {
                const std::size_t n = std::min(piece, c.data.size() - off);
                plain.Update(c.data.data() + off, n);
                threaded.Feed(c.data.data() + off, n);
            }
            EXPECT_EQ(plain.HexDigest(), c.digest);
            EXPECT_EQ(threaded.Finish(), c.digest);
        }
    }
    EXPECT_EQ(bigDigest.size(), 64u);
    // Dropped unfinished: the thread ends without a digest asked for.
    {
        CSha256Thread dropped;
        dropped.Feed(big.data(), big.size());
    }
}

TEST(Sha256, HexDigestsOfEitherCase) {
    EXPECT_TRUE(IsSha256Hex(std::string(64, 'a')));
    EXPECT_TRUE(IsSha256Hex(std::string(64, 'F')));
    EXPECT_FALSE(IsSha256Hex(std::string(63, 'a')));
    EXPECT_FALSE(IsSha256Hex(std::string(64, 'g')));
    EXPECT_FALSE(IsSha256Hex(""));
}

}  // namespace
