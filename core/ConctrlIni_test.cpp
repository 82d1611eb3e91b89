/*
 * Exercises the settings store and the encrypted files on real files in temporary folders. Each
 * test builds a program folder and an info folder, runs EnsureIniFile on them and then compares
 * what is read back or what lies on disk. Most use a ConctrlIni of their own, but the encrypted
 * files go through the global one. The report of a failed write happens once per process, so the
 * last test relies on no earlier write having failed.
 */
#include "core/ConctrlIni.h"

#include "core/InstallSettings.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

using yp::testing::MakeTempDir;
using yp::testing::ReadFile;
using yp::testing::WriteFile;
namespace fs = std::filesystem;

// The strings end in a slash, as InfoFolder does, so the two can be compared directly.
struct Folders {
    fs::path program = MakeTempDir("program");
    fs::path info = MakeTempDir("info");
    std::string Program() const { return program.string() + "/"; }
    std::string Info() const { return info.string() + "/"; }
};

TEST(ConctrlIni, FirstStartCopiesTheDefaultAndLaterStartsKeepTheCopy) {
    Folders f;
    WriteFile(f.program / "config.ini", "[SettingInfo]\nAllowNetwork=1\n");
    ConctrlIni ini;
    ASSERT_EQ(ini.EnsureIniFile(f.Program(), f.Info(), "config.ini"), 0);
    // The default 7 is neither the shipped 1 nor the 0 written later, so a result of 7 would mean
    // the file was not read.
    EXPECT_EQ(ini.ReadIniInt("SettingInfo", "AllowNetwork", 7), 1);
    ASSERT_TRUE(ini.WriteIniInt("SettingInfo", "AllowNetwork", 0));
    // A second object plays the next program start. The program folder still holds 1, so reading 0
    // shows that the default was not copied over the user's file.
    ConctrlIni again;
    ASSERT_EQ(again.EnsureIniFile(f.Program(), f.Info(), "config.ini"), 0);
    EXPECT_EQ(again.ReadIniInt("SettingInfo", "AllowNetwork", 7), 0);
    EXPECT_EQ(again.InfoFolder(), f.Info());
}

TEST(ConctrlIni, WithoutDefaultFileReadsGiveDefaultsAndFirstWriteCreatesTheFile) {
    Folders f;
    ConctrlIni ini;
    EXPECT_EQ(ini.ReadIniInt("A", "b", 3), 3);  // before EnsureIniFile
    // The program folder has no default to copy, hence -1; the path is set all the same, which
    // lets the write below create the file.
    EXPECT_EQ(ini.EnsureIniFile(f.Program(), f.Info(), "config.ini"), -1);
    EXPECT_EQ(ini.ReadIniInt("SettingInfo", "AllowNetwork", 1), 1);
    EXPECT_EQ(ini.ReadIniString("ScanModel", "ScanModel_Name", "model_color"), "model_color");
    ASSERT_TRUE(ini.WriteIniString("ScanStyle", "ScanStyle_Name", "style_mulPage"));
    EXPECT_EQ(ReadFile(f.info / "config.ini"), "[ScanStyle]\nScanStyle_Name=style_mulPage\n");
}

TEST(ConctrlIni, ValueRules) {
    Folders f;
    WriteFile(f.program / "config.ini", "[S]\nText=abc\nEmpty=\n");
    ConctrlIni ini;
    ASSERT_EQ(ini.EnsureIniFile(f.Program(), f.Info(), "config.ini"), 0);
    // A key that is present but not a number reads as 0; the default 9 is for a missing key.
    EXPECT_EQ(ini.ReadIniInt("S", "Text", 9), 0);
    EXPECT_EQ(ini.ReadIniString("S", "Missing", "dflt"), "dflt");
    // A key with nothing after the equals sign counts as present, so the default is not used.
    EXPECT_EQ(ini.ReadIniString("S", "Empty", "dflt"), "");
    ASSERT_TRUE(ini.WriteIniInt("S", "Neg", -5));
    EXPECT_EQ(ini.ReadIniString("S", "Neg", ""), "-5");
    // The text is stored as "-5", yet the integer read gives 0 for a negative number. Code that
    // needs the sign has to read the string.
    EXPECT_EQ(ini.ReadIniInt("S", "Neg", 9), 0);
    ASSERT_TRUE(ini.WriteIniString("S", "Long", std::string(30000, 'q')));
    // 30000 characters are written and 26000 - 1 come back.
    EXPECT_EQ(ini.ReadIniString("S", "Long", "").size(), 25999u);
}

