#include "platform/ocr_engine/TestPage.h"

#include "platform/ocr_engine/OcrModel.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fre::testing {

bool RenderTestPage(const TestPageSetup& setup, const std::string& path, std::string* error) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        *error = "FreeType did not start";
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, setup.fontPath.c_str(), setup.faceIndex, &face) != 0) {
        FT_Done_FreeType(library);
        *error = "cannot open the font " + setup.fontPath;
        return false;
    }
    FT_Set_Char_Size(face, 0, setup.pointSize * 64, setup.dpi, setup.dpi);
    Pix* pix = pixCreate(setup.widthPx, setup.heightPx, 8);
    pixSetAllArbitrary(pix, 255);
    int lineHeight = static_cast<int>(face->size->metrics.height >> 6);
    int baseline = setup.marginPx + static_cast<int>(face->size->metrics.ascender >> 6);
    for (const auto& line : setup.lines) {
        int x = setup.marginPx;
        for (char32_t c : DecodeUtf8(line)) {
            if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
            FT_GlyphSlot g = face->glyph;
            for (unsigned row = 0; row < g->bitmap.rows; ++row) {
                for (unsigned col = 0; col < g->bitmap.width; ++col) {
                    int px = x + g->bitmap_left + static_cast<int>(col);
                    int py = baseline - g->bitmap_top + static_cast<int>(row);
                    if (px < 0 || py < 0 || px >= setup.widthPx || py >= setup.heightPx) continue;
                    unsigned ink = g->bitmap.buffer[row * g->bitmap.pitch + col];
                    l_uint32 old = 255;
                    pixGetPixel(pix, px, py, &old);
                    pixSetPixel(pix, px, py, std::min<l_uint32>(old, 255 - ink));
                }
            }
            x += static_cast<int>(g->advance.x >> 6);
        }
        baseline += lineHeight * setup.lineSpacingPercent / 100;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (setup.lightFalloff > 0) {
        for (int y = 0; y < setup.heightPx; ++y) {
            for (int x = 0; x < setup.widthPx; ++x) {
                l_uint32 v = 255;
                pixGetPixel(pix, x, y, &v);
                double light = 1 - setup.lightFalloff * std::pow(static_cast<double>(x) / setup.widthPx, 1.5);
                pixSetPixel(pix, x, y, static_cast<l_uint32>(std::lround(v * light)));
            }
        }
    }
    if (setup.skewDegrees != 0) {
        Pix* turned = pixRotate(pix, static_cast<float>(setup.skewDegrees * M_PI / 180), L_ROTATE_AREA_MAP,
                                L_BRING_IN_WHITE, 0, 0);
        pixDestroy(&pix);
        if (!turned) {
            *error = "cannot turn the page";
            return false;
        }
        pix = turned;
    }
    Pix* out = pix;
    if (setup.color) {
        // A warm white paper.
        Pix* rgb = pixConvertTo32(pix);
        Pix* tinted = rgb ? pixMultConstantColor(rgb, 1.0f, 0.97f, 0.85f) : nullptr;
        if (rgb) pixDestroy(&rgb);
        pixDestroy(&pix);
        if (!tinted) {
            *error = "cannot colour the page";
            return false;
        }
        out = tinted;
    }
    pixSetResolution(out, setup.dpi, setup.dpi);
    bool jpeg = path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
    bool ok = pixWrite(path.c_str(), out, jpeg ? IFF_JFIF_JPEG : IFF_PNG) == 0;
    pixDestroy(&out);
    if (!ok) *error = "cannot write " + path;
    return ok;
}

double CharacterErrorRate(const std::string& expected, const std::string& actual, bool removeSpaces) {
    auto normalize = [&](const std::string& text) {
        std::u32string out;
        for (char32_t c : DecodeUtf8(text)) {
            bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
            if (space) {
                if (removeSpaces || out.empty() || out.back() == U' ') continue;
                out.push_back(U' ');
            } else {
                out.push_back(c);
            }
        }
        while (!out.empty() && out.back() == U' ') out.pop_back();
        return out;
    };
    std::u32string a = normalize(expected), b = normalize(actual);
    if (a.empty()) return b.empty() ? 0 : 1;
    std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(previous, current);
    }
    return static_cast<double>(previous[b.size()]) / a.size();
}

