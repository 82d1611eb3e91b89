// Cost of the pipe: a no-op request over the socket against the same request
// dispatched in process.
#include "image_server/ImageProcessClient.h"
#include "image_server/ImageProcessDispatch.h"

#include "platform/win/WinFolders.h"
#include "platform/win/WinTime.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

void BM_DirectDispatch(benchmark::State& state) {
    ImageProcessRequest r;
    InitImageProcessRequest(r);
    r.nOp = OP_LOAD_MODEL4PO;
    std::vector<std::uint8_t> reply;
    for (auto _ : state) {
        DispatchImageProcessRequest(reinterpret_cast<const std::uint8_t*>(&r), sizeof r, PagoraAlgorithms(), nullptr,
                                    reply);
        benchmark::DoNotOptimize(reply.data());
    }
}
BENCHMARK(BM_DirectDispatch);

void BM_PipeRoundTrip(benchmark::State& state) {
    const char* bin = std::getenv("YP_BIN_DIR");
    std::string folder = bin ? bin : (std::filesystem::path(GetProgramDir()) / "../bin").string();
    if (!StartImageProcessServerProgram(1, folder)) {
        state.SkipWithError("server not found");
        return;
    }
    for (int i = 0; i < 100 && RequestLoadModel() != 0; ++i) Sleep(20);
    for (auto _ : state) benchmark::DoNotOptimize(RequestLoadModel());
    StopImageProcessServerProgram(1);
}
BENCHMARK(BM_PipeRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
