#include "batch/ImageServerLifecycle.h"

#include "image_server/ImageProcessClient.h"
#include "platform/pagora/Pagora.h"

bool StartImageProcessServer(int type) { return StartImageProcessServerProgram(type); }

void StopImageProcessServer(int type) { StopImageProcessServerProgram(type); }

int ReleaseImageAlgorithms() {
    StopImageProcessServer(1);
    PG_AppRelease();
    return 0;
}

bool TransactImageProcessPipe(const void* request, int requestLength, void* reply, int type) {
    if (requestLength < 0) return false;
    return ImageProcessTransaction(request, static_cast<std::size_t>(requestLength), reply, kPipeBufferSize, type,
                                   false);
}
