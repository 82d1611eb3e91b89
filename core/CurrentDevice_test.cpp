#include "core/CurrentDevice.h"

#include "core/Globals.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

CPublicData::DEVICE_PARAM Record(const std::string& name, const std::string& pid, const std::string& vid,
                                 const std::string& show) {
    CPublicData::DEVICE_PARAM d;
    d.name = name;
    d.pid = pid;
    d.vid = vid;
    d.ShowName = show;
    d.audioName = name + " MIC";
    d.Resolution = 800;
    return d;
}

AttachedCamera Camera(const std::string& name, std::uint16_t vid, std::uint16_t pid, const std::string& node,
                      std::vector<CaptureSize> sizes = {}) {
    AttachedCamera c;
    c.name = name;
    c.vendorId = vid;
    c.productId = pid;
    c.node = node;
    char path[96];
    std::snprintf(path, sizeof path, "usb#vid_%04x&pid_%04x#%s", vid, pid, node.c_str());
    c.path = path;
    c.isVirtual = node == "virtual";
    c.mjpegSizes = std::move(sizes);
    return c;
}

const std::vector<CPublicData::DEVICE_PARAM> kList = {Record("DM01", "CA30", "1209", "YP-V01"),
                                                      Record("DM17", "0A11", "0BDA", "YP-17")};
const AttachedCamera kVirtual = Camera("Yelk Virtual Camera", 0x1209, 0xCA30, "virtual");
const AttachedCamera kListed = Camera("Book Scanner", 0x0BDA, 0x0A11, "/dev/video0");
// The product id of a listed record under another vendor.
const AttachedCamera kSamePid = Camera("Desk Camera", 0x046D, 0x0A11, "/dev/video2", {{1920, 1080}, {3264, 2448}});
const AttachedCamera kOther = Camera("Web Camera", 0x0C45, 0x6366, "/dev/video4", {{640, 480}});

