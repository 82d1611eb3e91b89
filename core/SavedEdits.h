#pragma once
// The page the colour modes start from, with the user's saved edits: a
// turn, cut or adjustment saved into the picture is made to the unconverted
// page too and kept beside it, so a later colour mode does not undo it. The
// record's base picture and import copy stay as they were captured or
// imported.
#include "core/ImageUnitCells.h"

#include <string>

// "<folder of the base or import copy>/saved/<its name>"; "" without either.
std::string SavedEditPath(const ImageUnitCells& record);
// The saved edits when they are on disk, else fallback.
std::string WithSavedEdits(const ImageUnitCells& record, const std::string& fallback);
// Deletes the saved edits (the page starts again from its base picture).
void ForgetSavedEdits(const ImageUnitCells& record);
