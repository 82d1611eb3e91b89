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

// The first record whose pid is the given one (as the preview controls
// compare it), or null.
const CPublicData::DEVICE_PARAM* FindDeviceRecord(const std::vector<CPublicData::DEVICE_PARAM>& list,
                                                  const std::string& pid);
// The maker's listed models take the paper size as their zoom value; any
// other camera's zoom would take 0 or 1 as its narrowest view.
bool TakesPaperSizeAsZoom(const CPublicData::DEVICE_PARAM& record);
