#pragma once
// What an archival PDF of part 1 must hold, checked on the file: qpdf finds
// no fault; the binary header comment; the XMP identification of the part
// and conformance; an output intent with its profile; every font embedded;
// no encryption, transparency or scripts; a document ID; the information
// entries and the XMP saying the same; for conformance A a structure tree,
// marked content and a language (and for B no structure tree).
#include <string>
#include <vector>

namespace yp::testing {

// One line per rule the file breaks; empty when it keeps them all.
std::vector<std::string> PdfaRuleFailures(const std::string& pdf, char conformance);

// The file with every object uncompressed as qpdf's QDF form writes it
// (empty when qpdf fails).
std::string PdfAsQdf(const std::string& pdf);

}  // namespace yp::testing
