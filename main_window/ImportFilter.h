#pragma once
// Which of the files the user chose for an import are taken: files already
// listed are skipped, and JPEG files above 10 MiB; everything else goes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr std::uintmax_t kMaxImportJpegBytes = 10485760;

// isListed tells whether a path is in the file list already. Each skipped
// file is logged.
std::vector<std::string> FilterImportFiles(const std::vector<std::string>& chosen,
                                           const std::function<bool(const std::string&)>& isListed);
