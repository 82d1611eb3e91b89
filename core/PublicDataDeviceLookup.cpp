/*
 * Finds which known devices are plugged in and reads barcodes from picture files. Device lookup
 * runs from the capture devices' system paths through MatchDevicePaths to names or record copies;
 * barcode reading loads a grey picture and passes its raw pixels to the decoder. Failures in
 * either give an empty list, the same as finding nothing.
 */
#include "core/PublicDataDeviceLookup.h"

#include "core/BarcodeDecode.h"
#include "core/LogWriter.h"
#include "core/TextConvert.h"
#include "platform/base/FileChecks.h"
#include "platform/camera_sdk/LibVDV.h"

#include <opencv2/imgcodecs.hpp>

#include <cctype>

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::vector<std::string> ListCaptureDevicePaths() {
    std::vector<VDV_DEVICE_INFO> devices(32);
    int count = 0;
    // At most 32 devices are taken, and the loop below is bounded by the array as well as by
    // count.
    if (VDV_EnumDevices(devices.data(), static_cast<int>(devices.size()), &count) != VDV_OK) return {};
    std::vector<std::string> paths;
    for (int i = 0; i < count && i < static_cast<int>(devices.size()); ++i)
        paths.push_back(Upper(devices[static_cast<std::size_t>(i)].path));
    return paths;
}

// Returns pointers into list, so they hold only while list lives unchanged. Each path yields at
// most its first matching record, and two devices of one model yield that record twice.
std::vector<const CPublicData::DEVICE_PARAM*> MatchDevicePaths(const std::vector<std::string>& paths,
                                                               const std::vector<CPublicData::DEVICE_PARAM>& list) {
    std::vector<const CPublicData::DEVICE_PARAM*> found;
    for (const std::string& raw : paths) {
        const std::string path = Upper(raw);
        for (const CPublicData::DEVICE_PARAM& record : list) {
            // An empty string is found in any text, so a record without an id would otherwise
            // match on the other id alone.
            if (record.pid.empty() || record.vid.empty()) continue;
            if (path.find(Upper(record.pid)) != std::string::npos &&
                path.find(Upper(record.vid)) != std::string::npos) {
                found.push_back(&record);
                break;
            }
        }
    }
    return found;
}

std::vector<std::string> CPublicData::FindConnectedDevices(const std::vector<DEVICE_PARAM>& list) {
    std::vector<std::string> names;
    for (const DEVICE_PARAM* d : MatchDevicePaths(ListCaptureDevicePaths(), list)) names.push_back(d->name);
    return names;
}

std::vector<CPublicData::DEVICE_PARAM> CPublicData::FindConnectedDevicesEx(const std::vector<DEVICE_PARAM>& list) {
    std::vector<DEVICE_PARAM> records;
    for (const DEVICE_PARAM* d : MatchDevicePaths(ListCaptureDevicePaths(), list)) records.push_back(*d);
    return records;
}

std::vector<std::string> CPublicData::DecodeBarcodes(const std::string& path) {
    std::vector<std::string> texts;
    if (path.empty() || !yp::base::IsRegularFile(path)) return texts;
    cv::Mat grey;
    try {
        grey = cv::imread(path, cv::IMREAD_GRAYSCALE | cv::IMREAD_IGNORE_ORIENTATION);
    } catch (const cv::Exception& e) {
        LOG_ERROR("cannot read %s: %s", path.c_str(), e.what());
        return texts;
    }
    if (grey.empty()) {
        LOG_ERROR("not a readable picture: %s", path.c_str());
        return texts;
    }
    // The decoder receives a pointer, width and height but no row stride, so the rows must lie
    // without gaps.
    if (!grey.isContinuous()) grey = grey.clone();
    for (const DecodedBarcode& code : DecodeGreyBarcodes(grey.data, grey.cols, grey.rows))
        texts.push_back(AnsiToUnicode(code.data.c_str()));
    return texts;
}
