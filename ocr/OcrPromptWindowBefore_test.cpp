// The options dialog and its language chooser, driven by control name:
// the commands' formats, the PDF quality and paper, confirmation and close,
// favourites per user-interface language, the tree and its letter search.
#include "ocr/OcrPromptWindowBefore.h"

// The window library before the window test helpers.
#include "platform/dui/UIlib.h"

#include "core/LogWriter.h"
#include "core/ui/UiTestSetup.h"
#include "ocr/MainTask.h"
#include "ocr/OcrLanguageTable.h"
#include "ocr/OcrPromptRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Stands in for the task queue. It copies the job settings at the moment of the call, so a test
// can still check the queued values when the dialog or a later Open changes g_ocrJobSettings. The
// -1 defaults mark "no start yet".
struct Starter : IOcrTaskStarter {
    void StartOcrTask(int pageWidth, int pageHeight, int quick, int pageOrder) override {
        calls.push_back({pageWidth, pageHeight, quick, pageOrder});
        languages = g_ocrJobSettings.vecLanguages;
        exportType = g_ocrJobSettings.nExportType;
        quality = g_ocrJobSettings.nPdfQuality;
    }
    std::vector<std::array<int, 4>> calls;
    std::vector<std::string> languages;
    int exportType = -1;
    int quality = -1;
};

// The numbers are export types: 7 is txt, 2 pdf, 9 and 10 the two PDF/A kinds, 5 doc, 6 docx, 3
// xls, 4 xlsx. In the cases below the preselected format is the first number of its list, which is
// why kQuick opens on pdf although doc is the first entry of the combo.
const std::vector<int> kTxt{7}, kPdf{2, 9, 10}, kWord{5, 6}, kExcel{3, 4}, kQuick{2, 9, 10, 3, 4, 5, 6, 7};

class OcrPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui_test::FreshSettings();
        g_LogWriter.Init(yp::testing::MakeTempDir("log").string() + "/");
        // UseLanguage("eng") relies on this list: a language whose code is not in it gets default
        // favourites and its choices are not stored.
        g_vecLanguageCodes = {"eng", "jpn", "rus", "zho"};
        UseLanguage("eng");
        // 70 is one of the fixed qualities, so a dialog opens without the box for a typed value
        // unless a test sets another number.
        g_nLastPdfQuality = 70;
        g_ocrJobSettings = MainTask_INFO{};
    }
    void TearDown() override { Close(); }

    // Switches the user-interface language for the next Open; a dialog that is already open is not
    // rebuilt. The language table is emptied so that no names of the previous language are left in
    // it.
    void UseLanguage(const std::string& code) {
        g_strLanguage = code;
        g_ocrLanguageTable = OcrLanguageTable{};
        // Destroys the old helper before the new one is built. The assignment alone would
        // construct the new one first and run the old destructor after it.
        language.reset();
        language = std::make_unique<ui_test::Language>(code);
    }
    // Closes the previous dialog, builds a new one and waits until its tree has rows, since the
    // favourites, the tree and the clicks of the tests need the filled dialog. The format list is
    // handed over before Create, so it is known while the controls are being built.
    void Open(const std::vector<int>& types, int quick = 0) {
        Close();
        dialog = std::make_unique<COcrPromptWindowBefore>("OcrPrompt.xml", &starter, quick);
        dialog->SetExportTypes(types);
        h = dialog->Create(nullptr, "提示", UI_WNDSTYLE_DIALOG, WS_EX_WINDOWEDGE);
        dialog->CenterWindow();
        dialog->ShowWindow(true);
        ASSERT_TRUE(DuiTest::PumpUntil(
            [&] { return dialog->GetLanguageTree() && dialog->GetLanguageTree()->GetCount() > 0; }, 10000));
        // Rows were added while pumping; the layout gives them their positions before a test
        // clicks or measures.
        DuiTest::GetManager(h)->UpdateLayout();
    }
    // Can be called at any time. Confirming or closing destroys the window but leaves the old
    // handle in h, hence the IsWindow check. The window goes before the object, because
    // DestroyWindow still sends messages that the object handles.
    void Close() {
        if (h && IsWindow(h)) DestroyWindow(h);
        h = nullptr;
        dialog.reset();
    }
    // Returns true once the window is gone, so starter and the stored favourites can be read
    // afterwards. The dialog object lives on until the next Close.
    bool Confirm() {
        if (!DuiTest::Click(h, "OcrPromptCheckButton")) return false;
        return DuiTest::PumpUntil([&] { return !IsWindow(h); }, 10000);
    }
    // A control counts as shown when it and its whole chain of parents are visible, so a combo
    // inside a hidden row is not shown. An unknown name gives false.
    bool Shown(LPCTSTR name) {
        CControlUI* c = DuiTest::Find(h, name);
        if (!c) return false;
        for (; c; c = c->GetParent())
            if (!c->IsVisible()) return false;
        return true;
    }
    // The name must exist and belong to a combo: neither the found control nor the interface is
    // checked before use.
    CComboUI* Combo(LPCTSTR name) { return static_cast<CComboUI*>(DuiTest::Find(h, name)->GetInterface("Combo")); }
    std::vector<std::string> OfferedKeys() {
        // The items' own flags: shown for a moment with their row.
        std::vector<std::string> keys;
        CControlUI* row = DuiTest::Find(h, "varExprotFileType");
        const bool rowShown = row->IsVisible();
        row->SetVisible(true);
        CComboUI* combo = Combo("Combo_OCR");
        for (int i = 0; i < combo->GetCount(); ++i)
            if (combo->GetItemAt(i)->IsVisible()) keys.push_back(combo->GetItemAt(i)->GetName());
        // Puts the row back as the dialog had it. With the single format txt the row is hidden,
        // and the tests check that right after calling this.
        row->SetVisible(rowShown);
        return keys;
    }
    std::string SelectedKey() {
        CComboUI* combo = Combo("Combo_OCR");
        return combo->GetCurSel() < 0 ? "" : std::string(combo->GetItemAt(combo->GetCurSel())->GetName());
    }
    // The language row of the tree with that text (null when none).
    CTreeNodeUI* Row(const std::string& text) {
        // Headings are passed over because they have no parent node. The text must match the whole
        // name in the current user-interface language.
        CTreeViewUI* tree = dialog->GetLanguageTree();
        for (int i = 0; i < tree->GetCount(); ++i) {
            auto* node = static_cast<CTreeNodeUI*>(tree->GetItemAt(i)->GetInterface("TreeNode"));
            if (node->GetParentNode() && node->GetItemText() == text) return node;
        }
        return nullptr;
    }
    // Clicks the box of a language row, so a second call for the same text would untick it. False
    // means there is no such row or the click failed.
    bool Tick(const std::string& text) {
        CTreeNodeUI* row = Row(text);
        if (!row) return false;
        // The row may be scrolled out of view. It is scrolled in and laid out first, since the
        // click point is taken from the button's current position.
        dialog->GetLanguageTree()->EnsureVisible(row->GetTreeIndex());
        DuiTest::GetManager(h)->UpdateLayout();
        return DuiTest::ClickAt(h, DuiTest::CenterOf(row->GetFolderButton()));
    }
    // Favourites are stored from 0 while the dialog's rows count from 1: Stored(0) is the
    // favourite shown in Lang1_. A missing key reads as an empty string.
    static std::string Stored(int n, const std::string& code = "eng") {
        return g_ConctrlIni.ReadIniString("OcrLanguageSettings_" + code, "FavoriteLanguage" + std::to_string(n), "");
    }
    // Writes the values from index 0 on; keys past the end of the list keep what they had. Call it
    // before Open, which reads them.
    static void Store(const std::vector<std::string>& values, const std::string& code = "eng") {
        for (std::size_t n = 0; n < values.size(); ++n)
            g_ConctrlIni.WriteIniString("OcrLanguageSettings_" + code, "FavoriteLanguage" + std::to_string(n),
                                        values[n]);
    }

    // Members are destroyed in reverse order, so the dialog goes before the starter it points to
    // and before the language helper.
    std::unique_ptr<ui_test::Language> language;
    Starter starter;
    std::unique_ptr<COcrPromptWindowBefore> dialog;
    HWND h = nullptr;
};

}  // namespace

