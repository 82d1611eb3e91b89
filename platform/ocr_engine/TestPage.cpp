/*
 * Builds pictures of pages for tests, scores what was read from them and supplies sample text to
 * draw. RenderTestPage walks one baseline down an 8-bit grey page, drawing text lines and figures
 * in turn, then applies light, skew, quarter turns and tint in that order before writing the
 * picture. The drawing helpers share that picture and blacken it, text and shading by keeping the
 * darker value. CharacterErrorRate normalises both texts and compares them by edit distance. At
 * load time a static object may restart the whole process, so its code runs before main.
 */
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

namespace {

// Draws a UTF-8 text with its baseline's start at (x, baseline); returns the
// end's x.
int DrawText(FT_Face face, const std::string& text, int x, int baseline, Pix* pix) {
    // Glyph pixels outside the page are dropped one by one, so text running over an edge is cut
    // there rather than refused.
    const int width = pixGetWidth(pix), height = pixGetHeight(pix);
    for (char32_t c : DecodeUtf8(text)) {
        // A character that fails to load takes no width either, and TextWidth skips it in the same
        // way, so centred labels still line up.
        if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
        FT_GlyphSlot g = face->glyph;
        for (unsigned row = 0; row < g->bitmap.rows; ++row) {
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                int px = x + g->bitmap_left + static_cast<int>(col);
                int py = baseline - g->bitmap_top + static_cast<int>(row);
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                unsigned ink = g->bitmap.buffer[row * g->bitmap.pitch + col];
                l_uint32 old = 255;
                pixGetPixel(pix, px, py, &old);
                // Ink is coverage from 0 to 255, and the darker of old and new wins. Over a grey
                // of 205, ink 200 gives 55 and shows, while ink 30 gives 225 and leaves the 205,
                // so the soft edge of a glyph never lightens what lies under it.
                pixSetPixel(pix, px, py, std::min<l_uint32>(old, 255 - ink));
            }
        }
        // FreeType advances are in 64ths of a pixel; the shift leaves whole pixels.
        x += static_cast<int>(g->advance.x >> 6);
    }
    return x;
}

// Adds up the same whole-pixel advances as DrawText without rendering the glyphs, so a label can
// be centred or right-aligned before it is drawn.
int TextWidth(FT_Face face, const std::string& text) {
    int w = 0;
    for (char32_t c : DecodeUtf8(text))
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) w += static_cast<int>(face->glyph->advance.x >> 6);
    return w;
}

// Clearing pixels means black here, because the page is 8-bit grey with 0 as black. The width is
// raised to at least 1 since callers pass pen / 2, which is 0 for a pen of 1.
void Line(Pix* pix, double x0, double y0, double x1, double y1, int width) {
    pixRenderLine(pix, static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)),
                  static_cast<int>(std::lround(x1)), static_cast<int>(std::lround(y1)), std::max(1, width),
                  L_CLEAR_PIXELS);
}

// A line drawn in dashes of `on` pixels with gaps of `off`.
void DashedLine(Pix* pix, double x0, double y0, double x1, double y1, int width, double on, double off) {
    const double length = std::hypot(x1 - x0, y1 - y0);
    // A line without length has no direction; the division below would yield NaN.
    if (length <= 0) return;
    const double dx = (x1 - x0) / length, dy = (y1 - y0) / length;
    for (double at = 0; at < length; at += on + off) {
        // The last dash is cut at the line's end. With 14 on and 6 off over 50 pixels the dashes
        // are 0-14, 20-34 and 40-50.
        const double end = std::min(length, at + on);
        Line(pix, x0 + dx * at, y0 + dy * at, x0 + dx * end, y0 + dy * end, width);
    }
}

// Joins the points in order, and the last to the first when closed. The point array is a temporary
// copy, freed here once it is drawn.
void Polyline(Pix* pix, const std::vector<std::pair<double, double>>& points, int width, bool closed) {
    PTA* pta = ptaCreate(static_cast<l_int32>(points.size()));
    for (const auto& [x, y] : points) ptaAddPt(pta, static_cast<float>(x), static_cast<float>(y));
    pixRenderPolyline(pix, pta, std::max(1, width), L_CLEAR_PIXELS, closed ? 1 : 0);
    ptaDestroy(&pta);
}

