#include "platform/fotrik/Fotrik.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <new>

namespace {

// The library's code of a turn; -1 for an unknown one.
int TurnOf(int code) {
    switch (code) {
        case kFotrikTurnRight:
            return cv::ROTATE_90_CLOCKWISE;
        case kFotrikTurnHalf:
            return cv::ROTATE_180;
        case kFotrikTurnLeft:
            return cv::ROTATE_90_COUNTERCLOCKWISE;
        default:
            return -1;
    }
}

// Side of the square blocks a quarter turn copies: the block's source rows
// stay in the first-level cache while its target rows fill up.
constexpr int kBlock = 64;

// Pixels of N bytes, copied as one value.
template <int N>
struct Pixel {
    unsigned char bytes[N];
};

// A quarter turn in one pass, block by block (the library transposes, then
// mirrors); right turns clockwise. Target is source.cols x source.rows.
template <int N>
void TurnQuarter(const cv::Mat& source, cv::Mat& target, bool right) {
    using P = Pixel<N>;
    const int rows = source.rows, cols = source.cols;
    for (int c0 = 0; c0 < cols; c0 += kBlock) {
        const int c1 = std::min(c0 + kBlock, cols);
        for (int r0 = 0; r0 < rows; r0 += kBlock) {
            const int r1 = std::min(r0 + kBlock, rows);
            for (int c = c0; c < c1; ++c) {
                // Source column c is target row c (right) or cols - 1 - c;
                // source row r target column rows - 1 - r (right) or r.
                P* out = target.ptr<P>(right ? c : cols - 1 - c);
                const unsigned char* in = source.data + static_cast<std::size_t>(c) * N;
                const std::size_t step = source.step;
                if (right)
                    for (int r = r0; r < r1; ++r) out[rows - 1 - r] = *reinterpret_cast<const P*>(in + r * step);
                else
                    for (int r = r0; r < r1; ++r) out[r] = *reinterpret_cast<const P*>(in + r * step);
            }
        }
    }
}

// False for a pixel size without its own turn.
bool TurnQuarterBySize(const cv::Mat& source, cv::Mat& target, bool right) {
    using Turn = void (*)(const cv::Mat&, cv::Mat&, bool);
    static constexpr Turn kTurns[] = {nullptr, TurnQuarter<1>, TurnQuarter<2>, TurnQuarter<3>, TurnQuarter<4>,
                                      nullptr, TurnQuarter<6>, nullptr,        TurnQuarter<8>};
    const std::size_t size = source.elemSize();
    if (size >= std::size(kTurns) || !kTurns[size]) return false;
    kTurns[size](source, target, right);
    return true;
}

}  // namespace

bool HoldsPixelsAlone(const cv::Mat& picture) { return picture.u != nullptr && picture.u->refcount == 1; }

bool RotateBasic(const cv::Mat& picture, cv::Mat& target, int code) {
    const int turn = TurnOf(code);
    // Held here, the source outlives a release of target (they may be one
    // matrix); a target that shares pixels with anything, the source among
    // them, is never written into.
    const cv::Mat source = picture;
    const bool overlaps = target.datastart < source.dataend && source.datastart < target.dataend;
    if (!HoldsPixelsAlone(target) || overlaps) target.release();
    if (turn < 0 || source.empty()) {
        target.release();
        return false;
    }
    try {
        if (code != kFotrikTurnHalf && source.dims == 2) {
            target.create(source.cols, source.rows, source.type());
            if (TurnQuarterBySize(source, target, code == kFotrikTurnRight)) return true;
        }
        cv::rotate(source, target, turn);
        return true;
    } catch (const cv::Exception&) {
    } catch (const std::bad_alloc&) {}
    target.release();
    return false;
}

cv::Mat RotateBasic(const cv::Mat& source, int code) {
    cv::Mat turned;
    RotateBasic(source, turned, code);
    return turned;
}
