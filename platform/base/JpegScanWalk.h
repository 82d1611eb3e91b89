#pragma once
// The JPEG walker's insides, shared by the row index and the DC picture:
// Huffman tables, the scan's layout, the unstuffed bits, the walker and the
// walk shared among parts. Not for use outside platform/base.
#include "platform/base/JpegScan.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace yp::base::scan {

constexpr int kFastBits = 10;

inline int Be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }

// One Huffman table, for walking (and, for DC tables, for coding values).
struct Table {
    struct Fast {
        std::uint8_t total;    // code and magnitude bits, when both fit the lookup; else 0
        std::uint8_t codeLen;  // the code's length, when the code fits the lookup; else 0
        std::uint8_t symbol;
        std::uint8_t advance;  // AC: coefficients passed (64 for the end of the block)
        std::int16_t value;    // DC: the difference
    };
    bool defined = false;
    Fast fast[1 << kFastBits];
    std::int32_t maxcode[18];
    std::int32_t offset[18];
    std::uint8_t values[256];
    std::uint16_t code[256];  // by symbol (DC coding)
    std::uint8_t size[256];   // 0: the symbol has no code
};

inline int Extend(int v, int s) { return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v; }

inline int AcAdvance(int symbol) {
    const int r = symbol >> 4, s = symbol & 15;
    if (s) return r + 1;
    return r == 15 ? 16 : 64;
}

// bits[1..16] and values as a DHT segment holds them; false for a table no
// decoder accepts.
bool MakeTable(const unsigned char* bits, const unsigned char* values, int count, bool dc, Table* t);
int Sum(const unsigned char* bits);
void StandardTable(int tableClass, int id, Table* t);

struct ScanComponent {
    int h = 1, v = 1;
    int dc = 0, ac = 0;
    int frameIndex = 0;
};

// What the walk needs of one scan.
struct ScanLayout {
    int width = 0, height = 0;
    int mcuWidth = 8, mcuHeight = 8;  // pixels
    int mcusPerRow = 0, mcuRows = 0;
    int restartInterval = 0;
    int components = 0;
    ScanComponent comp[4];
    int blocks = 0;          // blocks per MCU
    int blockComp[10] = {};  // scan component of each block
    bool firstOfComp[10] = {};
};

// The bits of a scan with the stuffing taken out, padded with zero bytes;
// intervals between restart markers.
struct ScanBits {
    std::vector<std::uint8_t> bytes;
    std::uint64_t bitCount = 0;
    std::vector<std::uint64_t> intervalStart;  // bit positions (byte-aligned)
    bool restartsInOrder = true;
    std::size_t endAt = 0;  // offset of the marker that ends the scan in the data (or the data's size)
};

constexpr std::size_t kPadding = 8192;  // a walker that overruns the data reads zero bits

void Unstuff(const unsigned char* d, std::size_t n, std::size_t from, ScanBits* s);

// Where the entropy-coded data that starts at from ends: the offset of the
// marker after it (restart markers belong to the data), or n.
std::size_t ScanEnd(const unsigned char* d, std::size_t n, std::size_t from);

struct Tables {
    Table dc[4], ac[4];
};

// Weights that sum a block's dequantised AC coefficients (by zigzag index)
// into the four quarters of its 2 x 2 inverse DCT, each quarter the mean of
// the 8 x 8 transform's 4 x 4 pixels there: top left, top right, bottom left,
// bottom right.
struct Quarters {
    float w[64][4];
    std::uint64_t used = 0;  // bit k: w[k] is not all zero
};

// Follows the codes of MCUs from a bit position. The next bits sit at the
// top of a 64-bit buffer that is refilled before every code.
class Walker {
public:
    Walker(const ScanLayout& l, const Tables& t, const std::uint8_t* bits) : m_l(l), m_t(t), m_base(bits) {}

    std::uint16_t pred[4] = {};
    bool bad = false;

    void Seek(std::uint64_t pos) {
        m_p = m_base + (pos >> 3);
        m_buf = 0;
        m_avail = 0;
        Refill();
        Consume(static_cast<int>(pos & 7));
    }
    std::uint64_t Pos() const { return static_cast<std::uint64_t>(m_p - m_base) * 8 - static_cast<unsigned>(m_avail); }

