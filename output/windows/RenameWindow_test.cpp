/*
 * Checks batch renaming on two levels. The rule tests call the plain functions with tables of
 * typed fields, settings and prefixes. The fixture tests open a real CRenameWindow, and a callback
 * fills in the fields, queues the answers to the coming dialogs and clicks the button. The closing
 * code, the counters and the files on disk are compared once the window is gone. An answer has to
 * be queued before the click that leads to its dialog. A final test looks up translations for the
 * texts of the skin and the messages.
 */
#include "output/windows/RenameWindow.h"

#include "output/windows/ExportPickers.h"
#include "output/windows/OutputWindowTestSupport.h"

namespace {

using ui_test::Language;
namespace fs = std::filesystem;

// ReadRenameSettings writes the repaired texts back into the fields it is given, so each row
// states both the text left in the fields and the numbers read from it.
TEST(RenameRules, FieldsAreRepairedAsTheyAreRead) {
    struct Case {
        RenameFields in;
        RenameFields out;
        int digits;
        long long start, step;
    };
    // The digit count is accepted from 0 to 15: "15" stays, while "16", "-1" and an empty text
    // become "5". A start of eight characters such as "00000001" keeps its zeros and reads as 1,
    // but the nine of "123456789" are replaced by "1". A step of "0", "x" or "01" becomes "1";
    // "-1" and "10" stay.
    const Case cases[] = {
        {{"scan", "3", "8", "1"}, {"scan", "3", "8", "1"}, 3, 8, 1},
        {{"a", "", "1", "1"}, {"a", "5", "1", "1"}, 5, 1, 1},
        {{"a", "-1", "1", "1"}, {"a", "5", "1", "1"}, 5, 1, 1},
        {{"a", "16", "1", "1"}, {"a", "5", "1", "1"}, 5, 1, 1},
        {{"a", "15", "1", "1"}, {"a", "15", "1", "1"}, 15, 1, 1},
        {{"a", "0", "00000001", "1"}, {"a", "0", "00000001", "1"}, 0, 1, 1},
        {{"a", "2", "123456789", "1"}, {"a", "2", "1", "1"}, 2, 1, 1},
        {{"a", "2", "", "0"}, {"a", "2", "1", "1"}, 2, 1, 1},
        {{"a", "2", "5", "x"}, {"a", "2", "5", "1"}, 2, 5, 1},
        {{"a", "2", "5", "01"}, {"a", "2", "5", "1"}, 2, 5, 1},
        {{"a", "2", "-3", "-1"}, {"a", "2", "-3", "-1"}, 2, -3, -1},
        {{"a", "2", "7", "10"}, {"a", "2", "7", "10"}, 2, 7, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.digit + "/" + c.in.start + "/" + c.in.step);
        // The call changes its argument, so it gets a copy and the const row stays as typed.
        RenameFields f = c.in;
        const RenameSettings s = ReadRenameSettings(f);
        EXPECT_EQ(f.digit, c.out.digit);
        EXPECT_EQ(f.start, c.out.start);
        EXPECT_EQ(f.step, c.out.step);
        EXPECT_EQ(s.digits, c.digits);
        EXPECT_EQ(s.start, c.start);
        EXPECT_EQ(s.step, c.step);
    }
}

// The example line and the target list follow one rule: the start plus the step for each further
// picture, padded with zeros to the digit count. Start 7 with step 5 and no digits gives 7 and 12.
TEST(RenameRules, ExamplesAndTargetsShowTheRealNames) {
    struct Case {
        RenameSettings s;
        const char* ext;
        const char* example;
    };
    const Case cases[] = {
        {{"scan", 3, 8, 1}, ".jpg", "scan008.jpg , scan009.jpg..."},
        {{"scan", 2, 123, 1}, ".jpg", "scan123.jpg , scan124.jpg..."},  // never shortened
        {{"scan", 0, 7, 5}, ".JPG", "scan7.JPG , scan12.JPG..."},
        {{"p", 3, 0, -1}, ".jpg", "p000.jpg , p-1.jpg..."},  // negatives are not padded
        {{"", 2, 1, 1}, "", "01.jpg , 02.jpg..."},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildRenameExample(c.s, c.ext), c.example);
    // Counting down from 1 gives 001, 000, -1 and -2. Each target takes the extension of its own
    // source, in its own case, and a source without one gets none. The dot in the folder name
    // "/b.c" must not be taken for the start of an extension.
    const RenameSettings down{"s", 3, 1, -1};
    EXPECT_EQ(BuildRenameTargets("/o", down, {"/a/x.jpg", "/b.c/y.JPG", "/a/z.jpeg", "/a/noext"}),
              (std::vector<std::string>{"/o/s001.jpg", "/o/s000.JPG", "/o/s-1.jpeg", "/o/s-2"}));
    EXPECT_EQ(RenameNumberText(-5, 10), "-5");
    EXPECT_EQ(RenameNumberText(42, 5), "00042");
}

// Forty letters pass and forty-one do not; a digit or a space is refused too. A slash has its own
// message, which wins over the general one: "../up" also contains dots, yet the slash is what gets
// reported.
TEST(RenameRules, PrefixChecks) {
    const std::string forty(40, 'a');
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"scan", ""},
        {"扫描_", ""},
        {forty, ""},
        {forty + "b", kPrefixRuleText},
        {"scan1", kPrefixRuleText},
        {"scan ", kPrefixRuleText},
        {"a/b", kPrefixSlashText},
        {"../up", kPrefixSlashText},
    };
    for (const auto& [prefix, message] : cases) EXPECT_EQ(CheckRenamePrefix(prefix), message) << prefix;
}

