#include "core/SavedEdits.h"

#include <filesystem>

namespace fs = std::filesystem;

std::string SavedEditPath(const ImageUnitCells& record) {
    const std::string& page = !record.strBasePath.empty() ? record.strBasePath : record.strImportCopyPath;
    if (page.empty()) return {};
    const fs::path path(page);
    return (path.parent_path() / "saved" / path.filename()).string();
}

std::string WithSavedEdits(const ImageUnitCells& record, const std::string& fallback) {
    const std::string saved = SavedEditPath(record);
    std::error_code ec;
    return !saved.empty() && fs::is_regular_file(saved, ec) ? saved : fallback;
}

void ForgetSavedEdits(const ImageUnitCells& record) {
    const std::string saved = SavedEditPath(record);
    std::error_code ec;
    if (!saved.empty()) fs::remove(saved, ec);
}
