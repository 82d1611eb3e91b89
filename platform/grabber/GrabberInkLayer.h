#pragma once
// Internal: finished annotations drawn once into a layer of their own, kept
// as the pixels they cover (premultiplied colour and cover), and laid over
// each picture, so a frame costs the inked pixels only. Laid on band by band
// as the picture is made, the rows are still in the cache.
#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace vidrel {

struct Mark;

class InkLayer {
public:
    // Draws marks [0, count) for a picture of that size (anti-aliased, in order).
    void Build(const Mark* marks, std::size_t count, cv::Size size);
    // The layer's rows [y0, y1) over a 24- or 32-bit picture of its size
    // (the fourth byte stays).
    void BlendRows(cv::Mat& canvas, int y0, int y1) const;
    cv::Size Size() const { return m_size; }
    std::size_t Pixels() const { return m_ink.size(); }

private:
    struct Ink {
        std::uint16_t x, y;
        std::uint8_t b, g, r, cover;  // colour premultiplied by cover
    };
    cv::Size m_size;
    std::vector<Ink> m_ink;                 // row by row
    std::vector<std::uint32_t> m_rowStart;  // the first ink of each row, and the end
};

}  // namespace vidrel
