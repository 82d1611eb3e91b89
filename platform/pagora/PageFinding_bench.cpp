// Page finding on book photos as people take them: every layout (flat,
// lifted, spread, thick spread) under every lamp colour and stress (turned
// book, one-sided lamp, thumbs, figures, all at once), and pages over the
// platen's edge onto a desk, at 2 MP. Per stress: pages lost (a call refused
// a page that is there) and outlines returned as success that are not the
// page (a corner off by more than 1 % of the diagonal, or a flattened page
// off its proportions by more than 4 %).
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

#include "platform/pagora/BookPhotoGrid.h"
#include "platform/pagora/Pagora.h"
#include "platform/pagora/PagoraBenchSupport.h"

namespace {

using namespace pg::bench;
using namespace pg::photo;

struct Tally {
    int cells = 0, lost = 0, wrong = 0;
    float worst = 0;  // largest corner error of a success, fraction of the diagonal
};

std::string Write(const std::string& name, const Photo& photo) {
    const std::string path = OutPath(name);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(photo.jpeg.data(), 1, photo.jpeg.size(), f);
        std::fclose(f);
    }
    return path;
}

// Judges the outline and the flattened pages of one photo; refused tells
// whether any call gave up, wrong whether any success was not the page.
void Judge(const Photo& photo, const std::string& src, bool& refused, bool& wrong, float& worst) {
    refused = wrong = false;
    auto record = std::make_unique<EdgeAdjustRecord>();
    if (PG_DetectEdge4UnfoldPage_W(src.c_str(), record.get()) != PG_OK) {
        refused = true;
    } else {
        const auto found = RecordCorners(*record, photo.spread);
        for (std::size_t k = 0; k < found.size() && k < photo.pages.size(); ++k) {
            const float e = CornerDistance(found[k], photo.pages[k].corners) / Diagonal(photo.pages[k]);
            worst = std::max(worst, e);
            wrong = wrong || e > 0.01f;
        }
    }
    ImageProcessParam p{};
    p.nParam76 = 2;
    p.nJpegQuality = 85;
    const std::string o1 = OutPath("pf-o1.jpg"), o2 = OutPath("pf-o2.jpg");
    std::remove(o1.c_str());
    std::remove(o2.c_str());
    const int rc = photo.spread ? PG_UnfoldPage2HalfByEdge_W(src.c_str(), nullptr, nullptr, o1.c_str(), o2.c_str(), &p)
                                : PG_UnfoldPageByEdge_W(src.c_str(), nullptr, o1.c_str(), &p);
    if (rc != PG_OK) {
        refused = true;
        return;
    }
    for (std::size_t k = 0; k < photo.pages.size(); ++k) {
        const cv::Mat out = cv::imread(k == 0 ? o1 : o2);
        const cv::Size flat = photo.pages[k].flatSize;
        const double want = double(flat.width) / flat.height;
        if (out.empty() || std::abs(double(out.cols) / out.rows - want) > 0.04 * want) wrong = true;
    }
}

std::string Line(const std::string& label, const Tally& t) {
    char b[160];
    std::snprintf(b, sizeof b, "  %-22s %3d cells: %2d lost, %2d wrong success, worst corner of a success %.2f%%\n",
                  label.c_str(), t.cells, t.lost, t.wrong, t.worst * 100);
    return b;
}

std::string PageFindingQuality() {
    static const char* stresses[] = {"none",   "turned 8 deg", "lamp at the left", "lamp at the right",
                                     "thumbs", "figures",      "all at once"};
    static const char* layouts[] = {"flat page", "lifted page", "spread", "thick spread, lift 0.25"};
    std::map<int, Tally> byStress, byLayout;
    Tally all, overhang;
    std::ostringstream worstCells;
    std::uint64_t seed = 500;
    for (int layout = 0; layout < 4; ++layout)
        for (int lamp = 0; lamp < kLampColours; ++lamp)
            for (int stress = 0; stress < 7; ++stress) {
                GridCell c{Layout(layout), lamp, Stress(stress), seed++, {1632, 1224}};
                const Photo photo = TakePhoto(GridCellSetup(c));
                const std::string src = Write("pf.jpg", photo);
                bool refused = false, wrong = false;
                float worst = 0;
                Judge(photo, src, refused, wrong, worst);
                for (Tally* t : {&byStress[stress], &byLayout[layout], &all}) {
                    ++t->cells;
                    t->lost += refused;
                    t->wrong += wrong && !refused;
                    if (!refused) t->worst = std::max(t->worst, worst);
                }
                if (refused || wrong) worstCells << " " << GridCellName(c) << (refused ? "(lost)" : "(wrong)");
            }
    for (int layout = 0; layout < 3; ++layout)
        for (int desk = 0; desk < 3; ++desk)
            for (float over : {0.02f, 0.04f, 0.06f}) {
                const Photo photo = TakePhoto(OverhangSetup(Layout(layout), desk, over, {1632, 1224}));
                bool refused = false, wrong = false;
                float worst = 0;
                Judge(photo, Write("pf-over.jpg", photo), refused, wrong, worst);
                ++overhang.cells;
                overhang.lost += refused;
                overhang.wrong += wrong && !refused;
            }
    std::string out;
    for (int s = 0; s < 7; ++s) out += Line(stresses[s], byStress[s]);
    for (int l = 0; l < 4; ++l) out += Line(layouts[l], byLayout[l]);
    out += Line("all cells", all);
    char b[200];
    std::snprintf(b, sizeof b,
                  "  over the platen's edge %3d cells: %2d refused, %2d wrong success (goal: no wrong success) %s\n",
                  overhang.cells, overhang.lost, overhang.wrong, overhang.wrong == 0 ? "met" : "MISSED");
    out += b;
    out += "  cells lost or wrong:" + worstCells.str() + "\n";
    return out;
}
int q = AddQuality("page finding on book photos as people take them", PageFindingQuality);

}  // namespace
