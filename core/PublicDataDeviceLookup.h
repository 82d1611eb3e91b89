#pragma once
// Which supported camera models are plugged in: the vendor and product ids
// of the device descriptions looked for in the capture devices' paths.
#include "core/PublicData.h"

#include <string>
#include <vector>

// Device paths of the video-capture devices (V4L2 and the virtual camera),
// upper-cased, in the system's order.
std::vector<std::string> ListCaptureDevicePaths();
// For each path in order, the first record whose pid and vid (upper-cased)
// both occur in it. A record with an empty pid or vid matches no device.
std::vector<const CPublicData::DEVICE_PARAM*> MatchDevicePaths(const std::vector<std::string>& paths,
                                                               const std::vector<CPublicData::DEVICE_PARAM>& list);