// Approximates the circle by a closed polygon of 72 corners, 5 degrees apart.
void Circle(Pix* pix, double cx, double cy, double r, int width) {
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 72; ++i)
        points.emplace_back(cx + r * std::cos(i * M_PI / 36), cy + r * std::sin(i * M_PI / 36));
    Polyline(pix, points, width, true);
}

// An arrowhead at (x, y) pointing along (dx, dy).
void Arrowhead(Pix* pix, double x, double y, double dx, double dy, double size, int width) {
    // The direction need not have unit length but must not be zero, as it is divided by its
    // length. Each barb then runs back by size and aside by 0.35 of it: pointing along (1, 0) with
    // size 10, the barbs end at (x - 10, y + 3.5) and (x - 10, y - 3.5).
    const double n = std::hypot(dx, dy);
    dx /= n;
    dy /= n;
    for (double side : {-1.0, 1.0})
        Line(pix, x, y, x - size * dx + side * 0.35 * size * dy, y - size * dy - side * 0.35 * size * dx, width);
}

// A plot in the box: axes with ticks and numbers, a dotted grid, a curve
// with square markers and a dashed one over a shaded area.
void DrawPlot(FT_Face numbers, const TestFigure& figure, int left, int top, int right, int bottom, Pix* pix) {
    const int pen = figure.penPx, seed = static_cast<int>(figure.seed % 1000);
    // Spacing around the plot is measured in label heights, so the numbers face must have its size
    // set before this is called.
    const int labelHeight = static_cast<int>(numbers->size->metrics.ascender >> 6);
    // Four label heights on the left leave room for the y numbers and two at the bottom for the x
    // numbers; the curves use what remains.
    const int x0 = left + 4 * labelHeight, x1 = right - labelHeight;
    const int y0 = top + labelHeight, y1 = bottom - 2 * labelHeight;
    const int xTicks = 5, yTicks = 4;
    for (int i = 0; i <= xTicks; ++i) {
        const double x = x0 + (x1 - x0) * i / double(xTicks);
        // The grid skips i = 0, where the axis itself is drawn later.
        if (i > 0) DashedLine(pix, x, y0, x, y1, pen / 2, 3, 9);
        Line(pix, x, y1, x, y1 + labelHeight / 3, pen);
        const std::string label = std::to_string(i * 20);
        DrawText(numbers, label, static_cast<int>(x) - TextWidth(numbers, label) / 2, y1 + labelHeight * 3 / 2, pix);
    }
    for (int i = 0; i <= yTicks; ++i) {
        const double y = y1 - (y1 - y0) * i / double(yTicks);
        if (i > 0) DashedLine(pix, x0, y, x1, y, pen / 2, 3, 9);
        Line(pix, x0 - labelHeight / 3, y, x0, y, pen);
        // Steps of one half are spelled from integers: i = 3 gives "1" and ".5", i = 4 gives "2"
        // and ".0".
        const std::string label = i % 2 == 0 ? std::to_string(i / 2) + ".0" : std::to_string(i / 2) + ".5";
        DrawText(numbers, label, x0 - labelHeight / 2 - TextWidth(numbers, label),
                 static_cast<int>(y) + labelHeight / 2, pix);
    }
    // The seed picks one of 7 phases and one of 5 decay rates, so seeds 1 and 36 draw the same
    // plot: both give phase 0.4 and rate 1.9.
    const double phase = (seed % 7) * 0.4, rate = 1.5 + (seed % 5) * 0.4;
    std::vector<std::pair<double, double>> wave, decay;
    for (int i = 0; i <= 120; ++i) {
        const double t = i / 120.0;
        const double x = x0 + (x1 - x0) * t;
        // The sine swings between 0.15 and 0.85 of the plot's height, which keeps the wave clear
        // of both ends. Picture y grows downwards, hence the subtraction from y1.
        wave.emplace_back(x, y1 - (y1 - y0) * (0.5 + 0.35 * std::sin(2 * M_PI * 1.5 * t + phase)));
        decay.emplace_back(x, y1 - (y1 - y0) * 0.9 * std::exp(-rate * t));
    }
    // The area under the decay shaded grey.
    for (int x = x0 + 2; x < x1; ++x) {
        const double t = double(x - x0) / (x1 - x0);
        const int y = static_cast<int>(y1 - (y1 - y0) * 0.9 * std::exp(-rate * t));
        for (int yy = std::max(y, 0); yy < y1; ++yy) {
            l_uint32 old = 255;
            pixGetPixel(pix, x, yy, &old);
            // Taking the darker value keeps the grid already drawn visible through the shade. Axes
            // and curves come after the shading and lie on top.
            pixSetPixel(pix, x, yy, std::min<l_uint32>(old, static_cast<l_uint32>(figure.shade)));
        }
    }
    Line(pix, x0, y0, x0, y1, pen * 3 / 2);
    Line(pix, x0, y1, x1, y1, pen * 3 / 2);
    Polyline(pix, wave, pen * 3 / 2, false);
    // The decay dashed: two segments drawn, two left out.
    for (std::size_t i = 0; i + 1 < decay.size(); i += 2) {
        // Since i goes up in twos, i % 8 is 0, 2, 4 or 6. The first three pieces are drawn and the
        // fourth is the gap, so ink covers six sample steps and the gap two.
        const std::size_t j = std::min(i + 2, decay.size() - 1);
        if (i % 8 < 5) Line(pix, decay[i].first, decay[i].second, decay[j].first, decay[j].second, pen * 3 / 2);
    }
    const int marker = std::max(4, labelHeight / 4);
    // Every 15th of the 121 samples gets a marker, 9 in all, from the first point to the last.
    for (std::size_t i = 0; i < wave.size(); i += 15) {
        BOX* box = boxCreate(static_cast<int>(wave[i].first) - marker, static_cast<int>(wave[i].second) - marker,
                             2 * marker, 2 * marker);
        pixRenderBox(pix, box, std::max(1, pen), L_CLEAR_PIXELS);
        boxDestroy(&box);
    }
}

