#include "core/DeviceDescriptions.h"

#include "core/InstallSettings.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

namespace {

const char* kKey = "0123456789abcdef";

const char* kDevices =
    "<Device>"
    "<SubType name=\"DM18\" pid=\"1a2B\" vid=\"0c45\" audioName=\"Mic A\" ShowName=\"S18\" Resolution=\"1600\" "
    "VideoWidth=\" 1920x\" VideoHeight=\"-1080\" autoCut=\"abc\"/>"
    "<Other name=\"DM74\" ShowName=\"S18\"/>"
    "</Device>";

TEST(DeviceDescriptions, ReadsRecordsWithOrWithoutByteOrderMarkAndAnyLength) {
    for (std::string text : {std::string(kDevices), std::string("\xEF\xBB\xBF") + kDevices}) {
        std::string bytes = EncipherDeviceConfig(text, kKey);
        ASSERT_EQ(bytes.size() % 16, 0u);
        {
            std::vector<CPublicData::DEVICE_PARAM> list;
            ASSERT_EQ(ParseDeviceParam(DecipherDeviceConfig(bytes, kKey), list), 2);
            EXPECT_EQ(list[0].name, "DM18");
            EXPECT_EQ(list[0].pid, "1a2B");
            EXPECT_EQ(list[0].audioName, "Mic A");
            EXPECT_EQ(list[0].Resolution, 1600);
            EXPECT_EQ(list[0].VideoWidth, 1920);
            EXPECT_EQ(list[0].VideoHeight, -1080);
            EXPECT_EQ(list[0].autoCut, 0);
            EXPECT_EQ(list[1].name, "DM74");  // any element name after the first
            EXPECT_EQ(list[1].audioName, "");
            EXPECT_EQ(list[1].Resolution, 0);
            EXPECT_EQ(FindDeviceByShowName(list, "S18"), &list[0]);  // the first of two
            EXPECT_EQ(FindDeviceByShowName(list, "s18"), nullptr);
        }
    }
    // A file whose length is not a multiple of 16 is zero-filled before
    // deciphering: the blocks before the cut one still read back.
    std::string bytes = EncipherDeviceConfig("<Device><SubType name=\"A\"/></Device>", kKey);
    bytes.resize(bytes.size() - 5);
    EXPECT_EQ(DecipherDeviceConfig(bytes, kKey).substr(0, 8), "<Device>");
}

TEST(DeviceDescriptions, FilesThatGiveNoListReturnMinusOne) {
    auto dir = yp::testing::MakeTempDir("dev");
    yp::testing::WriteFile(dir / "install.ini", std::string("[Install]\nDeviceFileKey=") + kKey + "\n");
    SetInstallFile((dir / "install.ini").string());
    struct Case {
        const char* what;
        std::string xml;
    } cases[] = {{"not xml", "<Device><SubType"},
                 {"no SubType", "<Device><Other/></Device>"},
                 {"wrong root", "<root><SubType/></root>"},
                 {"empty", ""}};
    for (const Case& c : cases) {
        yp::testing::WriteFile(dir / "d.xec", EncipherDeviceConfig(c.xml, kKey));
        std::vector<CPublicData::DEVICE_PARAM> list;
        EXPECT_EQ(ReadDeviceParam((dir / "d.xec").string(), list), -1) << c.what;
    }
    std::vector<CPublicData::DEVICE_PARAM> list;
    EXPECT_EQ(ReadDeviceParam((dir / "missing.xec").string(), list), -1);
    yp::testing::WriteFile(dir / "d.xec", EncipherDeviceConfig(kDevices, kKey));
    EXPECT_EQ(ReadDeviceParam((dir / "d.xec").string(), list), 2);
    yp::testing::WriteFile(dir / "d.xec", EncipherDeviceConfig(kDevices, "another key 1234"));
    list.clear();
    EXPECT_EQ(ReadDeviceParam((dir / "d.xec").string(), list), -1);
    SetInstallFile("");
}

TEST(DeviceDescriptions, UiRulesAndTheirTruthTable) {
    const char* xml =
        "<root>"
        "<Setting name=\"btn\" function=\"visible\" value=\"false\"><DeviceID ID=\"DM18\"/>"
        "<FileName name=\"A.xml\"/><FileName name=\"B.xml\"/></Setting>"
        "<Setting name=\"btn\" function=\"enable\" value=\"true\"><FileName name=\"A.xml\"/></Setting>"
        "<X name=\"btn\" function=\"Visible\" value=\"true\"><FileName name=\"A.xml\"/></X>"
        "</root>";
    std::vector<CDeviceUILimit> rules;
    ASSERT_EQ(ParseDeviceUILimit(xml, rules), 3);
    EXPECT_EQ(rules[0].FileNames, (std::vector<std::string>{"A.xml", "B.xml"}));
    struct Case {
        int rule;
        const char* skin;
        const char* model;
        bool applies, visible, state;
    } cases[] = {
        {0, "A.xml", "DM18", true, true, false},    // value false, listed: hidden
        {0, "A.xml", "DM74", true, true, true},     // value false, not listed: shown
        {0, "B.xml", "DM18", true, true, false},    // both windows
        {0, "a.xml", "DM18", false, false, false},  // file names are exact
        {1, "A.xml", "DM18", true, false, false},   // value true, no ids: disabled for every model
        {2, "A.xml", "DM18", false, false, false},  // "Visible" does nothing
    };
    for (const Case& c : cases) {
        auto effect = EvaluateDeviceUiRule(rules[static_cast<std::size_t>(c.rule)], c.skin, c.model);
        ASSERT_EQ(effect.has_value(), c.applies) << c.rule << c.skin << c.model;
        if (!effect) continue;
        EXPECT_EQ(effect->visible, c.visible) << c.rule << c.skin << c.model;
        EXPECT_EQ(effect->state, c.state) << c.rule << c.skin << c.model;
    }
}

}  // namespace
