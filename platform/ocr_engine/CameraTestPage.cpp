/*
 * Lays out A4 test pages as plain settings and turns one into a flattened camera picture on disk.
 * EnglishA4Page fixes the geometry and draws the text lines from a seed; the figure and table
 * variants call it first and then rework its lines, so they share its margins and spacing.
 * MakeCameraPage passes such a page through files in one folder: the truth text, the flat PNG, the
 * photo JPEG and the unfolded JPEG. Each step reads what the one before it wrote, so their order
 * is fixed, and the first failing step ends the run.
 */
#include "platform/ocr_engine/CameraTestPage.h"

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/pagora/BookPhoto.h"
#include "platform/pagora/Pagora.h"

namespace fre::testing {

TestPageSetup EnglishA4Page(const std::string& fontPath, int pointSize, int lines, unsigned seed) {
    TestPageSetup setup;
    setup.fontPath = fontPath;
    setup.pointSize = pointSize;
    setup.widthPx = 2480;
    setup.heightPx = 3508;
    setup.marginPx = 200;
    setup.lineSpacingPercent = 130;
    // As many lines and characters as fit between the margins (DejaVu: a
    // line is 1.17 em high, a character at most 0.62 em wide; a line may
    // run a word past its length).
    const double em = pointSize * 300.0 / 72.0;
    // At 10 points an em is 41.67 px, so 3108 px of height hold 49 spaced lines, less one in
    // reserve: 48. The width gives 80 characters, less 12 for a word running over: 68.
    if (lines <= 0) lines = static_cast<int>((setup.heightPx - 2 * setup.marginPx) / (em * 1.17 * 1.3)) - 1;
    const int perLine = static_cast<int>((setup.widthPx - 2 * setup.marginPx) / (em * 0.62)) - 12;
    setup.lines = DenseEnglishLines(lines, perLine, seed);
    return setup;
}

TestPageSetup EnglishA4PageWithFigures(const std::string& fontPath, int pointSize, unsigned seed,
                                       const std::vector<TestFigure>& figures) {
    TestPageSetup setup = EnglishA4Page(fontPath, pointSize, 0, seed);
    // Each figure takes its height and a line (1.17 em); lines are 1.3 lines apart.
    const double line = pointSize * 300.0 / 72.0 * 1.17;
    double taken = 0;
    for (const auto& figure : figures) taken += figure.heightPx + line;
    // Rounded up so that the figures never overlap text. At 10 points a 600 px figure takes 648.75
    // px, or 10.2 line steps of 63.375 px, and 11 lines are dropped.
    const auto dropped = static_cast<std::size_t>(std::ceil(taken / (line * 1.3)));
    setup.lines.resize(setup.lines.size() > dropped ? setup.lines.size() - dropped : 0);
    setup.figures = figures;
    return setup;
}

TestPageSetup EnglishA4Table(int pointSize, unsigned seed) {
    TestPageSetup setup = EnglishA4Page("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", pointSize, 0, seed);
    // Cells from the words of the page's own lines, padded to their columns.
    const int width = static_cast<int>((setup.widthPx - 2 * setup.marginPx) / (pointSize * 300.0 / 72.0 * 0.61));
    const int column = width / 4;
    std::vector<std::string> rows;
    unsigned n = seed;
    for (const auto& line : setup.lines) {
        std::vector<std::string> words;
        for (std::size_t at = 0; at < line.size();) {
            std::size_t end = line.find(' ', at);
            if (end == std::string::npos) end = line.size();
            words.push_back(line.substr(at, end - at));
            at = end + 1;
        }
        std::string row;
        for (int c = 0; c < 4; ++c) {
            // Unsigned arithmetic wraps by definition, so a seed gives the same numbers
            // everywhere. The high bits are used because the low ones of such a generator repeat
            // quickly.
            n = n * 1103515245u + 12345u;
            std::string cell = c % 2 == 0 ? words[std::size_t(c) % words.size()]
                                          : std::to_string((n >> 16) % 9000 + 10) + (c == 3 ? ".50" : "");
            // Cutting to two less than the column leaves a gap once the cell is padded. At 10
            // points a column is 20 characters: a longer word keeps 18, and one of 19 still has a
            // space after it.
            if (static_cast<int>(cell.size()) >= column) cell.resize(std::size_t(column - 2));
            if (c < 3) cell.resize(std::size_t(column), ' ');
            row += cell;
        }
        rows.push_back(row);
    }
    setup.lines = rows;
    return setup;
}

bool MakeCameraPage(const CameraPageSetup& setup, const std::string& folder, const std::string& name, CameraPage* out,
                    std::string* error) {
    const std::string flat = folder + "/" + name + "-flat.png";
    const std::string photo = folder + "/" + name + "-photo.jpg";
    out->flat = flat;
    out->flattened = folder + "/" + name + ".jpg";
    out->text.clear();
    for (const auto& line : setup.page.lines) out->text += line + "\n";
    // The truth beside the pictures, for a look at a failure.
    std::ofstream(folder + "/" + name + "-truth.txt") << out->text;
    if (!RenderTestPage(setup.page, flat, error)) return false;
    const cv::Mat raster = cv::imread(flat, cv::IMREAD_COLOR);
    if (raster.empty()) {
        *error = "cannot read back " + flat;
        return false;
    }
    pg::photo::PhotoSetup s;
    s.size = {setup.cameraWidth, setup.cameraHeight};
    s.seed = setup.seed;
    s.lift = setup.lift;
    s.gutter = setup.gutter;
    s.tiltDeg = setup.tiltDeg;
    s.tiltSideDeg = setup.tiltDeg * 0.4f;
    s.rotationDeg = setup.rotationDeg;
    const pg::photo::Photo shot = pg::photo::TakePhoto(s, raster);
    if (FILE* f = std::fopen(photo.c_str(), "wb")) {
        const bool whole = std::fwrite(shot.jpeg.data(), 1, shot.jpeg.size(), f) == shot.jpeg.size();
        // fclose comes first in the test, so the file is closed after a short write too. Its
        // result counts because buffered bytes may fail to reach the disk only then.
        if (std::fclose(f) != 0 || !whole) {
            *error = "cannot write " + photo;
            return false;
        }
    } else {
        *error = "cannot write " + photo;
        return false;
    }
    ImageProcessParam param{};
    param.nParam76 = 2;
    param.nJpegQuality = 90;
    // A picture left by an earlier run would satisfy the exists() test below even if the unfold
    // call wrote nothing.
    std::filesystem::remove(out->flattened);
    const int rc = PG_UnfoldPageByEdge_W(photo.c_str(), nullptr, out->flattened.c_str(), &param);
    if (rc != PG_OK || !std::filesystem::exists(out->flattened)) {
        *error = "the unfold call failed with " + std::to_string(rc) + " on " + photo;
        return false;
    }
    return true;
}

}  // namespace fre::testing
