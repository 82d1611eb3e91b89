/*
 * Drives the pickers with scripted dialog answers and checks the return codes, the output
 * arguments, the messages shown and the dialog requests recorded. Answers are queued before the
 * picker is called, and TakeDialogsShown collects the requests afterwards. MessageAnswerer presses
 * a button on message boxes from a timer while the picker is still running. The file-manager test
 * starts its own session bus and puts a fake file manager on it to see which URIs arrive.
 */
#include "core/ui/FilePickers.h"

#include "core/Globals.h"
#include "core/PublicData.h"
#include "core/ui/UiTestSetup.h"

#include <gtest/gtest.h>

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using yp::testing::MakeTempDir;

// Answers every message dialog that opens with its OK or Cancel button and
// keeps the texts it showed.
struct MessageAnswerer {
    // The members, alive among them, are initialised before this body runs, so Arm can already
    // copy the flag.
    explicit MessageAnswerer(const char* button) : button(button) { Arm(); }
    ~MessageAnswerer() { *alive = false; }
    // Looks for a new dialog every 20 ms while the answerer lives.
    void Arm() {
        auto flag = alive;
        DuiTest::Later(
            [this, flag] {
                // Checked before any member is touched: the timer may fire after the answerer is
                // gone, and the flag, shared with the callback, outlives it.
                if (!*flag) return;
                HWND h = DuiTest::FindWindowByClass("MsgDialog");
                // The box just answered may still be open at the next look; comparing with last
                // keeps it from being counted and clicked twice.
                if (h && h != last) {
                    last = h;
                    // Lays the box out first, so that its button has a position when the click
                    // comes.
                    DuiTest::GetManager(h)->UpdateLayout();
                    texts.push_back(DuiTest::TextOf(h, "MsgContent"));
                    DuiTest::Click(h, button);
                }
                Arm();
            },
            20);
    }
    const char* button;
    HWND last = nullptr;
    std::vector<std::string> texts;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// These repeat the texts private to FilePickers.cpp, so a change there has to be made here as
// well.
constexpr const char* kUnusable = "当前路径不可用，请重新选择！";
constexpr const char* kRoot = "文件存储位置不允许使用磁盘根目录，请重新选择！";

TEST(FilePickers, SaveDialogCancelUnwritableAndChosen) {
    ui_test::Language zho("zho");
    MessageAnswerer ok("OkButton");
    std::string path = "kept";
    DuiTest::CancelNextDialog();
    EXPECT_EQ(SelectFileToSave(path, "pdf(*.pdf)|*.pdf||", "Save", nullptr), kSaveCancelled);
    // A cancelled dialog must not touch the caller's path.
    EXPECT_EQ(path, "kept");

    // A folder nobody may write (root neither): the message once, then 3.
    // Not /proc: the next dialog starts there and, for root, Qt's file type
    // sniffing blocks reading /proc/kmsg.
    DuiTest::AnswerNextDialog({"/sys/out put.pdf"});
    EXPECT_EQ(SelectFileToSave(path, "pdf(*.pdf)|*.pdf||", "Save", nullptr), kSaveFolderUnusable);
    EXPECT_EQ(path, "/sys/out put.pdf");
    DuiTest::PumpUntil([&] { return !ok.texts.empty(); });
    EXPECT_EQ(ok.texts, std::vector<std::string>{kUnusable});

    // The space and the quotes show that the path comes through unchanged.
    const std::string good = (MakeTempDir("save") / "a \"b\".pdf").string();
    DuiTest::AnswerNextDialog({good});
    EXPECT_EQ(SelectFileToSave(path, "pdf(*.pdf)|*.pdf||", "Save", nullptr), kSaveChosen);
    EXPECT_EQ(path, good);
    const auto shown = DuiTest::TakeDialogsShown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].kind, DuiDialogRequest::SaveFile);
    // The library's "desc|patterns" pair reaches the dialog as one readable filter.
    EXPECT_EQ(shown[0].nameFilters, std::vector<CDuiString>{"pdf (*.pdf)"});
    // Leaves time for an unwanted second message; the count must still be the one from the
    // unwritable folder.
    DuiTest::Pump(50);
    EXPECT_EQ(ok.texts.size(), 1u);
}

