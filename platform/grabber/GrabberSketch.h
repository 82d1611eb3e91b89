#pragma once
// Annotations over the live picture. Points are kept relative to the
// displayed picture (0..1 across and down), widths and text heights
// relative to its height, so the same marks are drawn at the display size,
// the recording size and the snapshot size alike. Not thread-safe: the
// grabber holds its lock around every call.
#include "platform/grabber/GrabberInkLayer.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vidrel {

inline constexpr int kTextShape = 25;

struct Mark {
    int shape = 0;  // 1 curve, 4 line, 10 rectangle, 16 ellipse, 22 triangle, 25 text
    int style = 0;  // 0 solid, 1 dashed, 2 dotted
    cv::Scalar bgr;
    float width = 0;  // relative to the picture's height
    std::vector<cv::Point2f> points;
    std::string text;
    std::string fontFile;
    float textHeight = 0;        // relative to the picture's height
    std::int64_t expiresMs = 0;  // temporary marks: when they vanish; 0 stays
};

class Sketch {
public:
    // code: a draw code (shape + style); the eraser and the move code start nothing.
    void Begin(int code, cv::Scalar bgr, float width, cv::Point2f p, std::int64_t expiresMs);
    // A further point of the mark in progress (the end point of a shape).
    void Extend(cv::Point2f p);
    void End();
    bool Drawing() const { return m_active != nullptr; }
    void AddText(const std::string& text, const std::string& fontFile, float height, cv::Scalar bgr, cv::Point2f at,
                 std::int64_t expiresMs);
    // Removes every mark that passes within radius of p; true when one went.
    bool Erase(cv::Point2f p, float radius);
    void Undo();
    void Clear();
    // Drops temporary marks whose time is over; true when one went.
    bool Expire(std::int64_t nowMs);
    int Count() const { return static_cast<int>(m_marks.size()); }
    const std::vector<Mark>& Marks() const { return m_marks; }
    // Draws every mark (and the one in progress) into a 24- or 32-bit
    // picture: the finished ones from a layer kept for the picture's size
    // (made again when they change), the one in progress over it.
    void Draw(cv::Mat& canvas) const;
    // The same while the picture is made: fill(y0, y1) makes its rows band
    // by band, and the finished marks are laid on each band at once.
    void DrawOver(cv::Mat& canvas, const std::function<void(int y0, int y1)>& fill) const;

private:
    // The finished marks changed: their layers are made again.
    void Touched() { ++m_version; }
    const InkLayer& LayerFor(cv::Size size) const;

    std::vector<Mark> m_marks;
    Mark* m_active = nullptr;  // the last of m_marks while drawing
    std::uint64_t m_version = 1;
    // Layers of two sizes (the display and the recording), the older one replaced.
    struct Kept {
        InkLayer layer;
        std::uint64_t version = 0, used = 0;
    };
    mutable Kept m_kept[2];
    mutable std::uint64_t m_uses = 0;
};

// Draws one mark (anti-aliased) into a 24- or 32-bit picture (text in its
// face on 24-bit ones).
void DrawMark(const Mark& mark, cv::Mat& canvas);

}  // namespace vidrel
