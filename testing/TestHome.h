#pragma once
// Every test process runs with HOME, the XDG folders and the runtime folder
// pointed at a fresh temporary folder, so no test touches the real home.
#include <filesystem>
#include <string>

namespace yp::testing {

// The temporary home of this test process (created before main runs).
const std::filesystem::path& TestHome();

// A fresh empty folder under the test home.
std::filesystem::path MakeTempDir(const std::string& hint = "t");

// Source tree and build output folders, as CTest passes them.
std::filesystem::path SourceDir();
std::filesystem::path BinDir();

void WriteFile(const std::filesystem::path& p, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& p);

}  // namespace yp::testing
