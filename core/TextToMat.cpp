/*
 * Draws text by rendering it once into a coverage mask and blending that mask into the picture
 * through a lookup table. A call passes from the block cache to RenderBlock, which takes the font
 * file from fontconfig and the glyphs from FreeType; PutTextToMat then clips and blends, while
 * TextToMatSize just measures the same block. Font matches, the open face, the blocks and the last
 * blend table are shared between threads, each under its own lock. Blocks and tables are handed
 * out as shared pointers to const data, so replacing a cache entry does not disturb a draw in
 * progress.
 */
#include "core/TextToMat.h"

#include "core/LogWriter.h"
#include "core/TextConvert.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct FontFile {
    // An empty path means that no font was matched; the index picks a face within a file that
    // holds several.
    std::string path;
    int index = 0;
};

// fontconfig's match of the face that covers the text's characters (the
// caller destroys it; null when none). Under lock.
FcPattern* MatchFontPattern(const std::string& face, const std::u32string& text) {
    if (!FcInit()) return nullptr;
    FcPattern* pat = FcPatternCreate();
    if (!face.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    // Added after the requested family, so it serves as the fallback and stands alone when face is
    // empty.
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcCharSet* cs = FcCharSetCreate();
    bool cjk = false;
    for (char32_t c : text) {
        // Spaces and control characters are left out, so a line break does not count as a
        // character the font must cover.
        if (c > ' ') FcCharSetAddChar(cs, c);
        // The CJK blocks begin at U+2E80; one character from there on adds the Chinese language
        // preference below.
        if (c >= 0x2E80) cjk = true;
    }
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
    if (cjk) {
        FcLangSet* ls = FcLangSetCreate();
        FcLangSetAdd(ls, reinterpret_cast<const FcChar8*>("zh-cn"));
        FcPatternAddLangSet(pat, FC_LANG, ls);
        FcLangSetDestroy(ls);
    }
    // FcFontMatch expects both substitutions to have been applied to the pattern first.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    // The pattern holds its own reference to the character set, so this gives up just the local
    // one.
    FcCharSetDestroy(cs);
    FcPatternDestroy(pat);
    return match;
}

// Shared by MatchFont and MatchFontFamily, so that their fontconfig calls do not overlap.
std::mutex& FontconfigLock() {
    static std::mutex lock;
    return lock;
}

// fontconfig match of the face that covers the text's characters.
FontFile MatchFont(const std::string& face, const std::u32string& text) {
    std::lock_guard<std::mutex> guard(FontconfigLock());
    FontFile result;
    if (FcPattern* match = MatchFontPattern(face, text)) {
        FcChar8* file = nullptr;
        int index = 0;
        // The string belongs to the match, so it is copied before the pattern is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) result.path = reinterpret_cast<char*>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) result.index = index;
        FcPatternDestroy(match);
    }
    return result;
}

// Matches of (face, text), kept: fontconfig takes milliseconds a match.
FontFile CachedFont(const std::string& face, const std::u32string& text) {
    static std::mutex lock;
    static std::map<std::pair<std::string, std::u32string>, FontFile> known;
    {
        // The lock is released during the slow match. Two threads may then match the same text,
        // and emplace keeps the entry that arrived first.
        std::lock_guard<std::mutex> guard(lock);
        const auto it = known.find({face, text});
        if (it != known.end()) return it->second;
    }
    FontFile font = MatchFont(face, text);
    // A failed match is not kept, so the next call asks fontconfig again.
    if (font.path.empty()) return font;
    std::lock_guard<std::mutex> guard(lock);
    // At 64 entries the whole map is emptied; callers hold copies, so nothing they use goes away.
    if (known.size() >= 64) known.clear();
    known.emplace(std::make_pair(face, text), font);
    return font;
}

// The face of the last font file drawn with, kept open. Under its lock.
class OpenFace {
public:
    ~OpenFace() { Close(); }
    // Returns the kept face when path and index are unchanged, otherwise closes it and opens the
    // new file. The returned face stays owned by this object and is valid until the next Get that
    // switches fonts; null means that FreeType or the file could not be opened.
    FT_Face Get(const FontFile& font) {
        if (m_face && font.path == m_path && font.index == m_index) return m_face;
        Close();
        if (!m_lib && FT_Init_FreeType(&m_lib) != 0) m_lib = nullptr;
        if (!m_lib || FT_New_Face(m_lib, font.path.c_str(), font.index, &m_face) != 0) {
            m_face = nullptr;
            return nullptr;
        }
        m_path = font.path;
        m_index = font.index;
        return m_face;
    }
    // The caller takes this before Get and holds it while using the face, because another Get may
    // close it and size and transform are settings of the face itself.
    std::mutex lock;

private:
    void Close() {
        // The face goes before its library, since FT_Done_FreeType also destroys the faces that
        // belong to it.
        if (m_face) FT_Done_Face(m_face);
        m_face = nullptr;
        m_path.clear();
        if (m_lib) FT_Done_FreeType(m_lib);
        m_lib = nullptr;
    }
    FT_Library m_lib = nullptr;
    FT_Face m_face = nullptr;
    std::string m_path;
    int m_index = 0;
};

OpenFace& TheFace() {
    static OpenFace face;
    return face;
}

// The glyph coverage of a text block: widest line x (line height x lines).
struct TextBlock {
    cv::Mat cover;  // at least one column
    int width = 0;
    int height = 0;
    std::vector<std::pair<int, int>> inked;  // a row's columns [first, end) with coverage
};

// Holds what shapes the coverage. Colour, opacity and position are absent, so one block serves
// draws that differ in nothing else; a new option that changes the glyphs must be added here.
struct BlockKey {
    std::string face;
    std::string text;
    int height = 0;
    bool italic = false;
    bool underline = false;
    bool operator==(const BlockKey&) const = default;
};

// Renders the block with FreeType; null when no font is found or opens.
std::shared_ptr<const TextBlock> RenderBlock(const BlockKey& key) {
    const std::u32string chars = Utf8ToUtf32Text(key.text);
    const FontFile font = CachedFont(key.face, chars);
    if (font.path.empty()) {
        LOG_ERROR("no font for face %s", key.face.c_str());
        return nullptr;
    }
    OpenFace& open = TheFace();
    // Held until the function returns, because the glyph slot read below is overwritten by each
    // FT_Load_Char.
    std::lock_guard<std::mutex> guard(open.lock);
    const FT_Face ftFace = open.Get(font);
    if (!ftFace) {
        LOG_ERROR("cannot open font %s", font.path.c_str());
        return nullptr;
    }
    // A width of 0 means the same as the height. Size and transform are set on each render, since
    // the shared face keeps those of the previous block.
    FT_Set_Pixel_Sizes(ftFace, 0, static_cast<FT_UInt>(key.height));
    // In 16.16 fixed point 0x5000 is 0.3125, so a point 32 pixels above the baseline moves 10
    // pixels to the right.
    FT_Matrix shear{0x10000, 0x5000, 0, 0x10000};
    FT_Set_Transform(ftFace, key.italic ? &shear : nullptr, nullptr);
    // FreeType's metrics are in 1/64 pixel; the shift by 6 gives whole pixels.
    const int ascender = static_cast<int>(ftFace->size->metrics.ascender >> 6);
    const int lineHeight = std::max(1, static_cast<int>(ftFace->size->metrics.height >> 6));

    // Starts with one line, and a line break at the end adds an empty one: "a\n" is two lines
    // high.
    std::vector<std::u32string> lines(1);
    for (char32_t c : chars) {
        if (c == U'\n')
            lines.emplace_back();
        else if (c != U'\r')
            lines.back().push_back(c);
    }
    std::vector<int> widths;
    auto block = std::make_shared<TextBlock>();
    // First pass: measures the lines so that the mask can be allocated. Characters that fail to
    // load add no width, just as the second pass skips them.
    for (const auto& line : lines) {
        int w = 0;
        for (char32_t c : line)
            if (FT_Load_Char(ftFace, c, FT_LOAD_DEFAULT) == 0) w += static_cast<int>(ftFace->glyph->advance.x >> 6);
        widths.push_back(w);
        block->width = std::max(block->width, w);
    }
    block->height = lineHeight * static_cast<int>(lines.size());
    cv::Mat& cover = block->cover;
    cover = cv::Mat(block->height, std::max(block->width, 1), CV_8UC1, cv::Scalar(0));
    for (std::size_t li = 0; li < lines.size(); ++li) {
        int penX = 0;
        // With a line height of 47 and an ascender of 37, the second line's baseline lies at 47 +
        // 37 = 84.
        const int baseline = static_cast<int>(li) * lineHeight + ascender;
        for (char32_t c : lines[li]) {
            if (FT_Load_Char(ftFace, c, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = ftFace->glyph;
            const FT_Bitmap& bm = g->bitmap;
            for (unsigned r = 0; r < bm.rows; ++r) {
                const int yy = baseline - g->bitmap_top + static_cast<int>(r);
                // Slanted or overhanging glyphs can reach outside the measured block; what lies
                // beyond the mask is dropped here and in the column test below.
                if (yy < 0 || yy >= cover.rows) continue;
                unsigned char* row = cover.ptr<unsigned char>(yy);
                // Rows lie pitch bytes apart, which can be more than the bitmap's width.
                const unsigned char* src = bm.buffer + r * static_cast<unsigned>(std::abs(bm.pitch));
                for (unsigned col = 0; col < bm.width; ++col) {
                    const int xx = penX + g->bitmap_left + static_cast<int>(col);
                    if (xx < 0 || xx >= cover.cols) continue;
                    // Where neighbouring glyphs overlap, the stronger coverage wins, so a later
                    // glyph's empty edge does not erase an earlier one.
                    row[xx] = std::max(row[xx], src[col]);
                }
            }
            penX += static_cast<int>(g->advance.x >> 6);
        }
        if (key.underline) {
            // At height 40 the line starts 40 / 12 = 3 pixels below the baseline and is 40 / 16 =
            // 2 thick; the minimum keeps its first row inside the mask.
            const int uy = std::min(cover.rows - 1, baseline + std::max(1, key.height / 12));
            const int thick = std::max(1, key.height / 16);
            cv::rectangle(cover, cv::Rect(0, uy, widths[li], thick), cv::Scalar(255), cv::FILLED);
        }
    }
    block->inked.resize(static_cast<std::size_t>(cover.rows));
    // Narrows each row to its covered columns: 0 0 5 9 0 gives {2, 4}. A blank row ends with first
    // equal to end, which readers treat as empty.
    for (int r = 0; r < cover.rows; ++r) {
        const unsigned char* row = cover.ptr<unsigned char>(r);
        int first = 0, end = cover.cols;
        while (first < end && row[first] == 0) ++first;
        while (end > first && row[end - 1] == 0) --end;
        block->inked[static_cast<std::size_t>(r)] = {first, end};
    }
    return block;
}

// The blocks drawn last, most recent first: a batch draws the same text on
// every page, a preview the same few sizes.
class BlockCache {
public:
    // A hit moves to the front and is returned. A miss is rendered without the cache lock, so
    // other threads can still fetch their blocks; two threads missing the same key both render it
    // and both copies are listed. A failed render is not kept.
    std::shared_ptr<const TextBlock> Get(const BlockKey& key) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if (!(it->first == key)) continue;
                // splice relinks the node without copying it, so the iterator stays valid for the
                // return.
                m_entries.splice(m_entries.begin(), m_entries, it);
                return it->second;
            }
        }
        std::shared_ptr<const TextBlock> block = RenderBlock(key);
        if (!block) return nullptr;
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.emplace_front(key, block);
        std::size_t bytes = 0, kept = 0;
        auto it = m_entries.begin();
        for (; it != m_entries.end(); ++it, ++kept) {
            bytes += it->second->cover.total();
            // The newest block stays whatever its size. After it, the first entry over either
            // limit goes together with all older ones: with blocks of 30, 10 and 10 MiB the third
            // brings the sum to 50, above 48, and is dropped.
            if (kept > 0 && (kept >= kMaxEntries || bytes > kMaxBytes)) break;
        }
        m_entries.erase(it, m_entries.end());
        return block;
    }
    // Blocks still held by a running draw live on until that draw releases them.
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.clear();
    }

