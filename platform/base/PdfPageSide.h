#pragma once
// The page sides libHaru accepts, in points. Check a page before adding it:
// a refused size leaves the document in an error state in which drawing on
// the page leaks the library's graphics state.

namespace yp::base {

constexpr double kMinPdfPageSide = 3, kMaxPdfPageSide = 14400;

constexpr bool PdfPageSidesFit(double width, double height) {
    return width >= kMinPdfPageSide && width <= kMaxPdfPageSide && height >= kMinPdfPageSide &&
           height <= kMaxPdfPageSide;
}

}  // namespace yp::base
