/*
 * Checks the dispatcher without a pipe or the real image library. Request builds a valid record, a
 * test alters it, and Send passes it to DispatchImageProcessRequest with a table of fake
 * algorithms. The fakes note their arguments in t_seen and return fixed values, so a test can
 * compare both what reached the call and what came back in the reply. Because t_seen lives on
 * between calls, a test that wants to prove that no call was made has to clear it first.
 */
#include "image_server/ImageProcessDispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Fake algorithms that record what the server passed them.
struct Seen {
    std::string src, work, out, out2;
    // Starts at -1 so that an unset quality cannot be mistaken for the 0 a request may carry.
    int quality = -1;
    PG_Rect rect{};
};
// The table takes plain function pointers, which cannot carry a test's own data, so the fakes
// record into this variable.
thread_local Seen t_seen;

int FakeCut(const char* src, const char* work, const char* out, const ImageProcessParam* p, PageCutResult* r) {
    // Assigns the whole record, which also resets rect to zeros; the other fakes change single
    // fields and leave the rest from earlier calls.
    t_seen = {src, work, out, "", p->nJpegQuality};
    r->nValue = 0;
    r->corners[2] = {100.f, 200.f};
    return 0;
}
int FakeRect(const char* src, const char*, const char*, PG_Rect rect, const ImageProcessParam*) {
    t_seen.src = src;
    t_seen.rect = rect;
    // Not zero, so that the test sees a failing call's value passed on unchanged.
    return 31;
}
int FakeUnfold(const char* src, const char*, const char*, const ImageProcessParam*) {
    t_seen.src = src;
    return 49;
}
int FakeHalves(const char* src, const char*, const char*, const char* o1, const char* o2, const ImageProcessParam*) {
    t_seen.src = src;
    t_seen.out = o1;
    t_seen.out2 = o2;
    return 0;
}
// The release entry stays null, as no test here stops a server.
const ImageAlgorithms kFakes{FakeCut, FakeRect, FakeUnfold, FakeHalves};

struct Answer {
    DispatchResult result;
    // Large enough for both reply sizes. After a short reply the result part keeps its zeros, and
    // size tells how many bytes really came.
    ImageProcessReplyCut reply{};
    std::size_t size = 0;
};

// Runs without a log, so the dispatcher's null checks on it are exercised as well.
Answer Send(const void* message, std::size_t length) {
    std::vector<std::uint8_t> bytes;
    Answer a;
    a.result = DispatchImageProcessRequest(static_cast<const std::uint8_t*>(message), length, kFakes, nullptr, bytes);
    a.size = bytes.size();
    std::memcpy(&a.reply, bytes.data(), std::min(bytes.size(), sizeof a.reply));
    return a;
}

ImageProcessRequest Request(std::int32_t op) {
    ImageProcessRequest r;
    InitImageProcessRequest(r);
    r.nOp = op;
    SetPathField(r.szSrcFile, kPathChars, "/in/page.jpg");
    SetPathField(r.szDstFile, kPathChars, "/out/work.jpg");
    SetPathField(r.szOutName, kOutNameChars, "/out/page.jpg");
    return r;
}

TEST(ImageProcessDispatch, OperationsReachTheirCallsAndAnswerTheirValues) {
    ImageProcessRequest r = Request(OP_CutSinglePage);
    // Asks for the default quality; the fake must then see 80.
    r.param.nJpegQuality = 0;
    Answer a = Send(&r, sizeof r);
    EXPECT_EQ(a.size, 312u);
    EXPECT_EQ(a.reply.base.nCode, PIPE_RET_OK);
    EXPECT_EQ(t_seen.quality, 80);  // 0 becomes 80
    EXPECT_EQ(t_seen.out, "/out/page.jpg");
    EXPECT_EQ(a.reply.result.corners[2].x, 100.f);

    r = Request(OP_CutImageByRect);
    // Four different numbers, so that a mix-up of the sides would show: bottom is the last of
    // them, 8.
    r.rcCut = {5, 6, 7, 8};
    a = Send(&r, sizeof r);
    EXPECT_EQ(a.size, 276u);
    EXPECT_EQ(a.reply.base.nCode, PIPE_RET_OK);  // a failed call still answers OK
    EXPECT_EQ(a.reply.base.nValue, 31);
    EXPECT_EQ(t_seen.rect.bottom, 8);

    r = Request(OP_UnfoldByEdge);
    EXPECT_EQ(Send(&r, sizeof r).reply.base.nValue, 49);

    ImageProcessRequest2Half h{};
    // The base also carries a work and an output path. Expecting L.jpg and R.jpg below proves that
    // the names come from the longer record's own fields.
    h.base = Request(OP_UnfoldPage2HalfByEdge);
    SetPathField(h.szOutName1, kOutNameChars, "/out/L.jpg");
    SetPathField(h.szOutName2, kOutNameChars, "/out/R.jpg");
    a = Send(&h, sizeof h);
    EXPECT_EQ(a.reply.base.nValue, 0);
    EXPECT_EQ(t_seen.out, "/out/L.jpg");
    EXPECT_EQ(t_seen.out2, "/out/R.jpg");

    // Clears what the earlier calls recorded; otherwise the empty source expected below would
    // prove nothing.
    t_seen = {};
    r = Request(OP_LOAD_MODEL4PO);
    a = Send(&r, sizeof r);
    EXPECT_EQ(a.reply.base.nCode, PIPE_RET_OK);
    EXPECT_EQ(t_seen.src, "");  // no algorithm call
}