TEST(OcrPromptRules, QualityPaperAndFavourites) {
    // 50, 70 and 100 have entries of their own, and other values from 0 to 100 select entry 3, the
    // typed one. Values outside that range, such as 150 and -1, fall back to entry 1, which is 70.
    for (auto [quality, entry] : {std::pair{50, 0}, {70, 1}, {100, 2}, {85, 3}, {0, 3}, {150, 1}, {-1, 1}})
        EXPECT_EQ(PdfQualityEntry(quality), entry) << quality;
    // Whole numbers from 1 to 100 are taken as typed; text, an empty box, 0, 101 and negative
    // numbers become 70.
    for (auto [text, quality] :
         {std::pair{"85", 85}, {"100", 100}, {"1", 1}, {"abc", 70}, {"0", 70}, {"101", 70}, {"", 70}, {"-5", 70}})
        EXPECT_EQ(TypedPdfQuality(text), quality) << text;
    // With nothing selected the typed text is ignored, so "90" still gives 70. The same text
    // counts once entry 3 is selected.
    EXPECT_EQ(PdfQualityOfEntry(-1, "90"), 70) << "no list";
    EXPECT_EQ(PdfQualityOfEntry(3, "90"), 90);
    const std::array<std::array<int, 2>, 8> papers = {{{16838, 23811},
                                                       {11909, 16834},
                                                       {8391, 11909},
                                                       {20018, 28354},
                                                       {14177, 20018},
                                                       {10009, 14177},
                                                       {0, 0},
                                                       {0, 0}}};
    for (int entry = 0; entry < 8; ++entry) {
        // Index 7 stands for "nothing selected" and is passed as -1. It gives the size 0 by 0, the
        // same as entry 6.
        const PaperTwips paper = PaperSizeOfEntry(entry == 7 ? -1 : entry);
        EXPECT_EQ(paper.width, papers[entry][0]) << entry;
        EXPECT_EQ(paper.height, papers[entry][1]) << entry;
    }
    const std::vector<std::string> five{"a", "b", "c", "d", "e"};
    // Modes 3 and 5 name a favourite by its position counted from 1; mode 6 takes the chosen text
    // instead. The result begins with the choice, drops its other copies and holds at most five:
    // {a, a, b} with "a" becomes {a, b}, and a new "x" before five entries pushes out "e".
    struct Case {
        std::vector<std::string> before;
        int mode;
        std::string chosen;
        std::vector<std::string> after;
    } cases[] = {
        {five, 3, "", {"c", "a", "b", "d", "e"}},  {five, 6, "x", {"x", "a", "b", "c", "d"}},  // the fifth drops out
        {five, 6, "d", {"d", "a", "b", "c", "e"}},  // a known choice moves, the list does not grow
        {{"a", "a", "b"}, 6, "a", {"a", "b"}},     {{"a", "b"}, 6, "x", {"x", "a", "b"}},
        {{"a", "b"}, 5, "", {"a", "b"}},  // no fifth favourite: unchanged
    };
    for (const Case& c : cases) EXPECT_EQ(FavoritesAfterChoice(c.before, c.mode, c.chosen), c.after) << c.chosen;
    EXPECT_EQ(SplitChosenLanguageText("English; Chinese Simplified"),
              (std::vector<std::string>{"English", "Chinese Simplified"}));
    // A separator at the end adds no empty language, and an empty text gives an empty list.
    EXPECT_EQ(SplitChosenLanguageText("English; "), (std::vector<std::string>{"English"}));
    EXPECT_TRUE(SplitChosenLanguageText("").empty());
}

