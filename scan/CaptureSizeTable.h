#pragma once
// The capture sizes of a device model: what the grabbed pictures are scaled
// to, the size the camera is opened at, and the ratio between them, by the
// device description's Resolution (a pixel count in units of 10,000).
#include <string>

struct CaptureSizes {
    int outputWidth = 0;
    int outputHeight = 0;
    int openWidth = 2592;
    int openHeight = 1944;
    float scaleRatio = 1.0f;
};

// name: the description's device name (exact comparison); family: the
// device family of the serial number. False (sizes untouched) for a
// Resolution outside 1..10000: such a record keeps the defaults.
bool ChooseCaptureSizes(int resolution, const std::string& name, int family, CaptureSizes* sizes);
