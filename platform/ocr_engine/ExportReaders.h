#pragma once
// Readers of the exported files for tests: each gives the text back.
#include <string>
#include <vector>

namespace fre::testing {

std::string ReadFileText(const std::string& path);
// One entry of a zip archive ("" when missing).
std::string ReadZipEntry(const std::string& archive, const std::string& entry);
// The w:t texts of word/document.xml, paragraphs joined by "\n".
std::string DocxText(const std::string& path);
// The page sizes (w, h in twips) of every section.
std::vector<std::pair<int, int>> DocxPageSizes(const std::string& path);
// The shared strings of an XLSX workbook, in table order, joined by "\n".
std::string XlsxStrings(const std::string& path);
// Plain text of an RTF file (groups of \fonttbl skipped, \uN decoded).
std::string RtfText(const std::string& path);
// The lines of a text, runs of white space made one space, blank lines
// and form feeds dropped: how two readings of one page are compared.
std::vector<std::string> TextLines(const std::string& text);
// Runs a program (argv[0] found on PATH) and returns its standard output;
// exitCode receives its exit status.
std::string RunProgram(const std::vector<std::string>& argv, int* exitCode);

}  // namespace fre::testing
