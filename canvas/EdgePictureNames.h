#pragma once
// Names of the working pictures of the page-edge previews and saves, and
// the file of a spread's other half.
#include <string>

// The file of the other half of a split spread: the fifth character from
// the end ("IMG_1L.jpg" -> "IMG_1R.jpg") turned from "L" into "R", any other
// character into "L". Names shorter than five characters stay as they are.
std::string OtherHalfPath(const std::string& path);

// The four working pictures of a two-page unfold, in folder: "base" + T +
// "L.jpg" / "R.jpg" and T + "L.jpg" / "R.jpg", T the source's title.
struct SpreadPictureNames {
    std::string leftBase, rightBase, leftResult, rightResult;
};
SpreadPictureNames SpreadNames(const std::string& folder, const std::string& source);

// The single-page unfold preview: "prebase_<tick>.jpg" and "preview_<tick>.jpg".
struct PagePictureNames {
    std::string base, result;
};
PagePictureNames PagePreviewNames(const std::string& folder, unsigned tick);
// The crop preview: N + "_base_<tick>." + E and N + "_dst_<tick>." + E, where
// N and E are the source's file name before and after its first dot.
PagePictureNames CropPreviewNames(const std::string& folder, const std::string& source, unsigned tick);

// The file title (name without folder and last extension).
std::string PictureTitle(const std::string& path);
