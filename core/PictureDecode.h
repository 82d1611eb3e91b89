#pragma once
// The platform's picture decoder (FreeImage) into image-library pictures.
#include <opencv2/core.hpp>

#include <string>

// Decodes the file into an 8-bit picture, top row first: grey pictures (1-bit
// and grey 8-bit included) one channel, palette and other pictures three,
// pictures with alpha four. jpegSizeHint > 0 lets a JPEG decode at reduced
// scale, no smaller than that many pixels on its shorter side (fast DCT).
// False when the file is not a picture the decoder reads.
bool DecodePicture(const std::string& path, cv::Mat& picture, int jpegSizeHint = 0);
