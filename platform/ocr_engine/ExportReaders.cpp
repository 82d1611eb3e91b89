/*
 * Turns exported files back into plain text or numbers and runs outside programs to capture what
 * they print. The DOCX and XLSX readers pull one XML entry out of the zip archive, and the text
 * ones then walk its element tree with a shared recursive collector, while page sizes are found by
 * plain string search. RTF is scanned in one pass with a stack of group states. Failures to open,
 * unpack or parse give an empty result, so a caller can't tell them from an empty document.
 */
#include "platform/ocr_engine/ExportReaders.h"

#include "platform/ocr_engine/OcrModel.h"

#include <spawn.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>
#include <zip.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

extern char** environ;

namespace fre::testing {

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadZipEntry(const std::string& archive, const std::string& entry) {
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (!zip) return "";
    std::string out;
    zip_stat_t st;
    if (zip_stat(zip, entry.c_str(), 0, &st) == 0) {
        zip_file_t* file = zip_fopen(zip, entry.c_str(), 0);
        if (file) {
            out.resize(st.size);
            // zip_fread returns -1 on failure, so the buffer, sized beforehand to the unpacked
            // length, is cut to what really arrived, or to nothing.
            zip_int64_t n = zip_fread(file, out.data(), st.size);
            out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            zip_fclose(file);
        }
    }
    zip_close(zip);
    return out;
}

namespace {
// Walks siblings in a loop and children by recursion, so text comes out in document order. The
// newline is added after the children, which puts it behind all text of the block: a w:p holding
// the runs "a" and "b" gives "ab\n".
void Collect(const tinyxml2::XMLElement* e, const char* textTag, const char* blockTag, std::string* out) {
    for (; e; e = e->NextSiblingElement()) {
        if (std::string(e->Name()) == textTag && e->GetText()) *out += e->GetText();
        Collect(e->FirstChildElement(), textTag, blockTag, out);
        if (std::string(e->Name()) == blockTag) *out += "\n";
    }
}
}  // namespace

std::string DocxText(const std::string& path) {
    tinyxml2::XMLDocument doc;
    std::string xml = ReadZipEntry(path, "word/document.xml");
    if (doc.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS) return "";
    std::string out;
    Collect(doc.RootElement(), "w:t", "w:p", &out);
    return out;
}

std::vector<std::pair<int, int>> DocxPageSizes(const std::string& path) {
    std::vector<std::pair<int, int>> sizes;
    std::string xml = ReadZipEntry(path, "word/document.xml");
    std::size_t at = 0;
    while ((at = xml.find("<w:pgSz w:w=\"", at)) != std::string::npos) {
        // Skips the 13 characters of the search text to stand on the width's first digit; stoi
        // stops at the closing quote. The search expects w:w to be the first attribute.
        at += 13;
        int w = std::stoi(xml.substr(at));
        std::size_t h = xml.find("w:h=\"", at);
        sizes.emplace_back(w, std::stoi(xml.substr(h + 5)));
    }
    return sizes;
}

std::string XlsxStrings(const std::string& path) {
    tinyxml2::XMLDocument doc;
    std::string xml = ReadZipEntry(path, "xl/sharedStrings.xml");
    if (doc.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS) return "";
    std::string out;
    Collect(doc.RootElement(), "t", "si", &out);
    return out;
}

std::string RtfText(const std::string& path) {
    std::string rtf = ReadFileText(path), out;
    // One flag per open group, with a bottom entry that is never popped, so back() stays valid
    // even with surplus closing braces. A new group inherits its parent's flag, and closing it
    // restores the parent's.
    std::vector<bool> skip{false};
    int pendingSkip = 0;
    for (std::size_t i = 0; i < rtf.size();) {
        char c = rtf[i];
        if (c == '{') {
            skip.push_back(skip.back());
            ++i;
        } else if (c == '}') {
            if (skip.size() > 1) skip.pop_back();
            ++i;
        } else if (c == '\\') {
            ++i;
            if (i + 2 < rtf.size() && rtf[i] == '\'') {  // \'hh: one byte of the code page
                if (!skip.back()) out += static_cast<char>(std::strtol(rtf.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 3;
                continue;
            }
            if (i < rtf.size() && !std::isalpha(static_cast<unsigned char>(rtf[i]))) {
                if (!skip.back()) out += rtf[i];
                ++i;
                continue;
            }
            std::string word;
            while (i < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i]))) word += rtf[i++];
            std::string number;
            if (i < rtf.size() && (rtf[i] == '-' || std::isdigit(static_cast<unsigned char>(rtf[i])))) {
                number += rtf[i++];
                while (i < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[i]))) number += rtf[i++];
            }
            // A single space after a control word ends the word and is not text; a second one
            // would be.
            if (i < rtf.size() && rtf[i] == ' ') ++i;
            if (word == "fonttbl") skip.back() = true;
            if (skip.back()) continue;
            if (word == "par" || word == "line" || word == "page" || word == "sect") out += "\n";
            if (word == "tab") out += "\t";
            if (word == "u" && !number.empty()) {
                int v = std::stoi(number);
                // RTF writes the UTF-16 unit as a signed 16-bit number, so -10179 means 55357, or
                // 0xD83D.
                char32_t unit = static_cast<char16_t>(v < 0 ? v + 65536 : v);
                if (unit >= 0xDC00 && unit < 0xE000 && pendingSkip) {
                    out += EncodeUtf8(0x10000 + ((pendingSkip - 0xD800) << 10) + (unit - 0xDC00));
                    pendingSkip = 0;
                } else if (unit >= 0xD800 && unit < 0xDC00) {
                    pendingSkip = static_cast<int>(unit);
                } else {
                    out += EncodeUtf8(unit);
                }
                // The fallback character, bare or as a hex escape.
                if (i < rtf.size() && rtf[i] == '?')
                    ++i;
                else if (rtf.compare(i, 2, "\\'") == 0 && i + 4 <= rtf.size())
                    i += 4;
            }
        } else {
            if (!skip.back() && c != '\n' && c != '\r') out += c;
            ++i;
        }
    }
    return out;
}

std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    auto finish = [&]() {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        line.clear();
    };
    for (char c : text) {
        if (c == '\n' || c == '\f') {
            finish();
        } else if (c == ' ' || c == '\t') {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += c;
        }
    }
    finish();
    return lines;
}

std::string RunProgram(const std::vector<std::string>& argv, int* exitCode) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end before reading, or read would never report the end of
    // the output.
    close(pipeFds[1]);
    std::string out;
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    // Waiting comes after the output is drained, because a child that fills the pipe would block
    // and never exit. A failed start or a death by signal is reported as -1.
    if (rc == 0) waitpid(pid, &status, 0);
    if (exitCode) *exitCode = rc == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

}  // namespace fre::testing
