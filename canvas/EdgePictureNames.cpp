/*
 * Builds path strings out of a folder, a source path and a tick, and touches no file on disk.
 * Names that carry a title take it from PictureTitle, except the crop preview, which splits the
 * file name itself; Join then puts the folder in front.
 */
#include "canvas/EdgePictureNames.h"

#include <filesystem>

namespace {

// Only "/" counts as a closing separator, and an empty folder gives the bare name, not a path from
// the root.
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

std::string OtherHalfPath(const std::string& path) {
    if (path.size() < 5) return path;
    std::string other = path;
    // In "a1L.jpg", seven characters long, this is index 2, the "L" before the dot.
    char& c = other[other.size() - 5];
    c = c == 'L' ? 'R' : 'L';
    return other;
}

std::string PictureTitle(const std::string& path) { return std::filesystem::path(path).stem().string(); }

SpreadPictureNames SpreadNames(const std::string& folder, const std::string& source) {
    const std::string t = PictureTitle(source);
    return SpreadPictureNames{Join(folder, "base" + t + "L.jpg"), Join(folder, "base" + t + "R.jpg"),
                              Join(folder, t + "L.jpg"), Join(folder, t + "R.jpg")};
}

PagePictureNames PagePreviewNames(const std::string& folder, unsigned tick) {
    const std::string t = std::to_string(tick);
    return PagePictureNames{Join(folder, "prebase_" + t + ".jpg"), Join(folder, "preview_" + t + ".jpg")};
}

PagePictureNames CropPreviewNames(const std::string& folder, const std::string& source, unsigned tick) {
    const std::string name = std::filesystem::path(source).filename().string();
    // PictureTitle cuts at the last dot, this at the first: "a.b.jpg" gives n "a" and e "b.jpg".
    const std::size_t dot = name.find('.');
    const std::string n = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string e = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    const std::string t = std::to_string(tick);
    return PagePictureNames{Join(folder, n + "_base_" + t + "." + e), Join(folder, n + "_dst_" + t + "." + e)};
}
