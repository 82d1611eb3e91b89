/*
 * Judges a PDF with the external qpdf program and by searching text for telltale strings; nothing
 * here parses PDF objects itself. PdfaRuleFailures reads the header from the raw bytes, then takes
 * the uncompressed rewrite from PdfAsQdf, which the later rules search. The helpers quote and run
 * shell commands and pull single values out of that text. A broken rule adds a line and checking
 * goes on, except that a failed rewrite ends it.
 */
#include "testing/PdfaChecks.h"

#include "testing/TestHome.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>

namespace yp::testing {
namespace {

// Single quotes keep the shell from interpreting a path; a quote inside closes the string, adds an
// escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Gives the command's exit code, or -1 when it could not be started or did not exit normally, so
// comparing with 0 covers every failure. pclose waits for the command, so its output file is
// complete on return.
int Run(const std::string& command) {
    std::FILE* p = ::popen((command + " > /dev/null 2>&1").c_str(), "r");
    if (!p) return -1;
    const int rc = ::pclose(p);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The value of a literal string entry of the information dictionary.
std::string InfoString(const std::string& qdf, const std::string& key) {
    // An entry that is missing or not written as a literal string gives an empty result, and the
    // caller then skips its comparison.
    std::smatch m;
    const std::regex re("/" + key + " \\(([^)]*)\\)");
    return std::regex_search(qdf, m, re) ? m[1].str() : std::string();
}

std::string XmpValue(const std::string& qdf, const std::string& element) {
    std::smatch m;
    const std::regex re("<" + element + ">([^<]*)</" + element + ">");
    return std::regex_search(qdf, m, re) ? m[1].str() : std::string();
}

// "D:20261215123000+08'00'" as "2026-12-15T12:30:00+08:00".
std::string XmpDateOf(const std::string& d) {
    std::smatch m;
    static const std::regex re("D:(\\d{4})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(Z|([+-])(\\d{2})'(\\d{2})'?)?");
    // The leading "?" keeps a malformed date from equalling an XMP value that repeats the same
    // malformed text.
    if (!std::regex_match(d, m, re)) return "?" + d;
    std::string x =
        m[1].str() + "-" + m[2].str() + "-" + m[3].str() + "T" + m[4].str() + ":" + m[5].str() + ":" + m[6].str();
    if (m[7].str() == "Z") x += "Z";
    // Group 8 is the sign, matched only for a numeric offset; a date without a zone ends after the
    // seconds.
    if (m[8].matched) x += m[8].str() + m[9].str() + ":" + m[10].str();
    return x;
}

}  // namespace

std::string PdfAsQdf(const std::string& pdf) {
    const std::string qdf = (MakeTempDir("qdf") / "f.qdf").string();
    // qpdf also exits nonzero for mere warnings, so such a file yields an empty text too.
    if (Run("qpdf --qdf --object-streams=disable " + Quoted(pdf) + " " + Quoted(qdf)) != 0) return {};
    std::string text = ReadFile(qdf);
    std::filesystem::remove(qdf);
    return text;
}

std::vector<std::string> PdfaRuleFailures(const std::string& pdf, char conformance) {
    std::vector<std::string> failed;
    // Collects instead of stopping, so one call reports several broken rules together.
    auto expect = [&failed](bool ok, const std::string& rule) {
        if (!ok) failed.push_back(rule);
    };
    expect(Run("qpdf --check " + Quoted(pdf)) == 0, "qpdf --check finds faults");
    const std::string raw = ReadFile(pdf);
    const std::size_t eol = raw.find('\n');
    bool binary =
        raw.rfind("%PDF-1.", 0) == 0 && eol != std::string::npos && raw.size() > eol + 5 && raw[eol + 1] == '%';
    // Testing binary first keeps the loop from running when there is no newline; the size check
    // above covers the last index, eol + 5. The cast matters where char is signed, as bytes above
    // 127 would be negative.
    for (std::size_t i = eol + 2; binary && i < eol + 6; ++i) binary = static_cast<unsigned char>(raw[i]) > 127;
    expect(binary, "header: no comment of four bytes above 127 on the second line");
    const std::string qdf = PdfAsQdf(pdf);
    // The rules below that demand a string's absence would pass on an empty text, so checking ends
    // here.
    if (qdf.empty()) {
        failed.push_back("qpdf cannot rewrite the file");
        return failed;
    }
    expect(qdf.find("<pdfaid:part>1</pdfaid:part>") != std::string::npos, "XMP: no pdfaid:part 1");
    expect(qdf.find(std::string("<pdfaid:conformance>") + conformance + "</pdfaid:conformance>") != std::string::npos,
           std::string("XMP: no pdfaid:conformance ") + conformance);
    expect(qdf.find("/S /GTS_PDFA1") != std::string::npos, "no GTS_PDFA1 output intent");
    expect(qdf.find("/DestOutputProfile") != std::string::npos, "the output intent has no profile");
    const std::size_t descriptors = Count(qdf, "/Type /FontDescriptor");
    // The space after each key keeps "/FontFile " from also counting "/FontFile2 ". With one
    // program per descriptor the totals agree; 3 descriptors and 2 programs mean a font without
    // its program.
    const std::size_t programs = Count(qdf, "/FontFile2 ") + Count(qdf, "/FontFile3 ") + Count(qdf, "/FontFile ");
    expect(descriptors == programs, "a font is not embedded (" + std::to_string(descriptors) + " descriptors, " +
                                        std::to_string(programs) + " font programs)");
    expect(qdf.find("/Encrypt") == std::string::npos, "encrypted");
    expect(qdf.find("/SMask") == std::string::npos, "a soft mask (transparency)");
    expect(qdf.find("/S /Transparency") == std::string::npos, "a transparency group");
    expect(qdf.find("/JavaScript") == std::string::npos && qdf.find("/JS ") == std::string::npos, "a script");
    expect(qdf.find("/ID [") != std::string::npos, "no document ID in the trailer");
    const std::string producer = InfoString(qdf, "Producer");
    // An absent entry breaks no rule, but one that is present needs an equal XMP element; a
    // missing element reads as empty and so differs.
    if (!producer.empty())
        expect(XmpValue(qdf, "pdf:Producer") == producer, "Producer differs from the XMP's pdf:Producer");
    const std::string creator = InfoString(qdf, "Creator");
    if (!creator.empty())
        expect(XmpValue(qdf, "xmp:CreatorTool") == creator, "Creator differs from the XMP's xmp:CreatorTool");
    const std::string created = InfoString(qdf, "CreationDate");
    if (!created.empty())
        expect(XmpValue(qdf, "xmp:CreateDate") == XmpDateOf(created), "CreationDate differs from xmp:CreateDate");
    const std::string modified = InfoString(qdf, "ModDate");
    if (!modified.empty())
        expect(XmpValue(qdf, "xmp:ModifyDate") == XmpDateOf(modified), "ModDate differs from xmp:ModifyDate");
    const bool tagged = qdf.find("/StructTreeRoot") != std::string::npos;
    if (conformance == 'A') {
        expect(tagged, "conformance A without a structure tree");
        expect(qdf.find("/Marked true") != std::string::npos, "conformance A without /MarkInfo /Marked true");
        expect(qdf.find("/Lang (") != std::string::npos, "conformance A without a language");
        expect(qdf.find("/MCID 0") != std::string::npos, "conformance A without marked content");
    } else {
        // Any conformance letter other than 'A' comes here.
        expect(!tagged, "a structure tree in conformance B");
    }
    return failed;
}

}  // namespace yp::testing