// Adds the steps common to the rename tests; the scratch folder dir, the host and AddPicture come
// from the base fixture.
class RenameWindowTest : public batch_test::BatchWindowTest {
protected:
    fs::path Folder(const std::string& name) {
        const fs::path p = dir / name;
        fs::create_directories(p);
        return p;
    }
    // Runs drive with the window's handle while it is open and returns the closing code. The tests
    // below expect 1 after a complete run, 2 when nothing was started and kExportIncomplete when a
    // picture was left out.
    UINT RunRename(CRenameWindow& window, const std::function<void(HWND)>& drive) {
        return output_test::RunWindow(
            window, "UIRenameDialog", [&] { return OpenBatchWindow(window, nullptr, "批量重命名"); }, drive);
    }
    // Each text is sent with its change notification, so the window reacts as it would to typing
    // and the example label can be read straight afterwards.
    void Fields(HWND h, const char* name, const char* digits, const char* start, const char* step) {
        output_test::SetField(h, "Rename_Name", name, DUI_MSGTYPE_TEXTCHANGED);
        output_test::SetField(h, "Rename_Digit", digits, DUI_MSGTYPE_TEXTCHANGED);
        output_test::SetField(h, "Rename_Start", start, DUI_MSGTYPE_TEXTCHANGED);
        output_test::SetField(h, "Rename_Step", step, DUI_MSGTYPE_TEXTCHANGED);
    }
    // Waits for the run's end and the close.
    void WaitForRun(CRenameWindow& window) {
        // The window object is a local of the test and outlives its HWND, so it can still be asked
        // after the close.
        DuiTest::PumpUntil([&] { return !window.IsWorkerRunning(); }, 10000);
    }
};