TEST(FilePickers, OpenPicturesKeepsAtMost2000AndSaysHowManyWereLeftOut) {
    ui_test::Language zho("zho");
    std::vector<std::string> many;
    for (int i = 0; i < 2500; ++i) many.push_back("/pictures/IMG_" + std::to_string(i) + ".jpg");
    // The old entry must vanish, because a confirmed choice replaces the list and does not add to
    // it.
    std::vector<std::string> paths = {"old"};
    DuiTest::AnswerNextDialog(many);
    // Set up before the call, because the picker shows its message before it returns.
    auto told = ui_test::TellNextMessage("files_left_out_500", false, 3000);
    EXPECT_EQ(OpenImageFileFromFolder(paths, 0, nullptr), 1);
    ASSERT_EQ(paths.size(), 2000u);
    // The first 2,000 are kept in the order chosen, IMG_0 to IMG_1999; the other 500 are only
    // counted.
    EXPECT_EQ(paths.front(), "/pictures/IMG_0.jpg");
    EXPECT_EQ(paths.back(), "/pictures/IMG_1999.jpg");
    EXPECT_EQ(*told, "一次最多添加2000个文件，其余500个文件未添加。");
    // Exactly 2,000: nothing left out, nothing said.
    many.resize(2000);
    DuiTest::AnswerNextDialog(many);
    told = ui_test::TellNextMessage("files_left_out_none", false, 300);
    EXPECT_EQ(OpenImageFileFromFolder(paths, 0, nullptr), 1);
    EXPECT_EQ(paths.size(), 2000u);
    // Gives a message time to appear before the empty text is taken as proof that there was none.
    DuiTest::Pump(400);
    EXPECT_EQ(*told, "");
    // Cancel: 1 and the list as it was; an empty choice: 0.
    DuiTest::CancelNextDialog();
    EXPECT_EQ(OpenImageFileFromFolder(paths, 0, nullptr), 1);
    EXPECT_EQ(paths.size(), 2000u);
    DuiTest::AnswerNextDialog(std::vector<std::string>{});
    EXPECT_EQ(OpenImageFileFromFolder(paths, 1, nullptr), 0);
    const auto shown = DuiTest::TakeDialogsShown();
    // One request per call: 2,500 files, exactly 2,000, the cancelled one and the empty choice.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].kind, DuiDialogRequest::OpenFiles);
    // This is the untranslated key; the next test loads the language tables and expects the
    // translated title.
    EXPECT_EQ(shown[0].title, "打开文件夹");
    EXPECT_EQ(shown[0].nameFilters.size(), 3u);
    EXPECT_EQ(shown[3].nameFilters, std::vector<CDuiString>{"jpg (*.jpg)"});
}

// The picture picker says it opens files, in every language the program loads.
TEST(FilePickers, ThePicturePickerIsTitledForFiles) {
    for (const auto& [code, title] : {std::pair<const char*, const char*>{"zho", "打开文件"}, {"eng", "Open files"}}) {
        ui_test::Language language(code, true);
        DuiTest::CancelNextDialog();
        std::vector<std::string> paths;
        OpenImageFileFromFolder(paths, 0, nullptr);
        const auto shown = DuiTest::TakeDialogsShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, title) << code;
    }
}

// Told in each language, with the count, and fitting its box.
TEST(FilePickers, TheLeftOutCountReadsWholeInEachLanguage) {
    std::vector<std::string> many;
    // Three more than the limit, so the count to look for in the text is 3.
    for (int i = 0; i < 2003; ++i) many.push_back("/pictures/IMG_" + std::to_string(i) + ".jpg");
    for (const char* code : {"eng", "zho"}) {
        ui_test::Language language(code, true);
        auto told = ui_test::TellNextMessage(std::string("files_left_out_") + code, std::string(code) == "eng");
        std::vector<std::string> paths;
        DuiTest::AnswerNextDialog(many);
        EXPECT_EQ(OpenImageFileFromFolder(paths, 0, nullptr), 1);
        EXPECT_NE(told->find('3'), std::string::npos) << *told;
        // A leftover placeholder would mean that the translated text was shown without its number
        // filled in.
        EXPECT_EQ(told->find("%d"), std::string::npos) << *told;
        // Empties the record of dialogs, so that the next test's count starts from zero.
        DuiTest::TakeDialogsShown();
    }
}

