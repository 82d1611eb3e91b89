#include "platform/base/JpegDcPicture.h"

#include "platform/base/JpegScanWalk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace yp::base {

using namespace scan;

namespace {

// The size of a component's inverse DCT at 1/8 scale, as libjpeg picks it:
// a component with half the resolution both ways gets a 2 x 2 transform
// instead of being upsampled (4 x 4 and up are not made here: 0).
int TransformSize(const Frame& f, int c) {
    int size = 1;
    while (size < 8 && f.maxH % (f.h[c] * size * 2) == 0 && f.maxV % (f.v[c] * size * 2) == 0) size *= 2;
    return size <= 2 ? size : 0;
}

// The weights of a quantisation table for the 2 x 2 transform: each quarter
// is the mean of the 8 x 8 transform's pixels there, so that only
// frequencies 0, 1, 3, 5 and 7 count, each by the mean of its cosines over
// half the block (the opposite sign in the other half).
void MakeQuarters(const std::uint16_t* quant, Quarters* q) {
    q->used = 0;
    const double pi = 3.14159265358979323846;
    double half[8] = {1};
    for (int k = 1; k < 8; k += 2) {
        for (int n = 0; n < 4; ++n) half[k] += std::cos((2 * n + 1) * k * pi / 16) / 4;
    }
    int k = 0;
    for (int d = 0; d < 15; ++d)
        for (int i = 0; i < 8; ++i) {
            const int row = d % 2 ? i : d - i, col = d - row;  // zigzag order
            if (row < 0 || row > 7 || col < 0 || col > 7) continue;
            const double scale = 0.25 * quant[k] * (row ? 1 : std::sqrt(0.5)) * (col ? 1 : std::sqrt(0.5));
            for (int quarter = 0; quarter < 4; ++quarter) {
                const double y = quarter / 2 && row ? -half[row] : half[row];
                const double x = quarter % 2 && col ? -half[col] : half[col];
                q->w[k][quarter] = static_cast<float>(scale * y * x);
            }
            if (half[row] != 0 && half[col] != 0) q->used |= std::uint64_t{1} << k;
            ++k;
        }
}

// A pixel level from the DC value: dequantised and divided by 8 (rounded),
// centred on 128 and clamped; with the AC part of a quarter added.
unsigned char Level(std::uint16_t dc, int quant) {
    const int v = (static_cast<std::int16_t>(dc) * quant + 4) >> 3;
    return static_cast<unsigned char>(std::clamp(v + 128, 0, 255));
}

unsigned char Level(std::uint16_t dc, int quant, float ac) {
    const float v = static_cast<float>(static_cast<std::int16_t>(dc) * quant) * 0.125f + ac + 128.5f;
    return static_cast<unsigned char>(std::clamp(v, 0.0f, 255.0f));  // cut towards zero: rounded
}

// YCbCr to RGB in 16-bit fixed point (JFIF): R = Y + 1.402 Cr,
// G = Y - 0.34414 Cb - 0.71414 Cr, B = Y + 1.772 Cb.
struct ColourTables {
    int crRed[256], cbBlue[256], cbGreen[256], crGreen[256];
    ColourTables() {
        constexpr int kHalf = 1 << 15;
        for (int i = 0; i < 256; ++i) {
            const int x = i - 128;
            crRed[i] = (91881 * x + kHalf) >> 16;
            cbBlue[i] = (116130 * x + kHalf) >> 16;
            cbGreen[i] = -22554 * x + kHalf;
            crGreen[i] = -46802 * x;
        }
    }
};

unsigned char Clamp255(int v) { return static_cast<unsigned char>(std::clamp(v, 0, 255)); }

// Pictures whose 1/8 scale is more than DC values and quarters, or whose
// colours are not YCbCr, go to a full decoder.
bool FullDecoderNeeded(const Frame& f, const PictureFacts& facts) {
    if (f.components != 1 && f.components != 3) return true;
    if (f.components == 3 && (facts.adobe || (f.id[0] == 'R' && f.id[1] == 'G' && f.id[2] == 'B'))) return true;
    if (facts.badQuant) return true;
    for (int c = 0; c < f.components; ++c)
        if (!facts.quantDefined[f.quant[c]] || f.maxH % f.h[c] != 0 || f.maxV % f.v[c] != 0 || !TransformSize(f, c))
            return true;
    return false;
}

}  // namespace

JpegDcPicture::JpegDcPicture() : m_walk(std::make_unique<ScanWalk>()), m_quarters(4) {
    m_walk->keepDc = true;
    m_walk->beforeWalk = [this](ScanWalk& w) {
        const Frame& f = w.frame;
        if (FullDecoderNeeded(f, w.facts)) return false;
        const ScanLayout& l = w.layout;
        for (int b = 0; b < l.blocks; ++b) {
            const int c = l.comp[l.blockComp[b]].frameIndex;
            if (TransformSize(f, c) != 2) continue;
            MakeQuarters(w.facts.quant[f.quant[c]], &m_quarters[static_cast<std::size_t>(c)]);
            w.weights[b] = &m_quarters[static_cast<std::size_t>(c)];
        }
        return true;
    };
}
JpegDcPicture::~JpegDcPicture() = default;

