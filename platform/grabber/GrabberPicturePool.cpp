// The player's display pictures, lent out and reused.
#include "platform/grabber/GrabberPicturePool.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vidrel {

namespace {
constexpr std::size_t kKept = 3;  // the one shown, the one painted, the next
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

std::size_t Bytes(const PicturePool::Layout& l) { return static_cast<std::size_t>(l.stride) * l.height + 64; }
}  // namespace

std::shared_ptr<std::uint8_t> PicturePool::Take(const Layout& layout) {
    Picture picture;
    {
        std::lock_guard g(m_lock);
        auto same = std::find_if(m_free.begin(), m_free.end(), [&](const Picture& p) { return p.layout == layout; });
        if (same != m_free.end()) {
            picture = std::move(*same);
            m_free.erase(same);
        } else {
            m_free.clear();  // pictures of an older layout
        }
    }
    if (!picture.pixels) {
        picture.pixels.reset(new (std::nothrow) std::uint8_t[Bytes(layout)]);
        if (!picture.pixels) return nullptr;
        picture.layout = layout;
        // The bars; the video's box is written whole by each picture.
        auto bar = [&](int x, int y, int w, int h) {
            for (int row = y; row < y + h; ++row) {
                auto* at = reinterpret_cast<std::uint32_t*>(picture.pixels.get() +
                                                            static_cast<std::size_t>(row) * layout.stride) +
                           x;
                std::fill(at, at + w, kOpaqueBlack);
            }
        };
        bar(0, 0, layout.width, layout.y);
        bar(0, layout.y + layout.h, layout.width, layout.height - layout.y - layout.h);
        bar(0, layout.y, layout.x, layout.h);
        bar(layout.x + layout.w, layout.y, layout.width - layout.x - layout.w, layout.h);
    }
    std::uint8_t* pixels = picture.pixels.get();
    // The pool outlives every picture it lent.
    return std::shared_ptr<std::uint8_t>(
        pixels, [pool = shared_from_this(), held = std::make_shared<Picture>(std::move(picture))](std::uint8_t*) {
            pool->Give(std::move(*held));
        });
}

void PicturePool::Give(Picture picture) {
    std::lock_guard g(m_lock);
    if (m_free.size() < kKept && (m_free.empty() || m_free.front().layout == picture.layout))
        m_free.push_back(std::move(picture));
}

}  // namespace vidrel