// A line drawing in the box: a bracket's outline with a chamfer, two holes
// with their centre lines, a hatched section and a dimension line.
void DrawDrawing(const TestFigure& figure, int left, int top, int right, int bottom, Pix* pix) {
    const int pen = figure.penPx, seed = static_cast<int>(figure.seed % 1000);
    // The part is at most 2.2 times as wide as high and is centred in what is left. With h = 500 a
    // space of 1500 gives w = 1100 and 200 free on each side; a space of 1040 is filled.
    const double h = bottom - top, w = std::min<double>(right - left, 2.2 * h);
    const double x0 = left + (right - left - w) / 2, y0 = top + 0.05 * h;
    const double x1 = x0 + w, y1 = top + 0.75 * h;
    // The thickness of the low arm, in three variants: for h = 500 it is 100, 115 or 130.
    const double step = 0.2 * h + (seed % 3) * 0.03 * h;
    // An L shape: the upright on the left, the low arm on the right. The chamfer uses 0.08 * w
    // both across and down, so it runs at 45 degrees.
    Polyline(pix,
             {{x0, y0},
              {x0 + 0.35 * w, y0},
              {x0 + 0.35 * w, y1 - step},
              {x1 - 0.08 * w, y1 - step},
              {x1, y1 - step + 0.08 * w},
              {x1, y1},
              {x0, y1}},
             pen * 2, true);
    // Both holes sit halfway up the low arm. Their centre lines reach 1.6 * r = 0.448 * step from
    // the middle, just short of the arm's edges at 0.5 * step.
    for (double cx : {x0 + 0.55 * w, x0 + 0.82 * w}) {
        const double cy = y1 - 0.5 * step, r = 0.28 * step;
        Circle(pix, cx, cy, r, pen * 3 / 2);
        DashedLine(pix, cx - 1.6 * r, cy, cx + 1.6 * r, cy, pen / 2, 14, 6);
        DashedLine(pix, cx, cy - 1.6 * r, cx, cy + 1.6 * r, pen / 2, 14, 6);
    }
    // Hatching across the upright part, at 45 degrees.
    const double hx0 = x0 + 0.06 * w, hx1 = x0 + 0.29 * w, hy0 = y0 + 0.08 * h, hy1 = y1 - 0.06 * h;
    // Here c is the x at which a hatch line would meet the bottom hy1. It starts one section
    // height left of the section so that the upper left corner is hatched too, and each line is
    // clipped to the sides. For sides 10 and 40 and height 50, c = 0 runs from 10 above the bottom
    // at x = 10 to 40 above it at x = 40.
    for (double c = hx0 - (hy1 - hy0); c < hx1; c += 0.045 * h) {
        const double ax = std::max(hx0, c), bx = std::min(hx1, c + (hy1 - hy0));
        if (bx > ax) Line(pix, ax, hy1 - (ax - c), bx, hy1 - (bx - c), pen);
    }
    const double dy = top + 0.92 * h;
    Line(pix, x0, y1 + 0.04 * h, x0, dy + 0.04 * h, pen / 2);
    Line(pix, x1, y1 + 0.04 * h, x1, dy + 0.04 * h, pen / 2);
    Line(pix, x0, dy, x1, dy, pen);
    Arrowhead(pix, x0, dy, -1, 0, 0.06 * h, pen);
    Arrowhead(pix, x1, dy, 1, 0, 0.06 * h, pen);
}

}  // namespace