std::vector<std::string> EnglishLines() {
    return {"The quick brown fox jumps over", "the lazy dog near the river bank.", "Pack my box with five dozen",
            "liquor jugs before the evening."};
}

std::vector<std::string> ChineseLines() {
    return {"今天天气很好我们去公园散步", "这本书的内容非常丰富有趣", "文字识别可以把图片变成文本"};
}

std::vector<std::string> ChineseProseLines() {
    return {"扫描仪把书页拍成照片以后，软件会先找出页面的边缘，", "再把弯曲的纸面展平，去掉手指和阴影，然后保存下来。",
            "文字识别把这些照片变成可以编辑和搜索的文档，",       "用户可以选择识别的语言，也可以选择导出的格式，",
            "例如可搜索的PDF、Word文档、Excel表格或者纯文本。",   "识别的质量取决于照片的清晰度、光线和纸张的颜色，",
            "如果页面倾斜，程序会先把它转正，再进行识别。",       "每一页识别完成以后，任务窗口会显示当前的进度，",
            "全部完成时，用户点击文件名就可以打开结果。",         "这个功能适合整理合同、论文、报纸和古籍资料，",
            "也可以帮助学生把课本上的重点内容摘录出来。",         "为了得到更好的结果，请保持镜头稳定并避免反光。"};
}

namespace {

unsigned NextRandom(unsigned* seed) {
    *seed = *seed * 1103515245u + 12345u;
    return (*seed >> 16) & 0x7FFF;
}

}  // namespace

std::vector<std::string> DenseEnglishLines(int count, int length, unsigned seed) {
    static const char* words[] = {"recognition", "of",    "the",    "page",     "text",   "with",    "camera",
                                  "scanner",     "book",  "light",  "paper",    "export", "into",    "a",
                                  "searchable",  "file",  "every",  "line",     "holds",  "words",   "and",
                                  "numbers",     "2024",  "quick",  "brown",    "fox",    "jumps",   "over",
                                  "lazy",        "dog,",  "while",  "reading.", "Each",   "Monday",  "(draft)",
                                  "printed",     "value", "tables", "for",      "13.5",   "percent", "typed"};
    std::vector<std::string> lines;
    for (int l = 0; l < count; ++l) {
        std::string line;
        while (static_cast<int>(line.size()) < length) {
            if (!line.empty()) line += ' ';
            line += words[NextRandom(&seed) % std::size(words)];
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> DenseChineseLines(int count, int length, unsigned seed) {
    static const std::u32string characters =
        U"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而"
        U"方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应"
        U"开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命"
        U"，。；";
    std::vector<std::string> lines;
    for (int l = 0; l < count; ++l) {
        std::string line;
        for (int i = 0; i < length; ++i) {
            // Punctuation neither starts nor ends a line.
            std::size_t pick = NextRandom(&seed) % characters.size();
            if ((i == 0 || i + 1 == length) && pick + 3 >= characters.size()) pick = 0;
            line += EncodeUtf8(characters[pick]);
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace fre::testing

namespace {

// Tesseract's OpenMP runtime reads OMP_THREAD_LIMIT when it loads, before
// main: a test or benchmark program started without it starts itself again
// with it, so that its recognisers run like the program's.
struct OpenMpLimit {
    OpenMpLimit() {
        const char* limit = std::getenv("OMP_THREAD_LIMIT");
        if (limit && std::string(limit) == "1") return;
        setenv("OMP_THREAD_LIMIT", "1", 1);
        std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
        std::vector<std::string> args;
        std::string arg;
        while (std::getline(cmdline, arg, '\0')) args.push_back(arg);
        if (args.empty()) return;
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
    }
} g_openMpLimit;

}  // namespace
