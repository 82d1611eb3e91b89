#pragma once
// The feature windows the main window opens by control name, registered once
// before the main window is made.
void RegisterFeatureWindows();