TEST(FilePickers, StorageFolderRefusalsAskAgain) {
    ui_test::Language zho("zho");
    const std::string good = (MakeTempDir("store") / "My Scans").string();
    fs::create_directories(good);
    WorkingFolders.m_strCurrentScanDir = "/remembered";
    std::string folder = "unchanged";
    {
        MessageAnswerer ok("OkButton");
        // Unwritable, then vanished, then a good folder: two messages, three pickers.
        DuiTest::AnswerNextDialog({"/sys"});
        // A folder that does not exist fails the same write check as /sys, so both give the same
        // message.
        DuiTest::AnswerNextDialog({"/no/such/folder"});
        // The trailing slash has to be gone from both the result and the remembered folder.
        DuiTest::AnswerNextDialog({good + "/"});
        EXPECT_EQ(SelectStorageFolder(folder, nullptr, 1), 1);
        EXPECT_EQ(folder, good);
        EXPECT_EQ(WorkingFolders.m_strCurrentScanDir, good);
        DuiTest::Pump(50);
        EXPECT_EQ(ok.texts, (std::vector<std::string>{kUnusable, kUnusable}));
        const auto shown = DuiTest::TakeDialogsShown();
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0].kind, DuiDialogRequest::Folder);
        EXPECT_EQ(shown[0].folder, "/remembered");
    }
    // A file-system root (a mount point here): Cancel gives 0, the folder and
    // the remembered folder stay.
    struct stat shm {
    }, dev{};
    // The test needs a folder on another device than its parent, which is what IsFileSystemRoot
    // looks for. Where /dev/shm is not one, the rest of the test is skipped, the two plain checks
    // at its end included.
    if (::stat("/dev/shm", &shm) != 0 || ::stat("/dev", &dev) != 0 || shm.st_dev == dev.st_dev)
        GTEST_SKIP() << "no writable mount point to stand for a root";
    {
        MessageAnswerer cancel("CannelButton");
        DuiTest::AnswerNextDialog({"/dev/shm"});
        // Cancel in the question ends the picker with 0 and does not ask for another folder.
        EXPECT_EQ(SelectStorageFolder(folder, nullptr, 1), 0);
        EXPECT_EQ(folder, good);
        EXPECT_EQ(WorkingFolders.m_strCurrentScanDir, good);
        DuiTest::Pump(50);
        EXPECT_EQ(cancel.texts, std::vector<std::string>{kRoot});
        EXPECT_EQ(DuiTest::TakeDialogsShown().size(), 1u);
    }
    {
        // OK asks again; the second picker is cancelled.
        MessageAnswerer ok("OkButton");
        DuiTest::AnswerNextDialog({"/dev/shm"});
        DuiTest::CancelNextDialog();
        // Purpose 2 changes only the title; the same refusals apply. The second picker is
        // cancelled before any check, so there are two pickers but a single message.
        EXPECT_EQ(SelectStorageFolder(folder, nullptr, 2), 0);
        EXPECT_EQ(DuiTest::TakeDialogsShown().size(), 2u);
        EXPECT_EQ(ok.texts, std::vector<std::string>{kRoot});
    }
    EXPECT_TRUE(IsFileSystemRoot("/"));
    // An ordinary folder shares its parent's device but has an inode of its own.
    EXPECT_FALSE(IsFileSystemRoot(good));
}