private:
    static constexpr std::size_t kMaxEntries = 16;
    static constexpr std::size_t kMaxBytes = 48u << 20;
    std::mutex m_lock;
    std::list<std::pair<BlockKey, std::shared_ptr<const TextBlock>>> m_entries;
};

BlockCache& Blocks() {
    static BlockCache cache;
    return cache;
}

// New values of a picture value p under coverage v: lut[v][channel][p];
// skip[v] where the coverage leaves the pixel as it is.
struct BlendTable {
    double colour[3] = {0, 0, 0};
    double opacity = 0;
    int channels = 0;
    bool skip[256] = {};
    std::vector<unsigned char> lut;  // 256 x channels x 256
    // Compares exactly, which works because the table keeps unmodified copies of the values it was
    // built from.
    bool Matches(const double col[3], double op, int ch) const {
        return channels == ch && opacity == op && colour[0] == col[0] && colour[1] == col[1] && colour[2] == col[2];
    }
};

// Computes the blend for all coverage, channel and old-value combinations up front, so that
// drawing needs one lookup per channel. Three channels take 256 x 3 x 256 = 196608 bytes.
std::shared_ptr<const BlendTable> MakeBlendTable(const double col[3], double opacity, int channels) {
    auto t = std::make_shared<BlendTable>();
    std::copy(col, col + 3, t->colour);
    t->opacity = opacity;
    t->channels = channels;
    t->lut.resize(256u * static_cast<unsigned>(channels) * 256u);
    for (int v = 0; v < 256; ++v) {
        const double a = v / 255.0 * opacity;
        t->skip[v] = a <= 0;
        // The entries of a skipped coverage stay zero, so skip must be tested before the table is
        // read.
        if (t->skip[v]) continue;
        for (int ch = 0; ch < channels; ++ch) {
            // A grey picture gets the mean of the three colours: 30, 140 and 250 give 140.
            const double c = channels == 1 ? (col[0] + col[1] + col[2]) / 3 : col[ch];
            unsigned char* out = &t->lut[(static_cast<unsigned>(v) * channels + ch) * 256u];
            // With coverage 255, opacity 0.6, colour 140 and old value 100, the result is 84 + 40
            // = 124.
            for (int p = 0; p < 256; ++p) out[p] = cv::saturate_cast<unsigned char>(a * c + (1 - a) * p);
        }
    }
    return t;
}