TEST(CurrentDevice, TheChoiceOfTheCurrentDevice) {
    struct Case {
        const char* what;
        std::string pinned;
        std::vector<AttachedCamera> cameras;
        std::string preferred;
        bool found;
        std::string name;  // the record's name
        bool listed;
        std::string path;
        std::string openName;
        std::string reason;  // a part of the log's reason
    };
    const Case cases[] = {
        {"listed vendor and product",
         "",
         {kListed, kVirtual},
         "",
         true,
         "DM17",
         true,
         kListed.path,
         kListed.path,
         "the first attached camera (0BDA:0A11, /dev/video0), described by the device list as DM17"},
        {"the product id alone is not the listed camera",
         "",
         {kSamePid, kVirtual},
         "",
         true,
         "Desk Camera",
         false,
         kSamePid.path,
         kSamePid.path,
         "not in the device list: a record made from the camera"},
        {"the first of several",
         "",
         {kOther, kListed, kVirtual},
         "",
         true,
         "Web Camera",
         false,
         kOther.path,
         kOther.path,
         "the first attached camera (0C45:6366, /dev/video4)"},
        {"the one chosen, while attached",
         "",
         {kOther, kListed, kVirtual},
         kListed.path,
         true,
         "DM17",
         true,
         kListed.path,
         kListed.path,
         "the chosen camera"},
        {"a chosen camera gone: the first",
         "",
         {kOther, kVirtual},
         kListed.path,
         true,
         "Web Camera",
         false,
         kOther.path,
         kOther.path,
         "the first attached camera"},
        {"the virtual camera never stays before a real one",
         "",
         {kOther, kVirtual},
         kVirtual.path,
         true,
         "Web Camera",
         false,
         kOther.path,
         kOther.path,
         "the first attached camera"},
        {"no camera: the virtual one",
         "",
         {kVirtual},
         "",
         true,
         "DM01",
         true,
         kVirtual.path,
         kVirtual.path,
         "no camera is attached: the virtual camera"},
        {"nothing attached", "", {}, "", false, "", false, "", "", "the virtual camera is unplugged"},
        {"a pinned model whatever is attached",
         "YP-V01",
         {kOther, kListed, kVirtual},
         "",
         true,
         "DM01",
         true,
         kVirtual.path,
         "CA30",
         "the installation pins model YP-V01"},
        {"a pinned model without its camera",
         "YP-17",
         {kOther},
         "",
         true,
         "DM17",
         true,
         "",
         "0A11",
         "the installation pins model YP-17"},
        {"a pinned model not described",
         "NO-SUCH",
         {kListed},
         "",
         false,
         "",
         false,
         "",
         "",
         "which the device list does not describe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DeviceChoice choice = ChooseCurrentDevice(kList, c.pinned, c.cameras, c.preferred);
        EXPECT_EQ(choice.found, c.found);
        EXPECT_NE(choice.reason.find(c.reason), std::string::npos) << choice.reason;
        if (!c.found) continue;
        EXPECT_EQ(choice.device.record.name, c.name);
        EXPECT_EQ(choice.device.listed, c.listed);
        EXPECT_EQ(choice.device.path, c.path);
        EXPECT_EQ(choice.device.openName, c.openName);
    }
}

TEST(CurrentDevice, ARecordMadeFromAnUnlistedCamera) {
    const DeviceChoice choice = ChooseCurrentDevice(kList, "", {kSamePid});
    ASSERT_TRUE(choice.found);
    const CPublicData::DEVICE_PARAM& d = choice.device.record;
    EXPECT_EQ(d.name, "Desk Camera");
    EXPECT_EQ(d.ShowName, "Desk Camera");
    EXPECT_EQ(d.vid, "046D");
    EXPECT_EQ(d.pid, "0A11");
    EXPECT_EQ(d.audioName, "");  // the camera's own microphone, whatever it is called
    EXPECT_EQ(d.Resolution, 3264 * 2448 / 10000);
    EXPECT_EQ(d.autoCut, 0);
    EXPECT_EQ(choice.device.sizes, (std::vector<CaptureSize>{{1920, 1080}, {3264, 2448}}));
    // A long card name fits the record's fields.
    AttachedCamera longName = kOther;
    longName.name = std::string(300, 'x');
    const CPublicData::DEVICE_PARAM made = MakeDeviceRecord(longName);
    EXPECT_EQ(made.name.size(), 49u);
    EXPECT_EQ(made.ShowName.size(), 259u);
}

TEST(CurrentDevice, TwoCamerasOfOneModelAreOpenedByTheirNodes) {
    const AttachedCamera second = Camera("Book Scanner", 0x0BDA, 0x0A11, "/dev/video2");
    const DeviceChoice choice = ChooseCurrentDevice(kList, "", {kListed, second, kVirtual}, second.path);
    ASSERT_TRUE(choice.found);
    EXPECT_EQ(choice.device.path, second.path);
    EXPECT_EQ(choice.device.openName, "/dev/video2");
}

TEST(CurrentDevice, TheCurrentDeviceAsOpensSeeIt) {
    const std::vector<CPublicData::DEVICE_PARAM> savedList = g_vecDeviceParams;
    g_vecDeviceParams = kList;
    UseCurrentDevice(ChooseCurrentDevice(kList, "", {kSamePid, kVirtual}));
    EXPECT_EQ(g_strModelCode, "Desk Camera");
    EXPECT_EQ(g_strDevicePid, "0A11");
    EXPECT_EQ(CurrentDeviceOpenName(), kSamePid.path);
    ASSERT_NE(CurrentDeviceRecord(), nullptr);
    EXPECT_EQ(CurrentDeviceRecord()->name, "Desk Camera");  // not DM17, whose pid is the same
    EXPECT_FALSE(IsListedDevice());
    // A test (or an alias) naming another pid: the list's record, opened by its pid.
    g_strDevicePid = "CA30";
    EXPECT_EQ(CurrentDeviceOpenName(), "CA30");
    ASSERT_NE(CurrentDeviceRecord(), nullptr);
    EXPECT_EQ(CurrentDeviceRecord()->name, "DM01");
    EXPECT_TRUE(IsListedDevice());
    g_strDevicePid = "FFFF";
    EXPECT_EQ(CurrentDeviceRecord(), nullptr);
    g_currentDevice = {};
    g_vecDeviceParams = savedList;
}

}  // namespace