// One pass per language, each with its own source and target folders, so that files of the first
// pass cannot satisfy the checks of the second.
TEST_F(RenameWindowTest, CopiesAreNumberedByteIdenticalAndKeepTheirExtensions) {
    for (const char* code : {"zho", "eng"}) {
        SCOPED_TRACE(code);
        Language language(code);
        // The host belongs to the fixture and lives through both passes. Its lists are emptied
        // before a pass adds its three pictures, as the counts of 3 below depend on it.
        host.checked.clear();
        host.jpeg.clear();
        const fs::path src = Folder(std::string("src_") + code);
        const fs::path out = Folder(std::string("out_") + code);
        // AddPicture takes a name relative to dir, hence the conversion. The three page sizes
        // differ, so a copy stored under the wrong number would show in the byte comparison.
        const std::string x = AddPicture((src / "x.jpg").lexically_relative(dir).string(), batch_test::Page(40, 30));
        const std::string y = AddPicture((src / "y.JPG").lexically_relative(dir).string(), batch_test::Page(30, 40));
        const std::string z = AddPicture((src / "z.jpg").lexically_relative(dir).string(), batch_test::Page(50, 20));
        CRenameWindow window("RenameDialog.xml", &host);
        std::string example;
        const UINT result = RunRename(window, [&](HWND h) {
            EXPECT_FALSE(DuiTest::IsShown(h, "Rename_ProgressCtrl"));
            Fields(h, "scan", "3", "1", "-1");
            example = DuiTest::TextOf(h, "Rename_pic_lable");
            output_test::RenderTo(h, std::string("RenameDialog_") + code);
            if (std::string(code) == "eng") output_test::ExpectEnglishLook(h, "RenameDialog eng");
            DuiTest::AnswerNextDialog(std::vector<std::string>{out.string()});
            DuiTest::Click(h, "RenameCheckButton");
            // Read right after the click, while the run holds the button disabled.
            EXPECT_FALSE(DuiTest::Find(h, "RenameCheckButton")->IsEnabled());
            WaitForRun(window);
        });
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(example, "scan001.jpg , scan000.jpg...");
        EXPECT_EQ(window.GetDoneCount(), 3);
        // The global counter is expected to be 3 in the second pass too, so it must not add up
        // over runs.
        EXPECT_EQ(g_llBatchDoneCount.load(), 3);
        EXPECT_EQ(yp::testing::ReadFile((out / "scan001.jpg").string()), yp::testing::ReadFile(x));
        EXPECT_EQ(yp::testing::ReadFile((out / "scan000.JPG").string()), yp::testing::ReadFile(y));
        EXPECT_EQ(yp::testing::ReadFile((out / "scan-1.jpg").string()), yp::testing::ReadFile(z));
        std::size_t files = 0;
        for (const auto& e : fs::directory_iterator(out)) files += e.is_regular_file();
        EXPECT_EQ(files, 3u) << "no temporary file is left";
        EXPECT_TRUE(fs::exists(x) && fs::exists(y) && fs::exists(z)) << "sources stay";
    }
}

// Four refused attempts and one cancelled folder dialog in the same window: it has to stay usable
// after each refusal, and no file may be made or changed on the way.
TEST_F(RenameWindowTest, RefusalsLeaveEveryFileAsItWas) {
    Language zho("zho");
    const fs::path src = Folder("src");
    const fs::path out = Folder("out");
    const std::string a = AddPicture("src/a.jpg", batch_test::Page(40, 30));
    const std::string b = AddPicture("out/b.JPG", batch_test::Page(30, 40));  // lies in the target folder
    // The second picture's target, of another extension than the first picture's.
    yp::testing::WriteFile((out / "n02.JPG").string(), "older");
    CRenameWindow window("RenameDialog.xml", &host);
    std::vector<std::string> told;
    const UINT result = RunRename(window, [&](HWND h) {
        // An empty folder means that no folder dialog is expected, because the prefix is refused
        // before one opens.
        auto attempt = [&](const char* prefix, const std::string& folder, bool yes) {
            output_test::SetField(h, "Rename_Name", prefix, DUI_MSGTYPE_TEXTCHANGED);
            output_test::SetField(h, "Rename_Digit", "2", DUI_MSGTYPE_TEXTCHANGED);
            if (!folder.empty()) DuiTest::AnswerNextDialog(std::vector<std::string>{folder});
            // Registered before the click below, which brings up the box. The handler holds its
            // own copy of yes, a parameter of this one attempt.
            DuiTest::WhenWindowOpens("MsgDialog", [&, yes](HWND m) {
                told.push_back(DuiTest::TextOf(m, "MsgContent"));
                // A box without a cancel button is closed with OK.
                DuiTest::Click(m, yes || !DuiTest::IsShown(m, "CannelButton") ? "OkButton" : "CannelButton");
            });
            EXPECT_TRUE(DuiTest::Click(h, "RenameCheckButton"));
            DuiTest::Pump(50);
        };
        attempt("a/", "", false);
        attempt("scan9", "", false);
        attempt("x", src.string(), false);  // the first picture's folder
        // The targets are n01.jpg, which is free, and n02.JPG, which exists. The clash is found
        // only if each target is looked up with the extension of its own picture.
        attempt("n", out.string(), false);  // n02.JPG exists: declined
        EXPECT_TRUE(DuiTest::Find(h, "RenameCheckButton")->IsEnabled());
        EXPECT_FALSE(window.IsWorkerRunning());
        DuiTest::CancelNextDialog();
        DuiTest::Click(h, "RenameCheckButton");
    });
    EXPECT_EQ(result, 2u);
    // An assertion that ends the test, as the four indexed reads below need all the entries.
    ASSERT_EQ(told.size(), 4u);
    EXPECT_EQ(told[0], kPrefixSlashText);
    EXPECT_EQ(told[1], kPrefixRuleText);
    EXPECT_EQ(told[2], "存储位置不允许与当前文件相同！");
    EXPECT_EQ(told[3], "该文件夹下存在同名文件，是否覆盖？");
    EXPECT_EQ(yp::testing::ReadFile((out / "n02.JPG").string()), "older");
    EXPECT_FALSE(fs::exists(out / "n01.jpg"));
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    EXPECT_FALSE(fs::exists(out / "x01.jpg"));
}