// The table of the last colour and opacity.
std::shared_ptr<const BlendTable> BlendTableFor(const double col[3], double opacity, int channels) {
    static std::mutex lock;
    static std::shared_ptr<const BlendTable> last;
    {
        std::lock_guard<std::mutex> guard(lock);
        // One table is remembered, so alternating between two colours rebuilds it each time. The
        // building happens outside the lock.
        if (last && last->Matches(col, opacity, channels)) return last;
    }
    std::shared_ptr<const BlendTable> table = MakeBlendTable(col, opacity, channels);
    std::lock_guard<std::mutex> guard(lock);
    last = table;
    return table;
}

}  // namespace
// Asks fontconfig on each call, without the cache of font files, and copies the name before the
// match that owns it is destroyed.
std::string MatchFontFamily(const std::string& face, const std::string& text) {
    std::lock_guard<std::mutex> guard(FontconfigLock());
    std::string family;
    if (FcPattern* match = MatchFontPattern(face, Utf8ToUtf32Text(text))) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
            family = reinterpret_cast<const char*>(name);
        FcPatternDestroy(match);
    }
    return family;
}

void PutTextToMat(cv::Mat& dst, const std::string& text, int x, int y, cv::Scalar colour, int fontHeight,
                  const std::string& face, bool italic, bool underline, double opacity) {
    CV_Assert(dst.data != 0 && (dst.channels() == 1 || dst.channels() == 3));
    CV_Assert(dst.depth() == CV_8U);
    // Text that starts beyond the right or bottom edge is dismissed before the costly render; the
    // left and top edges need the block's size and are tested after it.
    if (x >= dst.cols || y >= dst.rows || fontHeight < 1 || text.empty()) return;
    const std::shared_ptr<const TextBlock> block = Blocks().Get({face, text, fontHeight, italic, underline});
    if (!block) return;
    if (x + block->width <= 0 || y + block->height <= 0) return;

    const cv::Mat& cover = block->cover;
    // The part of the block inside the picture, in picture coordinates. With x = -7 it starts at
    // column 0, which reads mask column 0 - (-7) = 7.
    const cv::Rect area = cv::Rect(x, y, cover.cols, cover.rows) & cv::Rect(0, 0, dst.cols, dst.rows);
    const int channels = dst.channels();
    const double col[3] = {colour[0], colour[1], colour[2]};
    const std::shared_ptr<const BlendTable> table = BlendTableFor(col, opacity, channels);
    const unsigned char* lut = table->lut.data();
    for (int yy = area.y; yy < area.y + area.height; ++yy) {
        const unsigned char* cv_ = cover.ptr<unsigned char>(yy - y);
        unsigned char* px = dst.ptr<unsigned char>(yy);
        int from = area.x, to = area.x + area.width;
        if (table->skip[0]) {  // no coverage leaves the pixel: only the inked columns
            const auto [first, end] = block->inked[static_cast<std::size_t>(yy - y)];
            // With x = 12 and inked columns {2, 4}, just picture columns 14 and 15 are visited,
            // further limited by the clipped area.
            from = std::max(from, x + first);
            to = std::min(to, x + end);
        }
        for (int xx = from; xx < to; ++xx) {
            const unsigned v = cv_[xx - x];
            if (table->skip[v]) continue;
            const unsigned char* row = lut + v * static_cast<unsigned>(channels) * 256u;
            unsigned char* p = px + xx * channels;
            // The old value itself is the index, so a channel is read and replaced in one step.
            for (int ch = 0; ch < channels; ++ch) p[ch] = row[ch * 256 + p[ch]];
        }
    }
}

