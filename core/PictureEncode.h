#pragma once
// Pictures encoded into the file they replace whole.
#include <opencv2/core.hpp>

#include <string>
#include <vector>

// Encodes the picture by the path's extension with the image library's
// parameters and replaces the file through a temporary file beside it
// (flushed, renamed; on failure the old file stays), with the resolution
// written in when dpi >= 1. The bytes are those of cv::imencode followed by
// WriteJpegAtomically. An 8-bit grey or BGR picture going to a JPEG with at
// most a quality among the parameters is encoded straight into the
// temporary file, its disk write started as it grows.
bool WritePictureAtomically(const std::string& path, const cv::Mat& picture, const std::vector<int>& params, int dpi);