// Returns false with a message in error, which must not be null, when a step fails. The output
// file is touched only by the final write.
bool RenderTestPage(const TestPageSetup& setup, const std::string& path, std::string* error) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        *error = "FreeType did not start";
        return false;
    }
    FT_Face face = nullptr, numbers = nullptr;
    // The figures' numbers get a face of their own, because a size belongs to a face and the body
    // text needs another one. Without figures it stays null and DrawPlot is not reached.
    if (FT_New_Face(library, setup.fontPath.c_str(), setup.faceIndex, &face) != 0 ||
        (!setup.figures.empty() && FT_New_Face(library, setup.fontPath.c_str(), setup.faceIndex, &numbers) != 0)) {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
        *error = "cannot open the font " + setup.fontPath;
        return false;
    }
    FT_Set_Char_Size(face, 0, setup.pointSize * 64, setup.dpi, setup.dpi);
    // Sizes are in 64ths of a point, so 52 in place of 64 makes the numbers 13/16 of the text:
    // 11.375 points beside 14.
    if (numbers) FT_Set_Char_Size(numbers, 0, setup.pointSize * 52, setup.dpi, setup.dpi);
    Pix* pix = pixCreate(setup.widthPx, setup.heightPx, 8);
    // A new picture is filled with zeros, which is black in grey, so it is painted white first.
    pixSetAllArbitrary(pix, 255);
    int lineHeight = static_cast<int>(face->size->metrics.height >> 6);
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    int baseline = setup.marginPx + ascender;
    // Called once for each gap, from above the first line to below the last. The final call also
    // takes figures whose afterLine lies beyond the text, so they end the page instead of
    // vanishing. Figures for the same gap stack in the order given.
    auto figuresAfter = [&](std::size_t line) {
        for (const auto& figure : setup.figures) {
            const bool last = line == setup.lines.size();
            if (static_cast<std::size_t>(figure.afterLine) != line &&
                !(last && static_cast<std::size_t>(figure.afterLine) > line))
                continue;
            const int top = baseline - ascender + lineHeight / 2;
            const int left = setup.marginPx, right = setup.widthPx - setup.marginPx;
            if (figure.kind == TestFigure::Plot)
                DrawPlot(numbers, figure, left, top, right, top + figure.heightPx, pix);
            else
                DrawDrawing(figure, left, top, right, top + figure.heightPx, pix);
            // The baseline is captured by reference, so the text that follows moves down. The
            // figure began half a line below the coming line's top, which leaves the other half as
            // space beneath it.
            baseline += figure.heightPx + lineHeight;
        }
    };
    for (std::size_t l = 0; l < setup.lines.size(); ++l) {
        figuresAfter(l);
        DrawText(face, setup.lines[l], setup.marginPx, baseline, pix);
        baseline += lineHeight * setup.lineSpacingPercent / 100;
    }
    figuresAfter(setup.lines.size());
    // Faces go before the library: closing the library frees its remaining faces, and releasing
    // one afterwards would touch freed memory.
    if (numbers) FT_Done_Face(numbers);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (setup.lightFalloff > 0) {
        for (int y = 0; y < setup.heightPx; ++y) {
            for (int x = 0; x < setup.widthPx; ++x) {
                l_uint32 v = 255;
                pixGetPixel(pix, x, y, &v);
                // With a falloff of 0.4, white 255 becomes about 219 in the middle of the page and
                // close to 153 at the right edge. This precedes the turns, so the shadow turns
                // with the paper.
                double light = 1 - setup.lightFalloff * std::pow(static_cast<double>(x) / setup.widthPx, 1.5);
                pixSetPixel(pix, x, y, static_cast<l_uint32>(std::lround(v * light)));
            }
        }
    }
    if (setup.skewDegrees != 0) {
        // Width and height of 0 keep the picture's size: corners turned past the edge are cut off
        // and the gaps are filled white.
        Pix* turned = pixRotate(pix, static_cast<float>(setup.skewDegrees * M_PI / 180), L_ROTATE_AREA_MAP,
                                L_BRING_IN_WHITE, 0, 0);
        pixDestroy(&pix);
        if (!turned) {
            *error = "cannot turn the page";
            return false;
        }
        pix = turned;
    }
    if (setup.quarterTurns % 4 != 0) {
        Pix* turned = pixRotateOrth(pix, setup.quarterTurns % 4);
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
        // White turns into about (255, 247, 216). The grey picture is released on either outcome,
        // leaving out as the sole picture to free.
        Pix* tinted = rgb ? pixMultConstantColor(rgb, 1.0f, 0.97f, 0.85f) : nullptr;
        if (rgb) pixDestroy(&rgb);
        pixDestroy(&pix);
        if (!tinted) {
            *error = "cannot colour the page";
            return false;
        }
        out = tinted;
    }
    // Set last, on the picture that is really written, as the steps above may have replaced it.
    pixSetResolution(out, setup.dpi, setup.dpi);
    // The match is case-sensitive and needs a name before the extension; other paths get PNG data
    // whatever their ending.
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
                // Leading white space and repeats within a run are dropped here; a trailing space
                // is removed after the loop. "  a \n b " becomes "a b", or "ab" with removeSpaces.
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
    // Avoids dividing by zero: with nothing expected, an empty result is perfect and anything else
    // counts as 1.
    if (a.empty()) return b.empty() ? 0 : 1;
    // Two rows of the distance table are enough. After the swap, previous holds the row just
    // finished, so the answer is read from it. "cat" against "cart" gives 1/3; much surplus text
    // can push the rate above 1.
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