TEST(ConctrlIni, TwoThreadsWritingDifferentKeysLoseNone) {
    Folders f;
    ConctrlIni ini;
    // The result is ignored: with no default file it is -1, and the first write creates the file.
    ini.EnsureIniFile(f.Program(), f.Info(), "config.ini");
    auto writer = [&](const std::string& section) {
        for (int i = 0; i < 40; ++i) ini.WriteIniInt(section, "K" + std::to_string(i), i);
    };
    // Both threads write 40 keys through the same object into the same file. A write that
    // overwrote the other thread's change would leave a key missing, which the loop below reads as
    // -1.
    std::thread a(writer, "UserInfo"), b(writer, "SettingInfo");
    a.join();
    b.join();
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(ini.ReadIniInt("UserInfo", "K" + std::to_string(i), -1), i);
        EXPECT_EQ(ini.ReadIniInt("SettingInfo", "K" + std::to_string(i), -1), i);
    }
}

TEST(EncryptedFiles, RoundTripWithTheInstallationKeyOnly) {
    Folders f;
    WriteFile(f.program / "install.ini", "[Install]\nDataFileKey=0123456789abcdef0123456789ABCDEF\n");
    SetInstallFile((f.program / "install.ini").string());
    // Only the path matters here, so the failed copy is expected: the encrypted files are placed
    // in the folder of g_ConctrlIni.
    ASSERT_EQ(g_ConctrlIni.EnsureIniFile(f.Program(), f.Info(), "config.ini"), -1);

    std::string out = "untouched";
    EXPECT_EQ(ReadEncryptedFile("FmlaName.pw", out), 2);
    // A file that cannot be opened leaves the caller's string alone.
    EXPECT_EQ(out, "untouched");

    ASSERT_EQ(WriteEncryptedFile("user@example.com", "FmlaName.pw"), 0);
    std::string stored = ReadFile(f.info / "FmlaName.pw");
    EXPECT_EQ(stored.find("user@example.com"), std::string::npos);
    ASSERT_EQ(ReadEncryptedFile("FmlaName.pw", out), 0);
    EXPECT_EQ(out, "user@example.com");

    // The key is looked up at each call, so rewriting the install file is enough to make the
    // stored text undecipherable.
    WriteFile(f.program / "install.ini", "[Install]\nDataFileKey=another-installation-key-0000000\n");
    EXPECT_NE(ReadEncryptedFile("FmlaName.pw", out), 0);
    SetInstallFile("");
}

}  // namespace

namespace {

// A settings file that takes no change, read-only or a folder: every write
// fails, and the user is told once, on the first.
TEST(ConctrlIni, AFileThatTakesNoChangeIsToldOnce) {
    int told = 0;
    std::string toldPath;
    ConctrlIni::SetWriteFailedHandler([&](const std::string& path) {
        ++told;
        toldPath = path;
    });
    Folders readOnly;
    WriteFile(readOnly.info / "config.ini", "[SettingInfo]\nAllowNetwork=1\n");
    // Without write permission the file can still be read, so EnsureIniFile succeeds and the
    // failure first shows in the write.
    fs::permissions(readOnly.info / "config.ini", fs::perms::owner_read | fs::perms::group_read);
    ConctrlIni ini;
    ASSERT_EQ(ini.EnsureIniFile(readOnly.Program(), readOnly.Info(), "config.ini"), 0);
    EXPECT_EQ(ini.WriteIniInt("SettingInfo", "AllowNetwork", 0), 0);
    EXPECT_EQ(ReadFile(readOnly.info / "config.ini"), "[SettingInfo]\nAllowNetwork=1\n");  // kept as it was
    EXPECT_EQ(told, 1);
    EXPECT_EQ(toldPath, readOnly.Info() + "config.ini");

    Folders folder;
    // A folder of that name is no regular file, so the copy is tried and fails; the path still
    // points at the folder and the write fails too.
    fs::create_directory(folder.info / "config.ini");
    ConctrlIni other;
    other.EnsureIniFile(folder.Program(), folder.Info(), "config.ini");
    EXPECT_EQ(other.WriteIniString("SettingInfo", "SavePath", "/x"), 0);
    EXPECT_EQ(ini.WriteIniInt("SettingInfo", "AllowNetwork", 0), 0);
    EXPECT_EQ(told, 1);  // once per process
    // The handler refers to local variables of this test and must be gone before they are.
    ConctrlIni::SetWriteFailedHandler({});
}

}  // namespace
