#include "platform/base/DataCipher.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using yp::base::CipherResult;
using yp::base::DecipherText;
using yp::base::EncipherText;

const char* kKey = "0123456789abcdef0123456789ABCDEF";

std::string Enc(std::string_view key, const std::string& plain) {
    std::string text;
    EXPECT_EQ(EncipherText(key, plain, text), CipherResult::kOk);
    return text;
}

TEST(DataCipher, RoundTripsTextsOfEveryBlockBoundary) {
    for (const std::string& plain : {std::string(), std::string("a"), std::string(15, 'x'), std::string(16, 'y'),
                                     std::string(17, 'z'), std::string("user\xE5\xBC\xA0\0tail", 10)}) {
        const std::string text = Enc(kKey, plain);
        EXPECT_EQ(text.find('\0'), std::string::npos);
        std::string back = "old";
        ASSERT_EQ(DecipherText(kKey, text, back), CipherResult::kOk);
        EXPECT_EQ(back, plain);
        // As read back from a file: a line end and the reader's zero byte after the text.
        ASSERT_EQ(DecipherText(kKey, text + "\r\n" + std::string(1, '\0'), back), CipherResult::kOk);
        EXPECT_EQ(back, plain);
    }
}

TEST(DataCipher, SamePlainGivesDifferentTextsButOnlyTheKeyReadsThem) {
    const std::string a = Enc(kKey, "secret");
    EXPECT_NE(a, Enc(kKey, "secret"));
    // The format carries no check of the key: a wrong key passes the padding
    // test about once in 256 texts, but never reads the plain text back; a
    // refused text leaves the output as it was.
    for (int i = 0; i < 64; ++i) {
        std::string back = "kept";
        if (DecipherText("another key of the same purpose!", Enc(kKey, "secret"), back) == CipherResult::kOk)
            EXPECT_NE(back, "secret");
        else
            EXPECT_EQ(back, "kept");
    }
    std::string back;
    EXPECT_EQ(DecipherText("short key", Enc("short key", "x"), back), CipherResult::kOk);
    EXPECT_EQ(back, "x");
}

TEST(DataCipher, RefusesGarbageAndAnEmptyKey) {
    std::string out = "kept";
    const std::pair<const char*, CipherResult> cases[] = {
        {"", CipherResult::kNotOurs},
        {"not base64!", CipherResult::kNotOurs},
        {"QUJD", CipherResult::kNotOurs},  // too short for IV and one block
        {"QUJDRA=A", CipherResult::kNotOurs},
        {"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZn", CipherResult::kNotOurs},  // not whole blocks
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(DecipherText(kKey, text, out), want) << text;
    EXPECT_EQ(EncipherText("", "a", out), CipherResult::kEmptyKey);
    EXPECT_EQ(DecipherText("", Enc(kKey, "a"), out), CipherResult::kEmptyKey);
    EXPECT_EQ(out, "kept");
}

}  // namespace
