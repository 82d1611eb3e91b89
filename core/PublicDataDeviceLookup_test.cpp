/*
 * Checks how camera records are matched against device paths and how barcodes are read from
 * picture files. The matching test feeds made-up paths to MatchDevicePaths, so its result does not
 * depend on the machine. The next test goes through the real device list and switches the virtual
 * camera's plugged state, which outlives a single call. The barcode test writes its own pictures
 * into a temporary folder.
 */
#include "core/PublicDataDeviceLookup.h"

#include "platform/camera_sdk/VirtualCamera.h"
#include "testing/BarcodePicture.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

namespace {

CPublicData::DEVICE_PARAM Device(const std::string& name, const std::string& pid, const std::string& vid) {
    CPublicData::DEVICE_PARAM d;
    d.name = name;
    d.pid = pid;
    d.vid = vid;
    return d;
}

// Reduces the found pointers to names, so a failing comparison prints readable text. The pointers
// refer to records of the list that was searched, which has to outlive them.
std::vector<std::string> Names(const std::vector<const CPublicData::DEVICE_PARAM*>& found) {
    std::vector<std::string> out;
    for (const auto* d : found) out.push_back(d->name);
    return out;
}

TEST(DeviceLookup, MatchingOfIdsInDevicePaths) {
    // "Empty" and "VidOnly" come first on purpose: an empty text occurs in every path, so without
    // the rule for empty ids they would win over the later records. "Lower" and "Second" differ
    // only in the case of the pid, which shows that order decides.
    const std::vector<CPublicData::DEVICE_PARAM> list = {
        Device("Empty", "", ""), Device("VidOnly", "", "1209"), Device("Lower", "ca30", "1209"),
        Device("Second", "CA30", "1209"), Device("Other", "0A11", "0BDA")};
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{}, {}},
        // An unknown camera, and one with the vendor but not the product.
        {{"USB#VID_046D&PID_0825#/DEV/VIDEO0", "USB#VID_1209&PID_0001#/DEV/VIDEO2"}, {}},
        // Lower-case ids in the record match the upper-cased path; the first record wins.
        {{"usb#vid_1209&pid_ca30#virtual"}, {"Lower"}},
        // Two identical cameras give the name twice, in device order.
        {{"USB#VID_0BDA&PID_0A11#/DEV/VIDEO0", "USB#VID_1209&PID_CA30#A", "USB#VID_1209&PID_CA30#B"},
         {"Other", "Lower", "Lower"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Names(MatchDevicePaths(c.paths, list)), c.names);
}

TEST(DeviceLookup, TheVirtualCameraIsFoundWhilePluggedIn) {
    const std::vector<CPublicData::DEVICE_PARAM> list = {Device("DM01", kVirtualCameraPid, "1209")};
    VCAM_SetPlugged(true);
    std::vector<std::string> names = CPublicData::FindConnectedDevices(list);
    // An ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "DM01");
    const auto records = CPublicData::FindConnectedDevicesEx(list);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().pid, kVirtualCameraPid);
    VCAM_SetPlugged(false);
    names = CPublicData::FindConnectedDevices(list);
    EXPECT_TRUE(std::find(names.begin(), names.end(), "DM01") == names.end());
    // Plugged in again, so that the empty result below comes from the empty list and not from a
    // missing camera.
    VCAM_SetPlugged(true);
    EXPECT_TRUE(CPublicData::FindConnectedDevices({}).empty());
}

TEST(DeviceLookup, DecodeBarcodes) {
    const auto dir = yp::testing::MakeTempDir("bar");
    const std::string png = (dir / "code.png").string();
    // Twelve digits go in and the thirteenth is the check digit: the weighted sum with factors 1
    // and 3 is 94, and 6 more reach 100.
    cv::imwrite(png, yp::testing::Ean13Picture("978711121382"));
    const std::vector<std::string> texts = CPublicData::DecodeBarcodes(png);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "9787111213826");  // all 13 digits, never an ISBN-10 text
    // Missing, empty, non-picture files and pictures without codes give nothing.
    yp::testing::WriteFile(dir / "empty.jpg", "");
    yp::testing::WriteFile(dir / "text.jpg", "not a picture");
    cv::imwrite((dir / "blank.png").string(), cv::Mat(50, 50, CV_8UC1, cv::Scalar(255)));
    // The empty name is passed as an empty path; joined to dir it would name the folder itself,
    // which is checked separately.
    for (const char* name : {"missing.png", "empty.jpg", "text.jpg", "blank.png", ""})
        EXPECT_TRUE(CPublicData::DecodeBarcodes(*name ? (dir / name).string() : std::string()).empty()) << name;
    EXPECT_TRUE(CPublicData::DecodeBarcodes(dir.string()).empty());  // a folder
}

}  // namespace
