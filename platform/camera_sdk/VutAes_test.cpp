/*
 * Checks the library's AES calls against the base library's cipher, and the bounded UTF-16 copy
 * and append. Enc and Dec wrap the C calls: they turn the returned buffer into a std::string and
 * free it, so the tests deal only with values and codes. Texts are passed both ways between the
 * two libraries to show that they share one format.
 */
#include "platform/base/DataCipher.h"
#include "platform/camera_sdk/LibVUT.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char* kKey = "0123456789abcdef0123456789ABCDEF";

// Gives an empty string on failure, so a caller that must tell failure from an empty result passes
// rc.
std::string Enc(const char* key, const std::string& plain, int* rc = nullptr) {
    int len = 0;
    char* out = nullptr;
    int r = VUT_EncAES(key, static_cast<int>(plain.size()), plain.data(), &len, &out);
    if (rc) *rc = r;
    std::string s = out ? std::string(out, static_cast<std::size_t>(len)) : std::string();
    // Also reached with a null pointer after a failure, which VUT_Free ignores.
    VUT_Free(out);
    return s;
}

// Leaves *plain untouched on an error.
int Dec(const char* key, const std::string& text, std::string* plain) {
    int len = 0;
    char* out = nullptr;
    int r = VUT_DecAES(key, static_cast<int>(text.size()), text.data(), &len, &out);
    if (r == 0) {
        EXPECT_EQ(out[len], '\0');
        *plain = std::string(out, static_cast<std::size_t>(len));
    }
    VUT_Free(out);
    return r;
}

TEST(VutAes, TheDataFileCipherInTheLibrarysBuffers) {
    // The cases are an empty text, 17 bytes (one past an AES block of 16) and 10 bytes with a zero
    // inside. The explicit 10 keeps that zero and ends the text after "ta".
    for (const std::string& plain : {std::string(), std::string(17, 'z'), std::string("user\xE5\xBC\xA0\0tail", 10)}) {
        int rc = -1;
        const std::string text = Enc(kKey, plain, &rc);
        ASSERT_EQ(rc, 0);
        std::string back;
        ASSERT_EQ(Dec(kKey, text, &back), 0);
        EXPECT_EQ(back, plain);
        // The same cipher as the base library's: each reads the other's texts.
        ASSERT_EQ(yp::base::DecipherText(kKey, text, back), yp::base::CipherResult::kOk);
        EXPECT_EQ(back, plain);
        std::string ours;
        ASSERT_EQ(yp::base::EncipherText(kKey, plain, ours), yp::base::CipherResult::kOk);
        ASSERT_EQ(Dec(kKey, ours, &back), 0);
        EXPECT_EQ(back, plain);
    }
}

TEST(VutAes, ErrorCodes) {
    std::string back;
    EXPECT_EQ(Dec(kKey, "not base64!", &back), VUT_ERR_FORMAT);
    // A wrong key passes the padding test about once in 256 texts (the
    // format carries no check of the key) but never reads the plain text.
    int refused = 0;
    for (int i = 0; i < 64; ++i) {
        back.clear();
        const int r = Dec("another key of the same purpose!", Enc(kKey, "secret"), &back);
        if (r == 0) {
            EXPECT_NE(back, "secret");
        } else {
            EXPECT_EQ(r, VUT_ERR_CIPHER);
            ++refused;
        }
    }
    // Expecting 64 refusals would be too strict: at one in 256, a round may pass the padding test
    // now and then.
    EXPECT_GT(refused, 0);
    int len = 0;
    char* out = nullptr;
    EXPECT_EQ(VUT_EncAES(nullptr, 1, "a", &len, &out), VUT_ERR_PARAM);
    EXPECT_EQ(VUT_EncAES("", 1, "a", &len, &out), VUT_ERR_KEY);
    EXPECT_EQ(VUT_EncAES(kKey, -1, "a", &len, &out), VUT_ERR_PARAM);
    EXPECT_EQ(VUT_EncAES(kKey, 1, nullptr, &len, &out), VUT_ERR_PARAM);
    // "QUJD" is valid Base64, so the null length pointer is what gets refused.
    EXPECT_EQ(VUT_DecAES(kKey, 4, "QUJD", nullptr, &out), VUT_ERR_PARAM);
    // None of the refused calls may have touched the output pointer.
    EXPECT_EQ(out, nullptr);
}

TEST(VutText, BoundedCopyAndAppendAlwaysTerminate) {
    // Room for five characters and the terminator, which "abc" and "de" fill exactly.
    char16_t buf[6];
    EXPECT_EQ(VUT_WCSCOPY(buf, 6, u"abc"), 0);
    EXPECT_EQ(VUT_WCSCAT(buf, 6, u"de"), 0);
    EXPECT_EQ(std::u16string(buf), u"abcde");
    EXPECT_NE(VUT_WCSCAT(buf, 6, u"f"), 0);
    EXPECT_EQ(std::u16string(buf), u"abcde");
    // With a capacity of 3 the copy keeps "lo" and the terminator, and reports the cut as an
    // error.
    EXPECT_NE(VUT_WCSCOPY(buf, 3, u"long"), 0);
    EXPECT_EQ(std::u16string(buf), u"lo");
}

}  // namespace
