#pragma once
// The capture sizes of a device model: what the grabbed pictures are scaled
// to, the size the camera is opened at, and the ratio between them, by the
// device description's Resolution (a pixel count in units of 10,000).
#include "core/CurrentDevice.h"

#include <string>
#include <vector>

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

// The size an open asking for `asked` gets from a camera offering `offered`
// (MJPEG sizes, smallest first): asked where offered, else the largest, as
// the device layer takes it for stills. {0, 0} when nothing is offered.
CaptureSize SizeTakenForStills(const std::vector<CaptureSize>& offered, const CaptureSize& asked);

// The sizes of the current device. A listed record (listed) follows the
// Resolution table; a record made from an unlisted camera opens at its
// largest offered size and keeps it as output. A size chosen in the scan
// window (chosen, one the camera offers) opens the camera at it, with that
// output, unless it is the size the table opens at anyway.
CaptureSizes CaptureSizesForDevice(int resolution, const std::string& name, int family, bool listed,
                                   const std::vector<CaptureSize>& offered, const CaptureSize& chosen);