    // One block; dcEnd receives the position after its DC difference.
    void Block(const Table& dc, const Table& ac, std::uint16_t& p, std::uint64_t* dcEnd = nullptr,
               int* diff = nullptr) {
        const int d = DcDifference(dc);
        p = static_cast<std::uint16_t>(p + d);
        if (dcEnd) *dcEnd = Pos();
        if (diff) *diff = d;
        for (int k = 1; k < 64;) {
            if (m_avail < 32) Refill();
            const Table::Fast& a = ac.fast[m_buf >> (64 - kFastBits)];
            if (a.total) {
                Consume(a.total);
                k += a.advance;
                continue;
            }
            int l = a.codeLen, symbol = a.symbol;
            if (!l) SlowCode(ac, &l, &symbol);
            Consume(l + (symbol & 15));
            k += AcAdvance(symbol);
        }
    }

    // One block whose AC coefficients are summed into four quarters by the
    // weights (see Quarters).
    void BlockQuarters(const Table& dc, const Table& ac, std::uint16_t& p, const Quarters& weights, float* out) {
        p = static_cast<std::uint16_t>(p + DcDifference(dc));
        float sum[4] = {};
        auto add = [&](int k, int bits, int s) {
            const float v = static_cast<float>(Extend(bits, s));
            for (int q = 0; q < 4; ++q) sum[q] += v * weights.w[k][q];
        };
        for (int k = 1; k < 64;) {
            if (m_avail < 32) Refill();
            const Table::Fast& a = ac.fast[m_buf >> (64 - kFastBits)];
            if (a.total) {
                const int s = a.symbol & 15, at = k + (a.symbol >> 4);
                if (s && at < 64 && (weights.used >> at & 1))
                    add(at, static_cast<int>(m_buf >> (64 - a.total)) & ((1 << s) - 1), s);
                Consume(a.total);
                k += a.advance;
                continue;
            }
            int l = a.codeLen, symbol = a.symbol;
            if (!l) SlowCode(ac, &l, &symbol);
            Consume(l);
            const int r = symbol >> 4, s = symbol & 15;
            if (!s) {
                if (r != 15) break;  // the end of the block
                k += 16;
                continue;
            }
            k += r;
            if (k < 64 && (weights.used >> k & 1)) add(k, static_cast<int>(m_buf >> (64 - s)), s);
            Consume(s);
            ++k;
        }
        for (int q = 0; q < 4; ++q) out[q] = sum[q];
    }

    // One MCU; dc (when given) receives each block's DC value as walked, and
    // the blocks with weights their quarters in turn.
    void Mcu(std::uint16_t* dc = nullptr, const Quarters* const* weights = nullptr, float* quarters = nullptr) {
        for (int b = 0; b < m_l.blocks; ++b) {
            const int c = m_l.blockComp[b];
            const Table& dcTable = m_t.dc[m_l.comp[c].dc];
            const Table& acTable = m_t.ac[m_l.comp[c].ac];
            if (weights && weights[b]) {
                BlockQuarters(dcTable, acTable, pred[c], *weights[b], quarters);
                quarters += 4;
            } else {
                Block(dcTable, acTable, pred[c]);
            }
            if (dc) dc[b] = pred[c];
        }
    }

private:
    int DcDifference(const Table& dc) {
        Refill();
        const Table::Fast& f = dc.fast[m_buf >> (64 - kFastBits)];
        if (f.total) {
            Consume(f.total);
            return f.value;
        }
        int l = f.codeLen, s = f.symbol;
        if (!l) SlowCode(dc, &l, &s);
        Consume(l);
        if (!s) return 0;
        const int d = Extend(static_cast<int>(m_buf >> (64 - s)), s);
        Consume(s);
        return d;
    }
    void Refill() {
        std::uint64_t v;
        std::memcpy(&v, m_p, 8);
        m_buf |= __builtin_bswap64(v) >> m_avail;
        m_p += (63 - m_avail) >> 3;
        m_avail |= 56;
    }
    void Consume(int n) {
        m_buf <<= n;
        m_avail -= n;
    }
    // The code at the top of the buffer: its length and symbol (16 and 0
    // when no code matches).
    void SlowCode(const Table& t, int* length, int* symbol) {
        for (int l = kFastBits + 1; l <= 16; ++l) {
            const std::int32_t code = static_cast<std::int32_t>(m_buf >> (64 - l));
            if (code <= t.maxcode[l]) {
                *length = l;
                *symbol = t.values[(t.offset[l] + code) & 0xFF];
                return;
            }
        }
        bad = true;
        *length = 16;
        *symbol = 0;
    }

    const ScanLayout& m_l;
    const Tables& m_t;
    const std::uint8_t* m_base;
    const std::uint8_t* m_p = nullptr;
    std::uint64_t m_buf = 0;
    int m_avail = 0;
};

