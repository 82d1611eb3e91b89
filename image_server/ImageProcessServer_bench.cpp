// Cost of the pipe: a no-op request over the socket against the same request
// dispatched in process. One server serves every run; every timed request
// must succeed, and the program fails when one does not.
#include "image_server/ImageProcessClient.h"
#include "image_server/ImageProcessDispatch.h"

#include "platform/win/WinFolders.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

// Only decides between "met" and "MISSED" in the printed line; a missed goal does not change the
// exit code.
constexpr double kGoalAboveDirectMs = 1.0;

// Carries a failure out of the benchmark functions to main, which turns it into exit code 1.
bool g_failed = false;

// Callers must return right after this: SkipWithError marks the run as failed but does not leave
// the function.
void Fail(benchmark::State& state, const char* what) {
    g_failed = true;
    state.SkipWithError(what);
}

// The baseline without the socket. The request is built once outside the timed loop, while the
// reply checks are timed with the call.
void BM_DirectDispatch(benchmark::State& state) {
    ImageProcessRequest r;
    InitImageProcessRequest(r);
    r.nOp = OP_LOAD_MODEL4PO;
    std::vector<std::uint8_t> reply;
    const ImageAlgorithms algorithms = PagoraAlgorithms();
    for (auto _ : state) {
        DispatchImageProcessRequest(reinterpret_cast<const std::uint8_t*>(&r), sizeof r, algorithms, nullptr, reply);
        const auto* answer = reinterpret_cast<const ImageProcessReply*>(reply.data());
        // The size is tested first, so the fields are read only when a full reply record is there.
        if (reply.size() != sizeof(ImageProcessReply) || answer->nCode != PIPE_RET_OK || answer->nValue != 0)
            return Fail(state, "direct dispatch failed");
    }
}
BENCHMARK(BM_DirectDispatch)->Unit(benchmark::kMicrosecond);

// Needs a running server, which main starts before the benchmarks run.
void BM_PipeRoundTrip(benchmark::State& state) {
    for (auto _ : state)
        if (RequestLoadModel() != 0) return Fail(state, "request over the pipe failed");
}
BENCHMARK(BM_PipeRoundTrip)->Unit(benchmark::kMicrosecond);

// Prints runs as the console reporter does and keeps their times by name, so that main can
// subtract one from the other.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Aggregates and failed runs are left out, so a failed benchmark has no entry and main
        // prints no comparison. With repetitions the last one wins.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                microseconds[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // The adjusted time is in the unit each benchmark was registered with; both must stay in
    // microseconds for the subtraction in main to hold.
    std::map<std::string, double> microseconds;
};

// The server writes its log under the home: point it at a folder of our own.
std::string MakeHome() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/imprell-bench-XXXXXX";
    if (!::mkdtemp(folder)) return {};
    const std::string home = folder;
    const std::string run = home + "/run";
    ::mkdir(run.c_str(), 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    return home;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // A failed request tells why on the console.
    SetImageProcessClientLog([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    // Must come before the server is started, so that the new environment is already set by then.
    const std::string home = MakeHome();
    if (home.empty()) {
        std::fprintf(stderr, "no folder for the bench's home\n");
        return 1;
    }
    const char* bin = std::getenv("YP_BIN_DIR");
    // Absolute, as the program's own folder is: the server is started by that path.
    const std::string folder =
        std::filesystem::absolute(bin ? std::filesystem::path(bin) : std::filesystem::path(GetProgramDir()) / "../bin")
            .string();
    int rc = 0;
    if (!StartImageProcessServerProgram(1, folder)) {
        std::fprintf(stderr, "the server in %s takes no connection\n", folder.c_str());
        rc = 1;
    } else {
        Collector reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // Stopped before the home folder is removed, since the server writes its log there.
        if (!StopImageProcessServerProgram(1)) {
            std::fprintf(stderr, "the server did not end after its stop\n");
            rc = 1;
        }
        const auto pipe = reporter.microseconds.find("BM_PipeRoundTrip");
        const auto direct = reporter.microseconds.find("BM_DirectDispatch");
        // Either entry can be missing, after a failure or when a filter on the command line
        // selects one benchmark.
        if (pipe != reporter.microseconds.end() && direct != reporter.microseconds.end()) {
            // Microseconds to milliseconds: 350 over the pipe and 50 direct give 0.300 ms, which
            // meets the goal.
            const double above = (pipe->second - direct->second) / 1000.0;
            std::printf("\nRound trip over the socket above the direct call: %.3f ms (goal < %.1f ms) %s\n", above,
                        kGoalAboveDirectMs, above < kGoalAboveDirectMs ? "met" : "MISSED");
        }
        if (g_failed) {
            std::fprintf(stderr, "a timed operation failed\n");
            rc = 1;
        }
    }
    std::error_code ec;
    // The error code overload does not throw on a failed removal, so leftovers in the folder do
    // not change the result.
    std::filesystem::remove_all(home, ec);
    benchmark::Shutdown();
    return rc;
}
