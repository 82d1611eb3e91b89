#include "core/TextToMat.h"

#include "core/LogWriter.h"
#include "core/TextConvert.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct FontFile {
    std::string path;
    int index = 0;
};

// fontconfig's match of the face that covers the text's characters (the
// caller destroys it; null when none). Under lock.
FcPattern* MatchFontPattern(const std::string& face, const std::u32string& text) {
    if (!FcInit()) return nullptr;
    FcPattern* pat = FcPatternCreate();
    if (!face.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcCharSet* cs = FcCharSetCreate();
    bool cjk = false;
    for (char32_t c : text) {
        if (c > ' ') FcCharSetAddChar(cs, c);
        if (c >= 0x2E80) cjk = true;
    }
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
    if (cjk) {
        FcLangSet* ls = FcLangSetCreate();
        FcLangSetAdd(ls, reinterpret_cast<const FcChar8*>("zh-cn"));
        FcPatternAddLangSet(pat, FC_LANG, ls);
        FcLangSetDestroy(ls);
    }
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    FcCharSetDestroy(cs);
    FcPatternDestroy(pat);
    return match;
}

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
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) result.path = reinterpret_cast<char*>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) result.index = index;
        FcPatternDestroy(match);
    }
    return result;
}

struct FtLibrary {
    FT_Library lib = nullptr;
    FtLibrary() { FT_Init_FreeType(&lib); }
    ~FtLibrary() {
        if (lib) FT_Done_FreeType(lib);
    }
};

}  // namespace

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
    if (x >= dst.cols || y >= dst.rows || fontHeight < 1 || text.empty()) return;
    const std::u32string chars = Utf8ToUtf32Text(text);
    const FontFile font = MatchFont(face, chars);
    if (font.path.empty()) {
        LOG_ERROR("no font for face %s", face.c_str());
        return;
    }
    FtLibrary ft;
    FT_Face ftFace = nullptr;
    if (!ft.lib || FT_New_Face(ft.lib, font.path.c_str(), font.index, &ftFace) != 0) {
        LOG_ERROR("cannot open font %s", font.path.c_str());
        return;
    }
    FT_Set_Pixel_Sizes(ftFace, 0, static_cast<FT_UInt>(fontHeight));
    if (italic) {
        FT_Matrix shear{0x10000, 0x5000, 0, 0x10000};
        FT_Set_Transform(ftFace, &shear, nullptr);
    }
    const int ascender = static_cast<int>(ftFace->size->metrics.ascender >> 6);
    const int lineHeight = std::max(1, static_cast<int>(ftFace->size->metrics.height >> 6));

    // Lines and their widths; the block is widest line x (line height x lines).
    std::vector<std::u32string> lines(1);
    for (char32_t c : chars) {
        if (c == U'\n')
            lines.emplace_back();
        else if (c != U'\r')
            lines.back().push_back(c);
    }
    std::vector<int> widths;
    int blockWidth = 0;
    for (const auto& line : lines) {
        int w = 0;
        for (char32_t c : line)
            if (FT_Load_Char(ftFace, c, FT_LOAD_DEFAULT) == 0) w += static_cast<int>(ftFace->glyph->advance.x >> 6);
        widths.push_back(w);
        blockWidth = std::max(blockWidth, w);
    }
    const int blockHeight = lineHeight * static_cast<int>(lines.size());
    if (x + blockWidth <= 0 || y + blockHeight <= 0) {
        FT_Done_Face(ftFace);
        return;
    }
    // Coverage of the block, then one blend into the picture.
    cv::Mat cover(blockHeight, std::max(blockWidth, 1), CV_8UC1, cv::Scalar(0));
    for (std::size_t li = 0; li < lines.size(); ++li) {
        int penX = 0;
        const int baseline = static_cast<int>(li) * lineHeight + ascender;
        for (char32_t c : lines[li]) {
            if (FT_Load_Char(ftFace, c, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = ftFace->glyph;
            const FT_Bitmap& bm = g->bitmap;
            for (unsigned r = 0; r < bm.rows; ++r) {
                const int yy = baseline - g->bitmap_top + static_cast<int>(r);
                if (yy < 0 || yy >= cover.rows) continue;
                for (unsigned col = 0; col < bm.width; ++col) {
                    const int xx = penX + g->bitmap_left + static_cast<int>(col);
                    if (xx < 0 || xx >= cover.cols) continue;
                    unsigned char& v = cover.at<unsigned char>(yy, xx);
                    v = std::max(v, bm.buffer[r * static_cast<unsigned>(std::abs(bm.pitch)) + col]);
                }
            }
            penX += static_cast<int>(g->advance.x >> 6);
        }
        if (underline) {
            const int uy = std::min(cover.rows - 1, baseline + std::max(1, fontHeight / 12));
            const int thick = std::max(1, fontHeight / 16);
            cv::rectangle(cover, cv::Rect(0, uy, widths[li], thick), cv::Scalar(255), cv::FILLED);
        }
    }
    FT_Done_Face(ftFace);

    const cv::Rect block(x, y, cover.cols, cover.rows);
    const cv::Rect area = block & cv::Rect(0, 0, dst.cols, dst.rows);
    const int channels = dst.channels();
    const double col[3] = {colour[0], colour[1], colour[2]};
    for (int yy = area.y; yy < area.y + area.height; ++yy) {
        const unsigned char* cv_ = cover.ptr<unsigned char>(yy - y);
        unsigned char* px = dst.ptr<unsigned char>(yy);
        for (int xx = area.x; xx < area.x + area.width; ++xx) {
            const double a = cv_[xx - x] / 255.0 * opacity;
            if (a <= 0) continue;
            for (int ch = 0; ch < channels; ++ch) {
                unsigned char& p = px[xx * channels + ch];
                const double c = channels == 1 ? (col[0] + col[1] + col[2]) / 3 : col[ch];
                p = cv::saturate_cast<unsigned char>(a * c + (1 - a) * p);
            }
        }
    }
}
