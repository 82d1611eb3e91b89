#pragma once
// Which of the files the user chose for an import are taken: files already
// listed are skipped, JPEG files above 10 MiB, and pictures whose header
// gives more pixels than yp::base::kMaxPicturePixels (a small PNG can say
// 20000 x 20000); everything else goes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr std::uintmax_t kMaxImportJpegBytes = 10485760;
// Heading of the message naming the pictures refused for their size.
inline constexpr const char* kTooManyPixelsHeading = "像素超过2亿的图片未能导入：%d";

// isListed tells whether a path is in the file list already. Each skipped
// file is logged; those refused for their pixels also go into tooLarge.
std::vector<std::string> FilterImportFiles(const std::vector<std::string>& chosen,
                                           const std::function<bool(const std::string&)>& isListed,
                                           std::vector<std::string>* tooLarge = nullptr);