TEST_F(OcrPromptTest, CommandsOfferTheirFormatsAndQueueTheChosenOne) {
    // The rules behind the table: the format row shows when there is more than one format,
    // processing for everything but txt, quality for PDF, paper for Word and Excel, and the sort
    // box outside the quick command. That is why the single {2} hides the format row but keeps
    // processing and quality.
    struct Case {
        const char* command;
        std::vector<int> types;
        int quick;
        std::vector<std::string> offered;
        const char* selected;
        bool fileType, processing, quality, paper, sort;
        int exportType;
    } cases[] = {
        {"batch_txt", kTxt, 0, {"txt"}, "txt", false, false, false, false, true, 7},
        {"pdf_double", kPdf, 0, {"pdf", "pdfa_1a", "pdfa_1b"}, "pdf", true, true, true, false, true, 2},
        {"batch_ocr", kWord, 0, {"doc", "docx"}, "doc", true, true, false, true, true, 5},
        {"batch_ocr_excel", kExcel, 0, {"xls", "xlsx"}, "xls", true, true, false, true, true, 3},
        {"QuickOcr",
         kQuick,
         1,
         {"doc", "docx", "xls", "xlsx", "pdf", "pdfa_1a", "pdfa_1b", "txt"},
         "pdf",
         true,
         true,
         true,
         false,
         false,
         2},
        {"one pdf", {2}, 0, {"pdf"}, "pdf", false, true, true, false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Each case must count its own start: without the reset the check for exactly one call
        // would fail from the second case on.
        starter = Starter{};
        g_ocrJobSettings.nExportType = 0;
        Open(c.types, c.quick);
        EXPECT_EQ(OfferedKeys(), c.offered);
        EXPECT_EQ(SelectedKey(), c.selected);
        EXPECT_EQ(Shown("varExprotFileType"), c.fileType);
        EXPECT_EQ(Shown("varExprotProcessModule"), c.processing);
        EXPECT_EQ(Shown("Combo_PDFQuality"), c.quality);
        EXPECT_EQ(Shown("Label_PDFQuality"), c.quality);
        EXPECT_EQ(Shown("Combo_Papertype"), c.paper);
        EXPECT_EQ(Shown("SortCheckBox"), c.sort);
        EXPECT_TRUE(Shown("TransparentMask")) << "the tree starts disabled";
        // Clicks elsewhere never bring types that were not offered.
        ASSERT_TRUE(DuiTest::Click(h, "Lang2"));
        // Ends on favourite 1, English. Confirming the first favourite keeps the order, so the
        // next case finds English in front again.
        ASSERT_TRUE(DuiTest::Click(h, "Lang1_"));
        if (c.sort) {
            ASSERT_TRUE(DuiTest::Click(h, "SortCheckBox"));
        }
        EXPECT_EQ(OfferedKeys(), c.offered);
        ASSERT_TRUE(Confirm());
        ASSERT_EQ(starter.calls.size(), 1u);
        EXPECT_EQ(starter.calls[0][2], c.quick);
        // The box starts unticked, so the single click above gives 1. The quick command has no box
        // to click and passes 0.
        EXPECT_EQ(starter.calls[0][3], c.sort ? 1 : 0) << "page order";
        EXPECT_EQ(starter.exportType, c.exportType);
        EXPECT_EQ(starter.languages, std::vector<std::string>{"English"});
    }
    // The second format of a command, then the typed quality hidden by txt.
    Open(kQuick, 1);
    // Entry 3 is the typed quality and brings up the row with its edit box.
    ASSERT_TRUE(DuiTest::Select(h, "Combo_PDFQuality", 3));
    EXPECT_TRUE(Shown("horPDFQuality"));
    // The quick command offers all eight formats in the order checked above, so index 7 is txt and
    // index 1 further down is docx.
    ASSERT_TRUE(DuiTest::Select(h, "Combo_OCR", 7));
    EXPECT_FALSE(Shown("horPDFQuality"));
    EXPECT_FALSE(Shown("Combo_PDFQuality"));
    EXPECT_FALSE(Shown("varExprotProcessModule"));
    ASSERT_TRUE(DuiTest::Select(h, "Combo_OCR", 1));
    EXPECT_TRUE(Shown("Combo_Papertype"));
    EXPECT_TRUE(Shown("varExprotProcessModule"));
    ASSERT_TRUE(DuiTest::Select(h, "Combo_ProcessType", 1));
    // The processing type goes into the job as soon as it is selected, and confirming must not
    // reset it.
    EXPECT_EQ(g_ocrJobSettings.nProcessType, 1);
    ASSERT_TRUE(Confirm());
    EXPECT_EQ(starter.exportType, 6);
    EXPECT_EQ(g_ocrJobSettings.nProcessType, 1);
}

TEST_F(OcrPromptTest, PdfQualityFromTheLastDialogAndTyped) {
    // What a dialog shows for the quality remembered from the last one. For 85 the typed entry
    // opens with "85" in the box; 150 is out of range, so entry 1 is selected, the box is empty
    // and the job gets 70. The job already holds the value on opening, before any confirmation.
    struct Start {
        int last;
        int entry;
        const char* edit;
        int job;
    } starts[] = {{85, 3, "85", 85}, {150, 1, "", 70}, {50, 0, "", 50}, {100, 2, "", 100}, {0, 3, "0", 0}};
    for (const Start& s : starts) {
        SCOPED_TRACE(s.last);
        g_nLastPdfQuality = s.last;
        Open(kPdf);
        EXPECT_EQ(Combo("Combo_PDFQuality")->GetCurSel(), s.entry);
        EXPECT_EQ(DuiTest::TextOf(h, "Edt_PDFQuality"), s.edit);
        EXPECT_EQ(Shown("horPDFQuality"), s.entry == 3);
        EXPECT_EQ(g_ocrJobSettings.nPdfQuality, s.job);
    }
    struct Typed {
        const char* text;
        int quality;
    } typed[] = {{"abc", 70}, {"0", 70}, {"101", 70}, {"100", 100}, {"42", 42}};
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.text);
        // Confirming stores the typed value as the last quality, so each round goes back to 70 and
        // starts from a fixed entry with the box hidden.
        g_nLastPdfQuality = 70;
        Open(kPdf);
        ASSERT_TRUE(DuiTest::Select(h, "Combo_PDFQuality", 3));
        ASSERT_TRUE(DuiTest::Type(h, "Edt_PDFQuality", t.text));
        ASSERT_TRUE(Confirm());
        EXPECT_EQ(starter.quality, t.quality);
        EXPECT_EQ(g_nLastPdfQuality, t.quality) << "the next dialog starts with it";
    }
    // Leaving the box with a bad value puts 70 back.
    Open(kPdf);
    ASSERT_TRUE(DuiTest::Select(h, "Combo_PDFQuality", 3));
    ASSERT_TRUE(DuiTest::Type(h, "Edt_PDFQuality", "101"));
    DuiTest::Find(h, "Edt_PDFQuality")->SetFocus();
    // Moving the focus to another control makes the edit box lose it, which triggers the check of
    // the text. 101 is above 100 and turns into 70 without a confirmation.
    DuiTest::Find(h, "Combo_OCR")->SetFocus();
    EXPECT_EQ(DuiTest::TextOf(h, "Edt_PDFQuality"), "70");
}