// A linear congruential generator whose unsigned arithmetic wraps, so a seed gives the same text
// wherever unsigned has 32 bits, which rand() does not promise. The upper bits are returned
// because the low ones repeat after short periods. Seed 1 yields 16838 first.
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
        // Whole words are added until the length is reached, so a line may run over: at length 10,
        // "the page" has 8 and still takes " book", ending at 13. The words are ASCII, so bytes
        // equal characters.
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
            // Relies on the three punctuation marks standing last in the string; marks added there
            // need a larger number here. A mark picked at either end is replaced by the first
            // character.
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
        // Ends the restart: the second run finds the value 1 and goes on to main.
        if (limit && std::string(limit) == "1") return;
        setenv("OMP_THREAD_LIMIT", "1", 1);
        std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
        std::vector<std::string> args;
        std::string arg;
        while (std::getline(cmdline, arg, '\0')) args.push_back(arg);
        // Without readable arguments the program simply goes on in this process.
        if (args.empty()) return;
        std::vector<char*> argv;
        // The pointers refer to the strings' own buffers, so args must stay unchanged until execv,
        // which also needs the closing null.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Running the process's own image avoids a search by argv[0]. On success this does not
        // return; on failure start-up continues as it was.
        execv("/proc/self/exe", argv.data());
    }
} g_openMpLimit;

}  // namespace
