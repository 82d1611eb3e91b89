#pragma once
// The synthesis sheet: two captured sides placed onto one A4 or A3 page.
#include <opencv2/core.hpp>

#include <string>

// The source shrunk (never enlarged) to fit box width x height, centred in
// that box of dest at (left, top), area interpolation; the part outside dest
// is left out.
void PasteFitted(const cv::Mat& source, cv::Mat& dest, int left, int top, int boxWidth, int boxHeight);

// The page: paper 1 A3, other values A4, landscape swapping the sides, at
// dpi. With first, a white page of first's picture type gets first in its
// upper (landscape: left) half and second in the other half; without first
// the existing page file is the canvas and second goes into its second
// half. Pictures of another type are converted to the canvas's. The page is
// replaced whole with the resolution dpi (the page's own when dpi < 1).
// 0 when written; -1 when a given picture or the canvas cannot be read
// (nothing is written), -2 when the page cannot be written (the old file
// stays).
int ComposePages(const std::string& first, const std::string& second, const std::string& page, int landscape, int paper,
                 int dpi);
