#pragma once
// Internal: the player's decoded frames drawn into the video's box of its
// display pictures, at the box's size.
#include "platform/grabber/GrabberPicturePool.h"

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace vidrel {

class FrameDrawer {
public:
    FrameDrawer() = default;
    FrameDrawer(const FrameDrawer&) = delete;
    FrameDrawer& operator=(const FrameDrawer&) = delete;
    ~FrameDrawer();

    // The frame into the layout's box of picture (32-bit, opaque); nothing
    // outside the box is written. False when the frame cannot be converted.
    bool Draw(const AVFrame* frame, const PicturePool::Layout& layout, std::uint8_t* picture);

private:
    bool ScalePlanes(const AVFrame* frame, int w, int h);
    bool DrawOther(const AVFrame* frame, const PicturePool::Layout& layout, std::uint8_t* box);

    SwsContext* m_planeScaler = nullptr;  // 4:2:0 planes to 4:4:4 ones of the box's size
    SwsContext* m_converter = nullptr;    // other formats straight to 32 bits
    int m_planeStride = 0;
    std::vector<std::uint8_t> m_planes;  // the scaled planes, one after the other
    std::vector<std::uint8_t> m_rows;    // converted rows before they go into a box with bars at its sides
};

}  // namespace vidrel
