/*
 * Pins the record layout and the path rules. Expected records are written byte by byte at literal
 * offsets into zeroed buffers and compared whole with what the protocol functions produce, so a
 * change in packing, field order or preset values fails here. The other checks cover the instance
 * names and the limits of a path field.
 */
#include "image_server/ImageProcessProtocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Low byte first: 300 is 0x12C and becomes 2C 01 00 00.
void PutInt(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

// Stops before the terminator, which the zero-filled buffer already supplies.
void PutWide(std::vector<std::uint8_t>& b, std::size_t at, const char16_t* s) {
    for (; *s; ++s, at += 2) {
        b[at] = static_cast<std::uint8_t>(*s & 0xFF);
        b[at + 1] = static_cast<std::uint8_t>(*s >> 8);
    }
}

TEST(ImageProcessProtocol, RequestMatchesTheRecordWrittenByHand) {
    std::vector<std::uint8_t> want(3236, 0);
    std::memcpy(want.data(), "[OP]", 4);
    PutInt(want, 8, OP_CutImageByRect);
    PutWide(want, 12, u"/s/页.jpg");
    PutWide(want, 532, u"/w.jpg");
    PutWide(want, 1052, u"/o.jpg");
    PutInt(want, 3132, 1);
    PutInt(want, 3136, 2);
    PutInt(want, 3140, 300);
    PutInt(want, 3144, 400);
    const std::int32_t preset[8] = {10, 300, 0, 1, 0, 1, 2, 70};
    // The first eight integers of the parameter block as the init function presets them; the block
    // starts at byte 3148.
    for (int i = 0; i < 8; ++i) PutInt(want, 3148 + 4 * static_cast<std::size_t>(i), preset[i]);
    // Byte 76 of the block is byte 3224 of the record.
    PutInt(want, 3148 + 76, 2);

    ImageProcessRequest r;
    InitImageProcessRequest(r);
    r.nOp = OP_CutImageByRect;
    ASSERT_TRUE(SetPathField(r.szSrcFile, kPathChars, "/s/\xE9\xA1\xB5.jpg"));
    ASSERT_TRUE(SetPathField(r.szDstFile, kPathChars, "/w.jpg"));
    ASSERT_TRUE(SetPathField(r.szOutName, kOutNameChars, "/o.jpg"));
    r.rcCut = {1, 2, 300, 400};
    r.param.nParam76 = 2;
    // Comparing the full record also proves that header padding and path tails are zero.
    EXPECT_EQ(std::memcmp(&r, want.data(), want.size()), 0);
    EXPECT_EQ(GetPathField(r.szSrcFile, kPathChars), "/s/\xE9\xA1\xB5.jpg");
}

TEST(ImageProcessProtocol, ReplyAndNames) {
    std::vector<std::uint8_t> want(276, 0);
    std::memcpy(want.data(), "[RE]", 4);
    PutInt(want, 8, PIPE_RET_BAD_OP);
    // 23 characters without the terminator; the zero fill provides it.
    std::memcpy(want.data() + 16, "Error Op Request Header", 23);
    ImageProcessReply reply;
    FillReply(reply, PIPE_RET_BAD_OP, 0);
    EXPECT_EQ(std::memcmp(&reply, want.data(), want.size()), 0);

    EXPECT_EQ(ImageProcessPipeName(0), ImageProcessPipeName(1));
    EXPECT_EQ(ImageProcessPipeName(1), "\\\\.\\pipe\\YELK_PLIMB_PIPE_IMG_PROCESS_01");
    EXPECT_EQ(ImageProcessMutexName(2), "MUTEX_YELK_PLIMB_IMG_PROCESS_02");
    EXPECT_EQ(ImageProcessProgramName(2), "Imprell_PLIMB02");
    for (int bad : {-1, 3, 7}) {
        EXPECT_EQ(ImageProcessPipeName(bad), "");
        EXPECT_EQ(ImageProcessMutexName(bad), "");
        EXPECT_EQ(ImageProcessProgramName(bad), "");
    }
}

TEST(ImageProcessProtocol, PathsThatDoNotFitAreRefusedAndUnterminatedFieldsReadEmpty) {
    char16_t field[kPathChars];
    EXPECT_TRUE(SetPathField(field, kPathChars, std::string(259, 'a')));
    EXPECT_EQ(GetPathField(field, kPathChars).size(), 259u);
    // The field still holds the 259 characters from above, so the next check also shows that a
    // refusal clears an old path.
    EXPECT_FALSE(SetPathField(field, kPathChars, std::string(260, 'a')));
    EXPECT_EQ(field[0], 0);  // nothing half-written
    // 130 CJK characters fit (one UTF-16 unit each) though they are 390 UTF-8 bytes.
    std::string cjk;
    for (int i = 0; i < 130; ++i) cjk += "\xE9\xA1\xB5";
    EXPECT_TRUE(SetPathField(field, kPathChars, cjk));
    // Fills the whole array so that no terminator is left to find.
    for (char16_t& c : field) c = u'x';
    EXPECT_EQ(GetPathField(field, kPathChars), "");
}

}  // namespace