TEST_F(OcrPromptTest, PaperEntriesAndClosing) {
    for (int entry = 0; entry <= 6; ++entry) {
        SCOPED_TRACE(entry);
        starter = Starter{};
        // Word formats are used because the paper combo is not shown for PDF.
        Open(kWord);
        ASSERT_TRUE(Shown("Combo_Papertype"));
        ASSERT_TRUE(Combo("Combo_Papertype")->SelectItem(entry));
        ASSERT_TRUE(Confirm());
        ASSERT_EQ(starter.calls.size(), 1u);
        // The expected size comes from the same rule the dialog uses; the rule itself is pinned to
        // plain numbers in the test of the rules and by the two checks after the loop.
        const PaperTwips paper = PaperSizeOfEntry(entry);
        EXPECT_EQ(starter.calls[0][0], paper.width);
        EXPECT_EQ(starter.calls[0][1], paper.height);
    }
    EXPECT_EQ(PaperSizeOfEntry(1).width, 11909);
    EXPECT_EQ(PaperSizeOfEntry(6).width, 0);
    // Closing after changing the quality: nothing queued, the last quality kept.
    starter = Starter{};
    g_nLastPdfQuality = 100;
    Open(kPdf);
    // Entry 0 means 50. Were it remembered on closing, the check below would find 50 instead of
    // 100.
    ASSERT_TRUE(DuiTest::Select(h, "Combo_PDFQuality", 0));
    ASSERT_TRUE(DuiTest::Click(h, "closebtn"));
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(h); }, 10000));
    EXPECT_TRUE(starter.calls.empty());
    EXPECT_EQ(g_nLastPdfQuality, 100);
    // The confirmed rounds above queued a language each, so this also shows that the list does not
    // carry over to a dialog that is closed.
    EXPECT_TRUE(g_ocrJobSettings.vecLanguages.empty());
    // Closed by the window manager: nothing either.
    Open(kPdf);
    // Posted rather than sent, so the close arrives through the message loop that PumpUntil runs.
    PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(h); }, 10000));
    EXPECT_TRUE(starter.calls.empty());
}

TEST_F(OcrPromptTest, FavouritesOfAFirstRunAndTheirOrderOnConfirm) {
    // First run under eng: five defaults, the first is the choice.
    Open(kPdf);
    const std::vector<std::string> eng{"English", "Chinese Simplified", "Chinese Simplified and English",
                                       "Chinese Traditional", "Japanese"};
    EXPECT_EQ(dialog->GetFavorites(), eng);
    for (int k = 1; k <= 5; ++k) {
        // Rows count from 1 and the vector from 0, so row k shows eng[k - 1].
        EXPECT_TRUE(Shown(("HorLang" + std::to_string(k)).c_str())) << k;
        EXPECT_EQ(DuiTest::TextOf(h, ("Lang" + std::to_string(k) + "_").c_str()), eng[k - 1]);
    }
    EXPECT_EQ(DuiTest::TextOf(h, "LanguageShow"), "English");
    EXPECT_TRUE(DuiTest::Find(h, "OcrPromptCheckButton")->IsEnabled());
    // Confirming favourite 3 stores it first, 1 and 2 after it.
    ASSERT_TRUE(DuiTest::Click(h, "Lang3_"));
    EXPECT_EQ(DuiTest::TextOf(h, "LanguageShow"), "Chinese Simplified and English");
    ASSERT_TRUE(Confirm());
    EXPECT_EQ(starter.languages, std::vector<std::string>{"Chinese Simplified and English"});
    // A stored favourite is a list of row numbers in the language table, joined by "; " and ended
    // by "!". Here 40 is English, 24 Chinese Simplified, 25 Chinese Simplified and English, 26
    // Chinese Traditional. Choosing the third of 40, 24, 25, 26 gives 25, 40, 24, 26.
    EXPECT_EQ(Stored(0), "25!");
    EXPECT_EQ(Stored(1), "40!");
    EXPECT_EQ(Stored(2), "24!");
    EXPECT_EQ(Stored(3), "26!");

    // First run under jpn: two defaults, rows 3 to 5 as the layout has them.
    UseLanguage("jpn");
    Open(kPdf);
    // The second default is one favourite made of two languages, not two favourites.
    EXPECT_EQ(dialog->GetFavorites(), (std::vector<std::string>{"Japanese", "Japanese; English"}));
    EXPECT_TRUE(Shown("HorLang2"));
    EXPECT_FALSE(Shown("HorLang3"));
    EXPECT_FALSE(Shown("HorLang5"));

    // Stored rows: a value without its "!" loses its last digit; rows
    // outside the table add nothing.
    UseLanguage("eng");
    // Read in turn: "40; 24!" keeps its stored order; "240" has its last character cut and becomes
    // 24; "185; 40!" keeps only 40, as 185 is outside the table; "-1!" leaves an empty favourite;
    // an empty value takes the default of its position, the fifth being Japanese.
    Store({"40; 24!", "240", "185; 40!", "-1!", ""});
    Open(kPdf);
    EXPECT_EQ(dialog->GetFavorites(), (std::vector<std::string>{"English; Chinese Simplified", "Chinese Simplified",
                                                                "English", "", "Japanese"}));
    ASSERT_TRUE(DuiTest::Click(h, "Lang4"));
    EXPECT_FALSE(DuiTest::Find(h, "OcrPromptCheckButton")->IsEnabled()) << "an empty favourite";
    // A language code without a table has no section: defaults, nothing written.
    g_vecLanguageCodes = {"jpn", "rus", "zho"};
    Open(kPdf);
    EXPECT_EQ(dialog->GetFavorites(), eng);
    ASSERT_TRUE(Confirm());
    EXPECT_EQ(Stored(0), "40; 24!");
}

