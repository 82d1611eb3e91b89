// Flattened camera pages read through the engine against the tesseract
// program's defaults on the same picture: the engine may read better, never
// clearly worse. The pages are where the two used to differ: small print
// under the fixed preset (a stored 96 dpi page recognised as 300 dpi) and
// large print by a dark gutter under the automatic preset (an adaptive
// threshold window narrower than a letter), and tables (table finding
// turned off under the fixed preset, the adaptive threshold's layout on an
// evenly lit page under the automatic one).
#ifdef YP_HAVE_CAMERA_PAGE
#include "platform/ocr_engine/CameraTestPage.h"
#include "platform/ocr_engine/EngineRun.h"
#include "platform/ocr_engine/FREngine.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cstdlib>
#include <future>
#include <sstream>

#include "testing/TestHome.h"

extern "C" HRESULT InitializeEngine(const char*, const char*, int, IFREngine**);
extern "C" HRESULT DeinitializeEngine();

namespace fre {
namespace {

// How the page lies under the camera.
struct Photo {
    float lift, gutter, tilt, rotation;
    unsigned seed;
};

void Photograph(const Photo& photo, testing::CameraPageSetup* setup) {
    setup->seed = photo.seed;
    setup->lift = photo.lift;
    setup->gutter = photo.gutter;
    setup->tiltDeg = photo.tilt;
    setup->rotationDeg = photo.rotation;
}

// The engine's text export of a picture under a preset; false on a failure.
bool EngineText(IFREngine* engine, const std::string& picture, bool automatic, const std::string& path,
                std::string* text, std::string* error) {
    IFRDocument* document = testing::RecognizeWithPreset(engine, {picture}, "English", automatic, 1, error);
    const bool exported = document && testing::ExportText(engine, document, path, text);
    if (document) document->Release();
    return exported;
}

struct Case {
    const char* name;
    const char* font;
    int points;
    unsigned pageSeed;
    Photo photo;
    bool automatic;
    double bandTop, bandHeight;  // the part of the page read, fractions of its height
    std::vector<testing::TestFigure> figures = {};
};

// The band of lines of the page between top and top + height: a crop of the
// flattened picture with its stored resolution, and the lines it shows.
bool CropBand(const testing::CameraPage& page, int lineCount, double top, double height, const std::string& path,
              std::string* text) {
    Pix* pix = pixRead(page.flattened.c_str());
    if (!pix) return false;
    const int h = pixGetHeight(pix);
    Box* box = boxCreate(0, static_cast<int>(top * h), pixGetWidth(pix), static_cast<int>(height * h));
    Pix* band = pixClipRectangle(pix, box, nullptr);
    boxDestroy(&box);
    pixDestroy(&pix);
    const bool ok = band && pixWrite(path.c_str(), band, IFF_PNG) == 0;
    pixDestroy(&band);
    // The lines wholly inside the band (the text starts below a margin of
    // 200 of 3508 rows and runs evenly down the page).
    std::istringstream lines(page.text);
    std::string line;
    text->clear();
    for (int i = 0; std::getline(lines, line); ++i) {
        const double middle = (200 + (i + 0.5) * (3108.0 / lineCount)) / 3508.0;
        if (middle > top + 0.012 && middle < top + height - 0.012) *text += line + "\n";
    }
    return ok;
}

TEST(CameraPageTest, EngineReadsFlattenedCameraPagesAsWellAsTheProgram) {
    setenv("OMP_THREAD_LIMIT", "1", 1);
    const std::string dir = yp::testing::MakeTempDir("camerapages").string();
    const Case cases[] = {
        {"small print, fixed preset",
         "/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed.ttf",
         6,
         60,
         {0.03f, 0.15f, 3.f, 0.5f, 800},
         false,
         0.30,
         0.22},
        {"large print by a dark gutter, automatic preset",
         "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
         14,
         53,
         {0.15f, 0.4f, 3.f, 0.5f, 703},
         true,
         0.0,
         1.0},
        {"a plot with a dark shaded area and a drawing, automatic preset",
         "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
         11,
         51,
         {0.05f, 0.15f, 2.f, 0.f, 722},
         true,
         0.0,
         1.0,
         {{testing::TestFigure::Plot, 8, 1300, 11, 4, 90}, {testing::TestFigure::Drawing, 20, 1000, 11, 4}}},
    };
    IFREngine* engine = nullptr;
    ASSERT_EQ(InitializeEngine("", "", 0, &engine), S_OK);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::CameraPageSetup setup;
        setup.page = c.figures.empty() ? testing::EnglishA4Page(c.font, c.points, 0, c.pageSeed)
                                       : testing::EnglishA4PageWithFigures(c.font, c.points, c.pageSeed, c.figures);
        Photograph(c.photo, &setup);
        testing::CameraPage page;
        std::string error, truth, ours, theirs;
        const std::string name = "page" + std::to_string(index++);
        ASSERT_TRUE(testing::MakeCameraPage(setup, dir, name, &page, &error)) << error;
        const std::string band = dir + "/" + name + "-band.png";
        ASSERT_TRUE(CropBand(page, static_cast<int>(setup.page.lines.size()), c.bandTop, c.bandHeight, band, &truth));
        ASSERT_FALSE(truth.empty());
        // The program reads the picture while the engine does.
        auto program = std::async(std::launch::async, [&] {
            return testing::ProgramText(band, "eng", {}, dir + "/" + name + "-program", &theirs);
        });
        const bool exported = EngineText(engine, band, c.automatic, dir + "/" + name + ".txt", &ours, &error);
        ASSERT_TRUE(program.get());
        ASSERT_TRUE(exported) << error;
        const double engineCer = testing::CharacterErrorRate(truth, ours, false);
        const double programCer = testing::CharacterErrorRate(truth, theirs, false);
        EXPECT_LE(engineCer, programCer + 0.01) << "engine " << engineCer << ", program " << programCer << "\n" << ours;
    }
    engine->Release();
    EXPECT_EQ(DeinitializeEngine(), S_OK);
}

// Tesseract reads a table column by column, in blocks whose order moves with
// the page's layout analysis: its reading of the flat page is the truth. The
// fixed preset read the first with table finding off; the automatic one read
// the evenly lit second with the adaptive threshold, whose layout put a
// column's block elsewhere.
TEST(CameraPageTest, TablesReadAsWellAsTheProgram) {
    setenv("OMP_THREAD_LIMIT", "1", 1);
    const std::string dir = yp::testing::MakeTempDir("cameratable").string();
    struct Table {
        const char* name;
        int points, width, height;
        unsigned pageSeed;
        Photo photo;
        bool automatic;
    } const tables[] = {
        {"16 MP, 7 pt, lifted, fixed preset", 7, 4608, 3456, 70, {0.1f, 0.3f, 3.f, -1.f, 720}, false},
        {"8 MP, 9 pt, evenly lit, automatic preset", 9, 3264, 2448, 58, {0.02f, 0.2f, 2.f, 0.5f, 708}, true},
    };
    IFREngine* engine = nullptr;
    ASSERT_EQ(InitializeEngine("", "", 0, &engine), S_OK);
    int index = 0;
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        testing::CameraPageSetup setup;
        setup.page = testing::EnglishA4Table(t.points, t.pageSeed);
        setup.cameraWidth = t.width;
        setup.cameraHeight = t.height;
        Photograph(t.photo, &setup);
        testing::CameraPage page;
        std::string error, truth, ours, theirs;
        const std::string name = "table" + std::to_string(index++);
        ASSERT_TRUE(testing::MakeCameraPage(setup, dir, name, &page, &error)) << error;
        auto program = std::async(std::launch::async, [&] {
            return testing::ProgramText(page.flat, "eng", {}, dir + "/" + name + "-flat", &truth) &&
                   testing::ProgramText(page.flattened, "eng", {}, dir + "/" + name + "-program", &theirs);
        });
        const bool exported = EngineText(engine, page.flattened, t.automatic, dir + "/" + name + ".txt", &ours, &error);
        ASSERT_TRUE(program.get());
        ASSERT_TRUE(exported) << error;
        const double engineCer = testing::CharacterErrorRate(truth, ours, false);
        const double programCer = testing::CharacterErrorRate(truth, theirs, false);
        EXPECT_LE(engineCer, programCer + 0.01) << "engine " << engineCer << ", program " << programCer;
    }
    engine->Release();
    EXPECT_EQ(DeinitializeEngine(), S_OK);
}

}  // namespace
}  // namespace fre
#endif