TEST(ImageProcessDispatch, BadRequestsGetTheirCodes) {
    struct Case {
        const char* what;
        std::size_t length;
        const char* tag;
        std::int32_t op;
        std::int32_t code;
    } cases[] = {
        {"unknown operation", 3236, "[OP]", 7, PIPE_RET_BAD_OP},
        {"bad tag", 3236, "[XX]", 1, PIPE_RET_BAD_HEADER},
        {"tag without terminator", 3236, "[OP]X", 1, PIPE_RET_BAD_HEADER},
        {"short message", 100, "[OP]", 1, PIPE_RET_BAD_HEADER},
        {"two halves in a short record", 3236, "[OP]", 4, PIPE_RET_BAD_HEADER},
        {"oversized", 9000, "[OP]", 1, PIPE_RET_BAD_HEADER},
    };
    // Each case starts from a valid request, cut to the wanted length, and then gets its own tag.
    // For 100 bytes only the front of the record is copied; for 9000 the remainder stays zero.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> msg(c.length, 0);
        ImageProcessRequest r = Request(c.op);
        std::memcpy(msg.data(), &r, std::min(sizeof r, msg.size()));
        // Wipes the valid tag first, so that no byte of it remains behind a new one. The five
        // characters of "[OP]X" then put the X where the terminator belongs.
        std::memset(msg.data(), 0, 8);
        std::memcpy(msg.data(), c.tag, std::strlen(c.tag));
        Answer a = Send(msg.data(), msg.size());
        EXPECT_EQ(a.result, DispatchResult::Reply) << c.what;
        EXPECT_EQ(a.reply.base.nCode, c.code) << c.what;
        EXPECT_EQ(a.reply.base.nValue, 0) << c.what;
        EXPECT_EQ(std::string(a.reply.base.szText), ReplyCodeText(c.code)) << c.what;
        // Compares eight bytes, so the padding after the tag must be zero too.
        EXPECT_EQ(std::memcmp(a.reply.base.szHeader, "[RE]\0\0\0\0", 8), 0) << c.what;
    }
    EXPECT_EQ(Send(nullptr, 0).reply.base.nCode, PIPE_RET_BAD_HEADER);
}

TEST(ImageProcessDispatch, UnterminatedPathsReachNoFile) {
    ImageProcessRequest r = Request(OP_UnfoldByEdge);
    // Fills the field to its last character and leaves no terminator. It must then be read as an
    // empty path, not run on past its end.
    for (char16_t& c : r.szSrcFile) c = u'a';
    Send(&r, sizeof r);
    EXPECT_EQ(t_seen.src, "");
}

TEST(ImageProcessDispatch, ExitRequestIsRecognised) {
    // The operation number 1 is valid by itself, so the Exit result shows that the tag is what
    // counts.
    ImageProcessRequest r = Request(1);
    std::memset(r.szHeader, 0, 8);
    std::memcpy(r.szHeader, "[EX]", 4);
    Answer a = Send(&r, sizeof r);
    EXPECT_EQ(a.result, DispatchResult::Exit);
    EXPECT_EQ(a.reply.base.nCode, PIPE_RET_OK);
    EXPECT_STREQ(a.reply.base.szText, "OK");
}

}  // namespace