int JpegDcPicture::Width() const { return m_width; }
int JpegDcPicture::Height() const { return m_height; }
int JpegDcPicture::Channels() const { return m_channels; }
const unsigned char* JpegDcPicture::Pixels() const { return m_pixels.data(); }
int JpegDcPicture::FullWidth() const { return m_fullWidth; }
int JpegDcPicture::FullHeight() const { return m_fullHeight; }

bool JpegDcPicture::Decode(const unsigned char* data, std::size_t size, int leastSide, const JpegParallelRun& run,
                           int parts) {
    m_width = m_height = m_channels = m_fullWidth = m_fullHeight = 0;
    m_pixels.clear();
    ScanWalk& w = *m_walk;
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    {
        // The frame's size first: a picture too small is not walked.
        Segments s{data, size, &w.tables};
        std::size_t pos = 2;
        if (NextScan(s, &pos) != Stop::Scan || !s.haveFrame) return false;
        if ((std::max(s.frame.width, s.frame.height) + 7) / 8 < leastSide) return false;
    }
    if (w.Walk(data, size, run, parts) != JpegCompleteness::Whole) return false;
    // Whole bytes after the last MCU: a decoder warns about extraneous data.
    if (w.bits.bitCount - w.mcusEnd >= 8) return false;
    const Frame& f = w.frame;
    const ScanLayout& l = w.layout;

    // Each component's plane of levels (a block one, or its four quarters),
    // in scan order.
    struct Plane {
        std::size_t at = 0;
        int width = 0, height = 0, size = 1, quant = 0;
        int h = 1, v = 1;  // sampling, in units of the picture's 1/8 scale
    } plane[4];
    std::size_t total = 0;
    for (int i = 0; i < l.components; ++i) {
        const ScanComponent& c = l.comp[i];
        Plane& p = plane[i];
        p.size = TransformSize(f, c.frameIndex);
        p.h = c.h * p.size;
        p.v = c.v * p.size;
        p.width = l.mcusPerRow * p.h;
        p.height = l.mcuRows * p.v;
        p.at = total;
        p.quant = w.facts.quant[f.quant[c.frameIndex]][0];
        total += static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
    }
    m_planes.resize(total);
    int blockX[10] = {}, blockY[10] = {};
    for (int b = 0, k = 0; b < l.blocks; ++b) {
        k = l.firstOfComp[b] ? 0 : k + 1;
        const ScanComponent& c = l.comp[l.blockComp[b]];
        blockX[b] = k % c.h;
        blockY[b] = k / c.h;
    }
    const std::uint16_t* dc = w.dc.data();
    const float* quarter = w.quarters.data();
    for (int my = 0; my < l.mcuRows; ++my)
        for (int mx = 0; mx < l.mcusPerRow; ++mx)
            for (int b = 0; b < l.blocks; ++b, ++dc) {
                const Plane& p = plane[l.blockComp[b]];
                const std::size_t x = static_cast<std::size_t>((mx * p.h / p.size + blockX[b]) * p.size);
                const std::size_t y = static_cast<std::size_t>((my * p.v / p.size + blockY[b]) * p.size);
                unsigned char* at = m_planes.data() + p.at + y * static_cast<std::size_t>(p.width) + x;
                if (p.size == 1) {
                    *at = Level(*dc, p.quant);
                    continue;
                }
                at[0] = Level(*dc, p.quant, quarter[0]);
                at[1] = Level(*dc, p.quant, quarter[1]);
                at[p.width] = Level(*dc, p.quant, quarter[2]);
                at[p.width + 1] = Level(*dc, p.quant, quarter[3]);
                quarter += 4;
            }

    m_fullWidth = f.width;
    m_fullHeight = f.height;
    m_width = (f.width + 7) / 8;
    m_height = (f.height + 7) / 8;
    m_channels = l.components == 1 ? 1 : 3;
    m_pixels.resize(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) *
                    static_cast<std::size_t>(m_channels));
    unsigned char* out = m_pixels.data();
    if (m_channels == 1) {
        for (int y = 0; y < m_height; ++y, out += m_width)
            std::copy_n(m_planes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(plane[0].width),
                        m_width, out);
        return true;
    }
    // Y, Cb and Cr by their frame order; each repeated up to the largest
    // sampling.
    const Plane* byFrame[3] = {};
    for (int i = 0; i < 3; ++i) byFrame[l.comp[i].frameIndex] = &plane[i];
    static const ColourTables t;
    const int maxH = std::max({byFrame[0]->h, byFrame[1]->h, byFrame[2]->h});
    const int maxV = std::max({byFrame[0]->v, byFrame[1]->v, byFrame[2]->v});
    for (int y = 0; y < m_height; ++y) {
        const unsigned char* rows[3];
        for (int i = 0; i < 3; ++i) {
            const Plane& p = *byFrame[i];
            rows[i] =
                m_planes.data() + p.at + static_cast<std::size_t>(y * p.v / maxV) * static_cast<std::size_t>(p.width);
        }
        for (int x = 0; x < m_width; ++x, out += 3) {
            const int luma = rows[0][x * byFrame[0]->h / maxH];
            const int cb = rows[1][x * byFrame[1]->h / maxH];
            const int cr = rows[2][x * byFrame[2]->h / maxH];
            out[0] = Clamp255(luma + t.cbBlue[cb]);
            out[1] = Clamp255(luma + ((t.cbGreen[cb] + t.crGreen[cr]) >> 16));
            out[2] = Clamp255(luma + t.crRed[cr]);
        }
    }
    return true;
}

}  // namespace yp::base
