// The main program's start, stop and release of server instance 01, over the
// real program and its socket.
#include "batch/ImageServerLifecycle.h"

#include "image_server/ImageProcessClient.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A no-op request ("[OP]", operation 0) answered "OK".
bool ServerAnswers() {
    ImageProcessRequest request;
    InitImageProcessRequest(request);
    request.nOp = OP_LOAD_MODEL4PO;
    std::vector<std::uint8_t> reply(kPipeBufferSize, 0);
    if (!TransactImageProcessPipe(&request, static_cast<int>(sizeof request), reply.data(), 1)) return false;
    ImageProcessReply answer;
    std::memcpy(&answer, reply.data(), sizeof answer);
    return std::strcmp(answer.szHeader, MSG_HEADER_RESPONSE) == 0 && answer.nCode == PIPE_RET_OK;
}

TEST(ImageServerLifecycle, StartStopAndReleaseServeOrEndTheServer) {
    // The server program lies in the program folder.
    ::setenv("YP_PROGRAM_DIR", yp::testing::BinDir().c_str(), 1);
    ASSERT_TRUE(StartImageProcessServer(1));
    EXPECT_TRUE(ServerAnswers());
    EXPECT_TRUE(StartImageProcessServer(0));  // already running: the same instance
    for (int i = 0; i < 3; ++i) {
        StopImageProcessServer(1);
        EXPECT_FALSE(IsImageProcessServerRunning(1)) << i;
        ASSERT_TRUE(StartImageProcessServer(1)) << i;
        EXPECT_TRUE(ServerAnswers()) << i;
    }
    EXPECT_EQ(ReleaseImageAlgorithms(), 0);
    EXPECT_FALSE(IsImageProcessServerRunning(1));
    EXPECT_FALSE(ServerAnswers());

    EXPECT_FALSE(StartImageProcessServer(3));
    StopImageProcessServer(3);
    EXPECT_FALSE(IsImageProcessServerRunning(3));
}

}  // namespace