cv::Size TextToMatSize(const std::string& text, int fontHeight, const std::string& face, bool italic, bool underline,
                       cv::Rect* ink) {
    // Reset first, so that the early returns below leave an empty rectangle.
    if (ink) *ink = cv::Rect();
    if (fontHeight < 1 || text.empty()) return {};
    // Uses the same cache as drawing, so measuring a text and then drawing it normally renders it
    // once.
    const std::shared_ptr<const TextBlock> block = Blocks().Get({face, text, fontHeight, italic, underline});
    if (!block) return {};
    if (ink) {
        int top = -1, bottom = -1, left = block->cover.cols, right = 0;
        for (std::size_t r = 0; r < block->inked.size(); ++r) {
            const auto [first, end] = block->inked[r];
            if (first >= end) continue;
            if (top < 0) top = static_cast<int>(r);
            bottom = static_cast<int>(r);
            left = std::min(left, first);
            right = std::max(right, end);
        }
        // bottom is the last inked row, hence the + 1, while right is already one past the last
        // column. Text made of spaces has a size but leaves ink empty.
        if (top >= 0) *ink = cv::Rect(left, top, right - left, bottom - top + 1);
    }
    // The measured width, which can be 0 although the mask has one column.
    return cv::Size(block->width, block->height);
}

// Drops just the rendered blocks; the font matches, the open face and the last blend table stay.
void ClearTextToMatCache() { Blocks().Clear(); }