TEST_F(OcrPromptTest, TreeChoicesBecomeTheFirstFavourite) {
    Open(kPdf);
    // Switching to the tree lifts the mask and starts with no language ticked, so the shown text
    // is empty and confirming is disabled until a row is ticked.
    ASSERT_TRUE(DuiTest::Click(h, "LangOther_"));
    EXPECT_FALSE(Shown("TransparentMask"));
    EXPECT_EQ(DuiTest::TextOf(h, "LanguageShow"), "");
    EXPECT_FALSE(DuiTest::Find(h, "OcrPromptCheckButton")->IsEnabled());
    // English is ticked first on purpose: the text must follow the order of the tree, where C
    // comes before E, and not the order of the clicks.
    ASSERT_TRUE(Tick("English"));
    ASSERT_TRUE(Tick("Chinese Simplified"));
    EXPECT_EQ(DuiTest::TextOf(h, "LanguageShow"), "Chinese Simplified; English") << "tree order";
    // Back to a favourite and to the tree: the ticks are gone.
    ASSERT_TRUE(DuiTest::Click(h, "Lang2"));
    EXPECT_TRUE(Shown("TransparentMask"));
    ASSERT_TRUE(DuiTest::Click(h, "LangOther"));
    EXPECT_EQ(DuiTest::TextOf(h, "LanguageShow"), "");
    EXPECT_FALSE(Row("English")->GetFolderButton()->IsSelected());
    ASSERT_TRUE(Tick("English"));
    ASSERT_TRUE(Tick("Chinese Simplified"));
    // Collapsing a heading adds nothing.
    CTreeNodeUI* headingE = dialog->GetHeading('E' - 'A');
    ASSERT_TRUE(DuiTest::ClickAt(h, DuiTest::CenterOf(headingE->GetFolderButton())));
    EXPECT_EQ(DuiTest::TextOf(h, "LanguageShow"), "Chinese Simplified; English");
    ASSERT_TRUE(Confirm());
    EXPECT_EQ(starter.languages, (std::vector<std::string>{"Chinese Simplified", "English"}));
    // The new pair goes in front of 40, 24, 25, 26 and Japanese. The list becomes "24; 40", 40,
    // 24, 25, 26, and Japanese falls out as the sixth.
    EXPECT_EQ(Stored(0), "24; 40!");
    EXPECT_EQ(Stored(1), "40!");
    EXPECT_EQ(Stored(4), "26!") << "the former fifth dropped, the fourth moved down";

    // A tree choice equal to favourite 4 moves it to the front.
    Open(kPdf);
    EXPECT_EQ(dialog->GetFavorites()[3], "Chinese Simplified and English");
    ASSERT_TRUE(DuiTest::Click(h, "LangOther"));
    ASSERT_TRUE(Tick("Chinese Simplified and English"));
    ASSERT_TRUE(Confirm());
    // The choice was already stored at index 3, so it moves instead of being added: 25, "24; 40",
    // 40, 24, 26. The entry behind its old place stays where it was.
    EXPECT_EQ(Stored(0), "25!");
    EXPECT_EQ(Stored(1), "24; 40!");
    EXPECT_EQ(Stored(3), "24!");
    EXPECT_EQ(Stored(4), "26!");

    // Nothing ticked: the start does nothing, the dialog stays.
    Open(kPdf);
    ASSERT_TRUE(DuiTest::Click(h, "LangOther"));
    SendMessage(h, WM_NULL, 0, 0);
    TNotifyUI start;
    start.sType = DUI_MSGTYPE_CLICK;
    start.pSender = DuiTest::Find(h, "OcrPromptCheckButton");
    // With nothing ticked the button is disabled, so the click notification is built by hand and
    // handed straight to the dialog. This reaches the dialog's own check for an empty choice.
    dialog->Notify(start);
    // Gives a close that was posted the time to arrive; otherwise IsWindow could be true merely
    // because the message was still waiting.
    DuiTest::Pump(50);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_TRUE(g_ocrJobSettings.vecLanguages.empty());
}

