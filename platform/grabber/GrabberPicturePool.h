#pragma once
// Internal: the player's display pictures. Each is lent to the surface that
// shows it and comes back for the next picture when the surface lets go,
// so no picture is copied and no fresh pages are touched per picture.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vidrel {

class PicturePool : public std::enable_shared_from_this<PicturePool> {
public:
    // A display picture of width x height pixels in rows of stride bytes,
    // the video at (x, y) in a box of w x h.
    struct Layout {
        int width = 0, height = 0, stride = 0;
        int x = 0, y = 0, w = 0, h = 0;
        bool operator==(const Layout&) const = default;
    };

    static std::shared_ptr<PicturePool> Make() { return std::shared_ptr<PicturePool>(new PicturePool); }

    // A picture of that layout, 32-bit and opaque, its bars black; the video's
    // box holds an older picture. Room to spare after the last row (64 bytes).
    // Null when memory runs out.
    std::shared_ptr<std::uint8_t> Take(const Layout& layout);

private:
    PicturePool() = default;
    struct Picture {
        Layout layout;
        std::unique_ptr<std::uint8_t[]> pixels;
    };
    void Give(Picture picture);

    std::mutex m_lock;
    std::vector<Picture> m_free;
};

}  // namespace vidrel
