#include "online/OnlineGlobals.h"

#include <gtest/gtest.h>

namespace {

// The sign-in flag per device: set, changed, and an entry that is not an
// object replaced; other devices untouched.
TEST(DeviceLoginState, IsKeptPerDeviceAndReplacesABadEntry) {
    g_docAccount.SetObject();
    EXPECT_FALSE(GetDeviceLoginState("SN1"));
    SetDeviceLoginState("SN1", true);
    SetDeviceLoginState("SN2", false);
    EXPECT_TRUE(GetDeviceLoginState("SN1"));
    EXPECT_FALSE(GetDeviceLoginState("SN2"));
    SetDeviceLoginState("SN1", false);
    EXPECT_FALSE(GetDeviceLoginState("SN1"));

    g_docAccount.AddMember("SN3", 7, g_docAccount.GetAllocator());
    EXPECT_FALSE(GetDeviceLoginState("SN3"));
    SetDeviceLoginState("SN3", true);
    EXPECT_TRUE(GetDeviceLoginState("SN3"));
    EXPECT_TRUE(g_docAccount["SN3"].IsObject());
    EXPECT_EQ(g_docAccount.MemberCount(), 3u);

    g_docAccount["SN2"].RemoveMember("has_login");
    SetDeviceLoginState("SN2", true);
    EXPECT_TRUE(GetDeviceLoginState("SN2"));
    g_docAccount.SetObject();
}

}  // namespace
