#pragma once
// The page the colour modes start from, with the user's saved edits: a
// turn, cut or adjustment saved into the picture is made to the unconverted
// page too and kept beside it, so a later colour mode does not undo it. The
// record's base picture and import copy stay as they were captured or
// imported.
#include "core/ImageUnitCells.h"

#include <functional>
#include <string>

// "<folder of the base or import copy>/saved/<its name>"; "" without either.
std::string SavedEditPath(const ImageUnitCells& record);
// The saved edits when they are on disk, else fallback.
std::string WithSavedEdits(const ImageUnitCells& record, const std::string& fallback);
// Deletes the saved edits (the page starts again from its base picture).
void ForgetSavedEdits(const ImageUnitCells& record);

// A tool rewrote file, the picture of a list entry, in place. The page its
// colour modes start from follows: while the entry shows the page's own
// colours (colour mode 0) that page becomes a copy of the file; for a
// converted entry redo makes the same change to a copy of the page (in
// place, at the path it is given; true when done), and where it cannot the
// page becomes a copy of the file. Nothing for a file that is no list
// entry's or an entry without a base picture or import copy.
void FollowRewrittenPicture(const std::string& file, const std::function<bool(const std::string& page)>& redo);