TEST_F(OcrPromptTest, HeadingsAndLetterSearch) {
    // The letters whose heading is hidden because no language name sorts under them. They depend
    // on the interface language, since the names are translated and grouped anew.
    struct Case {
        const char* code;
        std::string hidden;
    } cases[] = {{"zho", "IQUV"}, {"eng", "V"}, {"jpn", "V"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        UseLanguage(c.code);
        Open(kPdf);
        std::string hidden;
        for (int letter = 0; letter < 26; ++letter)
            if (!dialog->GetHeading(letter)->IsVisible()) hidden += static_cast<char>('A' + letter);
        EXPECT_EQ(hidden, c.hidden);
        int languages = 0;
        for (int letter = 0; letter < 26; ++letter) languages += dialog->GetHeading(letter)->GetCountChild();
        // The children of all headings, hidden ones included, must add up to the size of the
        // table, so a language that found no heading would show up here.
        EXPECT_EQ(languages, kOcrLanguageCount);
    }
    // Under zho the special entries lead their letters.
    UseLanguage("zho");
    Open(kPdf);
    CTreeNodeUI* c = dialog->GetHeading('C' - 'A');
    // Stops the test before the child nodes are read by index.
    ASSERT_GE(c->GetCountChild(), 4);
    EXPECT_EQ(std::string(c->GetChildNode(0)->GetItemText()), "C/C++编程语言");
    EXPECT_EQ(std::string(c->GetChildNode(1)->GetItemText()), "CMC7");
    EXPECT_EQ(std::string(c->GetChildNode(2)->GetItemText()), "cobol");
    EXPECT_EQ(DuiTest::TextOf(h, "edtSearch"), "索引搜索");

    // The search box: a letter scrolls its heading to the top, anything else is dropped.
    UseLanguage("eng");
    // What is typed, what the box shows afterwards and which heading must be on top. A letter is
    // turned into a capital, "kx" keeps only the K, and "1" leaves the box empty. A heading of 0
    // means the tree must not scroll.
    struct Search {
        const char* typed;
        const char* shown;
        char heading;
    } searches[] = {{"k", "K", 'K'}, {"1", "", 0}, {"kx", "K", 'K'}, {"v", "", 0}};
    for (const Search& s : searches) {
        SCOPED_TRACE(s.typed);
        Open(kPdf);
        EXPECT_EQ(DuiTest::TextOf(h, "edtSearch"), "Index search");
        ASSERT_TRUE(DuiTest::Click(h, "LangOther"));
        ASSERT_TRUE(DuiTest::Type(h, "edtSearch", s.typed));
        // Typing changes the scroll position; the layout has to run before the positions of the
        // rows are compared.
        DuiTest::GetManager(h)->UpdateLayout();
        // Handled apart because V is a valid letter and stays in the box, yet its heading is
        // hidden and there is nothing to scroll to.
        if (std::string(s.typed) == "v") {
            // V has no languages: the tree stays where it was.
            EXPECT_EQ(DuiTest::TextOf(h, "edtSearch"), "V");
            EXPECT_EQ(dialog->GetLanguageTree()->GetScrollPos().cy, 0);
            continue;
        }
        EXPECT_EQ(DuiTest::TextOf(h, "edtSearch"), s.shown);
        if (s.heading) {
            CTreeNodeUI* heading = dialog->GetHeading(s.heading - 'A');
            EXPECT_EQ(heading->GetPos().top, dialog->GetLanguageTree()->GetPos().top);
            // Its languages show right below it.
            ASSERT_GT(heading->GetCountChild(), 0);
            CTreeNodeUI* first = heading->GetChildNode(0);
            EXPECT_TRUE(first->IsVisible());
            // The first language begins 2 pixels below its heading, which also shows that the
            // group is unfolded.
            EXPECT_EQ(first->GetPos().top, heading->GetPos().bottom + 2) << first->GetItemText();
        } else
            EXPECT_EQ(dialog->GetLanguageTree()->GetScrollPos().cy, 0);
    }
    // Leaving the empty box puts the placeholder back.
    Open(kPdf);
    ASSERT_TRUE(DuiTest::Click(h, "LangOther"));
    ASSERT_TRUE(DuiTest::Click(h, "edtSearch"));
    EXPECT_EQ(DuiTest::TextOf(h, "edtSearch"), "");
    // The box loses the focus while empty, and that brings the placeholder text back.
    DuiTest::Find(h, "Combo_OCR")->SetFocus();
    EXPECT_EQ(DuiTest::TextOf(h, "edtSearch"), "Index search");
}

// Every picture the dialog names is there: its opening logs no missing one.
TEST_F(OcrPromptTest, OpeningFindsEveryPicture) {
    for (const char* code : {"eng", "zho"}) {
        UseLanguage(code);
        Open(kWord);
        // Lifts the mask, so the tree is drawn in its enabled state as well.
        ASSERT_TRUE(DuiTest::Click(h, "LangOther"));
        DuiTest::GetManager(h)->UpdateLayout();
        // Pictures are loaded when they are drawn, so the dialog is rendered before the log is
        // read.
        EXPECT_TRUE(DuiTest::RenderToPng(
            h, (ui_test::RenderFolder() / (std::string("options_tree_") + code + ".png")).string()));
    }
    // SetUp gives each test a log folder of its own, so this log holds the messages of both
    // languages above and none from other tests.
    const std::string log = yp::testing::ReadFile(g_LogWriter.FilePath());
    EXPECT_EQ(log.find("image not loaded"), std::string::npos) << log;
}

TEST_F(OcrPromptTest, RendersInEnglishAndChinese) {
    const std::string shots = ui_test::RenderFolder().string();
    // One dialog per look; tree means that the language tree is opened and one language ticked
    // before the picture is taken.
    struct Shot {
        const char* name;
        std::vector<int> types;
        int quick;
        bool tree;
    } looks[] = {
        {"pdf", kPdf, 0, false}, {"txt", kTxt, 0, false}, {"quick", kQuick, 1, false}, {"tree", kWord, 0, true}};
    for (const char* code : {"eng", "zho"}) {
        UseLanguage(code);
        for (const Shot& s : looks) {
            SCOPED_TRACE(std::string(code) + " " + s.name);
            Open(s.types, s.quick);
            if (s.tree) {
                ASSERT_TRUE(DuiTest::Click(h, "LangOther"));
                ASSERT_TRUE(Tick(std::string(code) == "zho" ? "英语" : "English"));
            }
            // The rows scrolled out of the tree are checked on their own.
            CPaintManagerUI& pm = *DuiTest::GetManager(h);
            CTreeViewUI* tree = dialog->GetLanguageTree();
            // With the tree hidden, the two checks below cover the rest of the dialog and do not
            // trip over rows outside the visible part. The rows are measured one by one
            // afterwards.
            tree->SetVisible(false);
            pm.UpdateLayout();
            ui_test::ExpectTextsFit(pm, std::string("options ") + code + " " + s.name);
            if (std::string(code) != "zho") ui_test::ExpectNoChinese(pm, std::string("options ") + s.name);
            tree->SetVisible(true);
            // The tree was just shown again; its rows need fresh positions before their buttons
            // are measured.
            pm.UpdateLayout();
            for (int i = 0; i < tree->GetCount(); ++i) {
                auto* node = static_cast<CTreeNodeUI*>(tree->GetItemAt(i)->GetInterface("TreeNode"));
                const std::string text = node->GetItemText();
                // Headings without languages are hidden and have no place in the layout to compare
                // with.
                if (!node->IsVisible()) continue;
                if (std::string(code) != "zho") {
                    // Accepts plain ASCII only: with a signed char, as on Windows by default, the
                    // bytes of a UTF-8 Chinese character are negative.
                    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char ch) { return ch > 0; })) << text;
                }
                RECT need{0, 0, 9999, 100};
                // DT_CALCRECT only measures: it shrinks the wide rectangle to the width of the
                // text on one line and paints nothing. That width must fit into the row's button,
                // or the name would be cut off.
                CRenderEngine::DrawText(nullptr, &pm, need, text.c_str(), 0, -1, DT_SINGLELINE | DT_CALCRECT);
                const RECT button = node->GetItemButton()->GetPos();
                EXPECT_LE(need.right - need.left, button.right - button.left) << text;
            }
            EXPECT_TRUE(DuiTest::RenderToPng(h, shots + "/ocrprompt_" + s.name + "_" + code + ".png"));
        }
    }
}