// A private session bus for the file-manager call.
struct PrivateBus {
    // Starts a daemon that goes to the background and reads its address and process id from its
    // output. When it cannot be started, address stays empty and the test skips itself.
    PrivateBus() {
        FILE* p = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!p) return;
        char line[512] = {};
        // The daemon prints the address on the first line and the process id on the second, so the
        // two reads must stay in this order.
        if (std::fgets(line, sizeof line, p)) address = line;
        if (std::fgets(line, sizeof line, p)) pid = std::atoi(line);
        ::pclose(p);
        while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
        // Session-bus clients find the bus through this variable, so it has to be set before the
        // tested code first connects.
        if (!address.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    ~PrivateBus() {
        // Guards against pid 0, for which kill would signal the test's own process group.
        if (pid > 0) ::kill(pid, SIGTERM);
    }
    std::string address;
    int pid = 0;
};

// A file manager of the test's own: records the URIs it is asked to show.
class FakeFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false tells Qt that the call was not handled, and the caller gets an error
        // reply.
        if (message.member() != "ShowItems") return false;
        for (const QString& uri : message.arguments().value(0).toStringList()) uris.push_back(uri.toStdString());
        // A virtual object has to send its own reply; without it the caller would wait for its
        // timeout.
        connection.send(message.createReply());
        return true;
    }
    std::vector<std::string> uris;
};

// Undoes percent encoding one byte at a time, so "%20" becomes a space and bytes that are not
// valid UTF-8 survive. A percent sign with fewer than two characters after it is copied as it is;
// two that are not hexadecimal make stoi throw.
std::string Decode(const std::string& uri) {
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size()) {
            out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits; the loop's own step then passes the percent sign.
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

TEST(FilePickers, ShowInExplorerReachesTheFileManagerWhole) {
    DuiTest::EnsureApplication();
    PrivateBus bus;
    if (bus.address.empty()) GTEST_SKIP() << "no dbus-daemon";
    // Spaces and both kinds of quotes would break a path that was pasted unquoted into a command
    // line.
    const fs::path dir = MakeTempDir("show") / "with space \"and\" 'quotes'";
    fs::create_directories(dir);
    const std::string file = (dir / "page 1 \"x\".jpg").string();
    yp::testing::WriteFile(file, "x");

    // No file manager on the bus: its folder is opened instead (the opener
    // picks a browser from BROWSER without a desktop).
    const fs::path opener = MakeTempDir("opener") / "open";
    const std::string seen = (opener.parent_path() / "seen.txt").string();
    yp::testing::WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + seen + "'\n");
    fs::permissions(opener, fs::perms::owner_all);
    ::setenv("BROWSER", opener.c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::unsetenv("DISPLAY");
    ShowInExplorer(nullptr, file);
    if (fs::exists("/usr/bin/xdg-open")) {
        // The shell creates the output file before printf writes to it, so the size is awaited as
        // well as the file.
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return fs::exists(seen) && fs::file_size(seen) > 0; }, 5000));
        EXPECT_EQ(yp::testing::ReadFile(seen), dir.string() + "\n");
    }

    // With a file manager: one URI that decodes to the path byte for byte.
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(bus.address), "fake-file-manager");
    ASSERT_TRUE(service.isConnected());
    FakeFileManager manager;
    // The object is registered before the service name, so no call can arrive while there is
    // nothing to answer it.
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
    // Two bytes that are not valid UTF-8 test that the name is not converted through text on its
    // way. The file itself is never created.
    const std::string odd = dir.string() + "/\xff\xfe raw.jpg";
    ShowInExplorer(nullptr, file);
    ShowInExplorer(nullptr, odd);
    // The fake lives on this thread, so events have to be pumped for the calls to reach it.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return manager.uris.size() == 2; }, 5000));
    EXPECT_EQ(Decode(manager.uris[0]), "file://" + file);
    EXPECT_EQ(Decode(manager.uris[1]), "file://" + odd);
    // The decoded comparison alone would also accept a raw space, so the encoded form is checked
    // separately.
    EXPECT_EQ(manager.uris[0].find(' '), std::string::npos);
    // Takes the fake off the bus while it still exists; it is destroyed at the end of the test.
    service.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("fake-file-manager");
}

}  // namespace