// With start 2 the targets are p02.jpg and p03.jpg, and p02.jpg is itself the second checked
// picture. The first picture lies outside the target folder, so comparing the folder with that
// picture's alone would not catch this.
TEST_F(RenameWindowTest, ATargetThatIsACheckedPictureIsRefused) {
    Language zho("zho");
    const fs::path out = Folder("out");
    AddPicture("a.jpg", batch_test::Page(40, 30));
    const std::string second = AddPicture("out/p02.jpg", batch_test::Page(30, 40));
    const std::string before = yp::testing::ReadFile(second);
    CRenameWindow window("RenameDialog.xml", &host);
    std::string told;
    const UINT result = RunRename(window, [&](HWND h) {
        output_test::SetField(h, "Rename_Name", "p", DUI_MSGTYPE_TEXTCHANGED);
        output_test::SetField(h, "Rename_Digit", "2", DUI_MSGTYPE_TEXTCHANGED);
        output_test::SetField(h, "Rename_Start", "2", DUI_MSGTYPE_TEXTCHANGED);
        DuiTest::AnswerNextDialog(std::vector<std::string>{out.string()});
        AnswerMessage(&told);
        DuiTest::Click(h, "RenameCheckButton");
        // Waits until the message has been read before the window is closed, otherwise told could
        // still be empty.
        DuiTest::PumpUntil([&] { return !told.empty(); }, 10000);
        DuiTest::Click(h, "closebtn");
    });
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(told, "存储位置不允许与当前文件相同！");
    EXPECT_EQ(yp::testing::ReadFile(second), before);
    EXPECT_FALSE(fs::exists(out / "p03.jpg"));
}

// The missing picture comes first in the list, yet the one after it becomes scan1.jpg and not
// scan2.jpg: a number is used up only by a copy that was made.
TEST_F(RenameWindowTest, APictureGoneOrUncopiableIsToldAndTakesNoNumber) {
    Language eng("eng");
    const fs::path out = Folder("out");
    const std::string gone = AddPicture("gone.jpg", batch_test::Page(40, 30));
    const std::string kept = AddPicture("kept.jpg", batch_test::Page(30, 40));
    // Removed after it was added, so that the host still lists a file that is no longer on disk.
    fs::remove(gone);
    CRenameWindow window("RenameDialog.xml", &host);
    std::string told;
    const UINT result = RunRename(window, [&](HWND h) {
        output_test::SetField(h, "Rename_Digit", "1", DUI_MSGTYPE_TEXTCHANGED);
        DuiTest::AnswerNextDialog(std::vector<std::string>{out.string()});
        AnswerMessage(&told);
        DuiTest::Click(h, "RenameCheckButton");
        WaitForRun(window);
    });
    EXPECT_EQ(result, kExportIncomplete);
    EXPECT_NE(told.find("Files not copied: 1"), std::string::npos) << told;
    EXPECT_NE(told.find("gone.jpg"), std::string::npos) << told;
    // The list holds the full path, while the message is only searched for the file name.
    EXPECT_EQ(window.GetNotCopied(), std::vector<std::string>{gone});
    EXPECT_EQ(window.GetDoneCount(), 1);
    EXPECT_EQ(yp::testing::ReadFile((out / "scan1.jpg").string()), yp::testing::ReadFile(kept));
    EXPECT_NE(Log().find("is invalid path"), std::string::npos);
}

TEST(RenameWindowSkin, EveryTextIsTranslated) {
    // Messages that the code shows are listed by hand next to the skin's name, so a new message is
    // covered only once it is added here.
    output_test::ExpectTranslated("RenameDialog.xml", {kPrefixRuleText, kPrefixSlashText, kNotCopiedHeading,
                                                       "存储位置不允许与当前文件相同！", kOverwriteQuestion});
}

}  // namespace