struct Frame {
    bool sequential = false;  // SOF0 or SOF1, 8-bit, Huffman
    bool progressive = false;
    int width = 0, height = 0;
    int components = 0;
    int id[4] = {}, h[4] = {}, v[4] = {};
    int quant[4] = {};  // each component's quantisation table
    int maxH = 1, maxV = 1;
    std::size_t sofAt = 0;
};

// What a picture made from DC values needs besides the walk.
struct PictureFacts {
    std::uint16_t quant[4][64] = {};  // the quantisation tables, in zigzag order
    bool quantDefined[4] = {};
    bool badQuant = false;  // a DQT segment no decoder takes
    bool adobe = false;     // an Adobe segment: its own colour transform
};

// Reads segments from pos: DHT into tables, DRI, SOF; stops at SOS (returns
// its offset) or EOI. Returns 0 when the data does not hold a whole segment.
struct Segments {
    const unsigned char* d;
    std::size_t n;
    Tables* tables;
    bool defined[2][4] = {};
    Frame frame;
    PictureFacts facts;
    int restartInterval = 0;
    bool haveFrame = false;
    bool badTable = false;
};

enum class Stop { Scan, End, Cut, Broken };

Stop NextScan(Segments& s, std::size_t* pos);
// The layout of the scan whose SOS is at sos; false when it cannot be walked.
bool ReadScan(const Segments& s, std::size_t sos, ScanLayout* l, std::size_t* entropyAt);
// Fills the tables a scan uses but no DHT defined with the standard ones.
bool CompleteTables(Segments& s, const ScanLayout& l);
// Walks a whole scan from its start, restart intervals included.
JpegCompleteness WalkScan(const ScanLayout& l, const Tables& t, const ScanBits& bits);

// One MCU's start: where its first code begins and the DC predictors there.
struct McuStart {
    std::uint64_t bit;
    std::uint16_t pred[4];
};

// What one part of a parallel walk found.
struct Part {
    std::uint64_t from = 0, to = 0;  // the bits this part starts walking at and hands over at
    std::vector<McuStart> starts;    // MCU starts from `from` up to the first at or past `to`
    std::vector<std::size_t> badAt;  // starts whose MCU held a code no table has
    // Walking on past `to` until the next part's starts are met:
    std::vector<McuStart> extra;
    std::size_t meetsAt = 0;  // index into the next part's starts
    std::uint16_t meetPred[4] = {};
    std::size_t meetSteps = 0;  // MCUs walked past starts.back() to the meeting point
    bool met = false;
    bool extraBad = false;
    // With ScanWalk::keepDc: the DC values of every MCU walked, starts then
    // extra, and the quarters of the blocks that have weights.
    std::vector<std::uint16_t> dc;
    std::vector<float> quarters;

    // As new, its buffers kept.
    void Reset() {
        from = to = 0;
        starts.clear();
        badAt.clear();
        extra.clear();
        meetsAt = meetSteps = 0;
        std::memset(meetPred, 0, sizeof meetPred);
        met = extraBad = false;
        dc.clear();
        quarters.clear();
    }
};

// One interleaved sequential scan without restart markers walked in parts
// side by side (see JpegRowIndex::Build): where each MCU row begins and,
// with keepDc, every block's DC value (then also with restart markers).
struct ScanWalk {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    Tables tables;
    ScanLayout layout;
    ScanBits bits;
    Frame frame;
    PictureFacts facts;
    std::size_t sofAt = 0, sosAt = 0, entropyAt = 0;
    std::vector<McuStart> rows;  // mcuRows + 1 entries: the last is where the scan's MCUs end
    std::vector<Part> parts;
    bool keepDc = false;
    // With keepDc: called once the scan's layout is known, before the walk;
    // false ends the walk (BadData). It may give blocks weights.
    std::function<bool(ScanWalk&)> beforeWalk;
    const Quarters* weights[10] = {};  // by block of an MCU
    int quarterBlocks = 0;             // blocks with weights
    // With keepDc, after a whole walk, MCU by MCU: each block's DC value and
    // the quarters of the blocks with weights.
    std::vector<std::uint16_t> dc;
    std::vector<float> quarters;
    std::uint64_t mcusEnd = 0;  // after a whole walk: the bit where the last MCU ends

    // Without keepDc, pictures with restart markers are BadData.
    JpegCompleteness Walk(const unsigned char* d, std::size_t n, const JpegParallelRun& run, int wanted);
    bool WalkParts(const JpegParallelRun& run, int count);
    bool Join();
    bool WalkIntervals(const JpegParallelRun& run, int count);
};

}  // namespace yp::base::scan
