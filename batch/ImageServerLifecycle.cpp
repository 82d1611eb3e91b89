/*
 * Forwards the main program's start, stop and request calls to the image server's client
 * functions, and logs a server that outlives its stop request.
 */
#include "batch/ImageServerLifecycle.h"

#include "core/LogWriter.h"
#include "image_server/ImageProcessClient.h"
#include "platform/pagora/Pagora.h"

bool StartImageProcessServer(int type) { return StartImageProcessServerProgram(type); }

void StopImageProcessServer(int type) {
    if (!StopImageProcessServerProgram(type)) {
        LOG_ERROR("%s still runs %u ms after its stop request", ImageProcessProgramName(type).c_str(),
                  kServerExitWaitMs);
    }
}

int ReleaseImageAlgorithms() {
    StopImageProcessServer(1);
    PG_AppRelease();
    return 0;
}

bool TransactImageProcessPipe(const void* request, int requestLength, void* reply, int type) {
    // A negative length would turn into a huge size in the cast below.
    if (requestLength < 0) return false;
    return ImageProcessTransaction(request, static_cast<std::size_t>(requestLength), reply, kPipeBufferSize, type,
                                   false);
}
