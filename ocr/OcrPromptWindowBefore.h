#pragma once
// The options dialog run before a recognition job is queued: the languages
// (a favourite or ticks in the language tree with its letter search), the
// output format among those the command offers, the processing type, the
// PDF quality, the paper of office documents and the page order. A
// confirmed dialog asks its owner to queue the job as its window goes.
#include "core/ui/DuiWindowBase.h"
#include "platform/dui/UIControlsByName.h"

#include <array>
#include <string>
#include <vector>

class CTreeNodeUI;
class CTreeViewUI;
class CEditUI;
class COptionUI;

// Who queues the job of a confirmed dialog (the main window): paper width
// and height in twips (0 x 0 the source size), quick flag, page-order flag.
class IOcrTaskStarter {
public:
    virtual void StartOcrTask(int pageWidth, int pageHeight, int quick, int pageOrder) = 0;

protected:
    ~IOcrTaskStarter() = default;
};

// The PDF quality of the last confirmed dialog of this run (not stored).
extern int g_nLastPdfQuality;

class COcrPromptWindowBefore : public CDuiWindowBase, private CControlsByName {
public:
    // Empties the languages of g_ocrJobSettings. quick non-zero: the one-key
    // command (no page-order box).
    COcrPromptWindowBefore(LPCTSTR skinFile, IOcrTaskStarter* owner, int quick);

    // Before the window is created: the offered export types, in order.
    void SetExportTypes(const std::vector<int>& types);
    // What the opener selected; kept for the opener's records.
    void SetSelectedFiles(const std::vector<std::string>& items);
    void SetCurrentImagePath(const std::string& path);

    void Notify(TNotifyUI& msg) override;

    // State the tests read.
    int GetChosenMode() const { return m_nChosenMode; }
    const std::string& GetChosenText() const { return m_strChosenText; }
    const std::vector<std::string>& GetFavorites() const { return m_vecFavorites; }
    bool IsCancelled() const { return m_bCancelled != 0; }
    int GetPageOrder() const { return m_nPageOrder; }
    CTreeViewUI* GetLanguageTree() const { return m_pTree; }
    CTreeNodeUI* GetHeading(int letter) const { return m_headings[letter]; }

protected:
    LPCTSTR GetWindowClassName() const override;  // "OcrPromptWindowBefore"
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    // Start and the export options.
    void OnWindowInit();
    void SelectPdfQualityEntry();
    void ShowOfferedExportTypes();
    void OnItemSelect(TNotifyUI& msg);
    void OnExportTypeSelected(const std::string& key);
    void OnClick(TNotifyUI& msg);
    void OnStart();
    void HandOver();
    CControlUI* Find(LPCTSTR name);
    int CurSel(LPCTSTR name);

    // The language section.
    void InitLanguageControls();
    void LoadFavoriteLanguages();
    void BuildLanguageTree();
    CTreeNodeUI* AddLanguageRow(CTreeNodeUI* heading, const std::string& name);
    void HideEmptyHeadings();
    void SetLanguageTreeEnabled(bool enable);
    void ScrollToLetter();
    void ShowChosenLanguages(const std::string& text);
    void CollectCheckedLanguages();
    std::vector<std::string> CheckedLanguages() const;
    void SplitChosenLanguages(const std::string& text);
    void SaveFavoriteLanguages();
    std::string FavoriteSection() const;
    bool OnLanguageClick(const std::string& name);
    void OnSearchEvent(TNotifyUI& msg);

    int m_nChosenMode = 1;
    int m_nDisplayColumn = 0;
    std::vector<std::string> m_vecFavorites;
    std::string m_strChosenText;
    CControlUI* m_pLanguageShow = nullptr;
    std::array<CControlUI*, 5> m_favoriteRows{};
    std::array<COptionUI*, 5> m_favoriteTexts{};
    std::array<COptionUI*, 5> m_favoriteOptions{};
    COptionUI* m_pOtherText = nullptr;
    COptionUI* m_pOther = nullptr;
    CEditUI* m_pSearch = nullptr;
    CTreeViewUI* m_pTree = nullptr;
    std::array<CTreeNodeUI*, 27> m_headings{};
    std::vector<CTreeNodeUI*> m_languageRows;  // in tree order
    int m_nSearchLetter = 0;
    int m_nLastSearchLetter = 0;
    std::string m_strSearchPlaceholder;

    int m_bCancelled = 1;
    IOcrTaskStarter* m_pOwner = nullptr;
    int m_nPaperHeight = 0;
    int m_nPaperWidth = 0;
    int m_nQuick = 0;
    std::vector<int> m_vecExportTypes;
    int m_nPageOrder = 0;
    std::vector<std::string> m_vecSelectedFiles;
    std::string m_strCurrentImagePath;
};
