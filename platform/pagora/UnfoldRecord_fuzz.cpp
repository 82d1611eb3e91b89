// The page-edge record as it arrives from a file record or the edge control:
// any bytes must give a clean refusal or a model, never a crash or a
// polyline beyond its bounds.
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/pagora/UnfoldInternal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto record = std::make_unique<EdgeAdjustRecord>();
    std::memset(record.get(), 0, sizeof(EdgeAdjustRecord));
    // The fuzzer's bytes go to the counts and control points, where the checks are.
    std::uint8_t* raw = reinterpret_cast<std::uint8_t*>(record.get());
    const std::size_t offsets[] = {0, 48 + 20000, 20376 + 20000, 40704 + 20000, 61032 + 20000};
    const std::size_t lengths[] = {48, 328, 328, 328, 328};
    std::size_t used = 0;
    for (int i = 0; i < 5 && used < size; ++i) {
        std::size_t n = std::min(lengths[i], size - used);
        std::memcpy(raw + offsets[i], data + used, n);
        used += n;
    }
    const cv::Size picture(3264, 2448);
    for (bool halves : {false, true}) {
        pg::unfold::Polyline top[2], bottom[2];
        if (pg::unfold::RecordCurves(*record, picture, halves, top, bottom) != PG_OK) continue;
        for (int k = 0; k < (halves ? 2 : 1); ++k) {
            pg::unfold::PagePlan plan;
            pg::unfold::PlanUnfold(picture, top[k], bottom[k], plan);
        }
    }
    for (const EdgeCurve* c : {&record->LT, &record->LB, &record->RT, &record->RB}) {
        static thread_local PG_Point2f points[kEdgeCurveMaxPoints];
        int count = -1;
        PG_GetCurveFromCtrlPoints(c->ctrlPoints, c->ctrlCount, points, &count);
        if (count < 0 || count > kEdgeCurveMaxPoints) __builtin_trap();
    }
    return 0;
}
