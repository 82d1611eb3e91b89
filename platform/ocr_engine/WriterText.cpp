// Plain text: UTF-8, one recognised line per line, a blank line between
// paragraphs and between pages. The paragraphs are the recognised ones, also
// when the office writers' synthesis takes every line as a paragraph.
#include "platform/ocr_engine/OcrModel.h"

#include <cstdio>
#include <memory>

namespace fre {

std::string WriteText(const std::vector<OcrPage>& pages, const std::string& path, const PageWrittenFn& written) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return "cannot create " + path;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::string text;
        if (p > 0) text += "\n";
        bool first = true;
        for (const auto& block : pages[p].blocks) {
            for (const auto& paragraph : block.paragraphs) {
                std::string lines;
                for (const auto& line : paragraph.lines)
                    if (!line.words.empty()) lines += LineText(line) + "\n";
                if (lines.empty()) continue;
                if (!first) text += "\n";
                first = false;
                text += lines;
            }
        }
        if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) return "cannot write " + path;
        if (written && !written(static_cast<int>(p))) return "cancelled";
    }
    if (std::fflush(file.get()) != 0) return "cannot write " + path;
    return "";
}

}  // namespace fre
