// Plain text: UTF-8, one recognised line per line, a blank line between
// paragraphs and between pages. Paragraphs are told by the page's layout,
// whatever the recognition grouped: a line that stands further below the one
// before than the page's lines stand apart, one indented where the line
// before was not, or one that starts a new column begins a paragraph.
#include "platform/ocr_engine/OcrModel.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace fre {
namespace {

int Median(std::vector<int> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

std::string PageText(const OcrPage& page) {
    struct Line {
        const OcrLine* line;
        int block;
    };
    std::vector<Line> lines;
    for (std::size_t b = 0; b < page.blocks.size(); ++b)
        for (const auto& paragraph : page.blocks[b].paragraphs)
            for (const auto& line : paragraph.lines)
                if (!line.words.empty()) lines.push_back({&line, static_cast<int>(b)});
    std::vector<int> heights, gaps;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        heights.push_back(lines[i].line->box.Height());
        if (i > 0 && lines[i].line->box.y0 >= lines[i - 1].line->box.y1)  // the next line down
            gaps.push_back(lines[i].line->box.y0 - lines[i - 1].line->box.y1);
    }
    const int height = std::max(1, Median(heights)), gap = std::max(0, Median(gaps));
    std::vector<int> blockLeft(page.blocks.size(), 1 << 30);
    for (const Line& l : lines) blockLeft[l.block] = std::min(blockLeft[l.block], l.line->box.x0);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Box& box = lines[i].line->box;
        if (i > 0) {
            const Box& before = lines[i - 1].line->box;
            const int left = blockLeft[lines[i].block];
            const bool apart = box.y0 - before.y1 > gap + height / 2;
            const bool column = box.y1 <= before.y0;
            const bool indented = box.x0 - left > height && before.x0 - left <= height / 2;
            if (apart || column || indented) text += "\n";
        }
        text += LineText(*lines[i].line) + "\n";
    }
    return text;
}

}  // namespace

std::string WriteText(const std::vector<OcrPage>& pages, const std::string& path, const PageWrittenFn& written) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return "cannot create " + path;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::string text = (p > 0 ? "\n" : "") + PageText(pages[p]);
        if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) return "cannot write " + path;
        if (written && !written(static_cast<int>(p))) return "cancelled";
    }
    if (std::fflush(file.get()) != 0) return "cannot write " + path;
    return "";
}

}  // namespace fre
