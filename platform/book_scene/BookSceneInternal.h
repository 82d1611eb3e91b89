// Inner pieces of the scene generator, shared by its source files only.
#pragma once

#include "platform/book_scene/BookScene.h"

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace yp::book_scene::detail {

// Texture labels.
enum : std::uint8_t { kLabelPaper = 0, kLabelText = 1, kLabelInk = 2, kLabelStamp = 3, kLabelHole = 4 };

// splitmix64: small, fast and the same on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float Uniform() { return float(Next() >> 40) / float(1 << 24); }
    float Uniform(float a, float b) { return a + (b - a) * Uniform(); }
    int Int(int a, int b) { return a + int(Next() % std::uint64_t(b - a + 1)); }  // [a, b]

private:
    std::uint64_t state_;
};

// The flat page (or both pages of a spread side by side).
struct PageTexture {
    cv::Mat colour;                                     // CV_8UC3
    cv::Mat label;                                      // CV_8U, kLabel*
    std::vector<std::array<cv::Point2f, 2>> baselines;  // texture coordinates, start and end
    std::vector<Hole> holes;                            // texture coordinates
    cv::Rect textArea[2];
    int lineCount[2] = {0, 0};
    float xHeight = 0.f;
    int pageW = 0;
    int sides = 1;
};

void DrawTextLines(PageTexture& tex, cv::Rect area, int lines, bool putText, Rng& rng);
void BuildPageTexture(const SceneSetup& setup, int pageW, int pageH, int sides, PageTexture& tex, Rng& rng);

// Height profile and projection of the page surface (see BookScene.cpp).
struct PageModel {
    static constexpr float kStep = 0.5f;  // profile sampling, page pixels
    int pageW = 0, pageH = 0, sides = 1, texW = 0;
    bool spineLeft = true;  // single page: the side it rises from
    cv::Point2f c;          // camera axis on the frame
    float D = 1.f;          // camera height, pixels
    float x0 = 0, y0 = 0;   // where the flat page's left/top would lie
    float cosT = 1, sinT = 0;
    std::vector<float> z, X, xs;                 // per profile sample: height, flat x, unrotated image x
    int colX0 = 0;                               // first unrotated image column of the tables
    std::vector<float> colU, colInvS, colLight;  // per unrotated column: u (-1 none), 1/s, light

    void Build(const SceneSetup& setup, int pageW, int pageH, int sides, float seedShape);
    cv::Point2f Map(float u, float v) const;  // page -> image
    float Scale(float u) const;
    static float Interp(const std::vector<float>& a, float idx);
};

}  // namespace yp::book_scene::detail
