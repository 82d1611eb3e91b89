#pragma once
// "书籍裁叠边": trims photographed book spreads. The checked left and right
// pages are shown pair by pair beside each other at one scale; cut lines
// (boxes, slider thumbs, frame edges) hold for every pair, a page side whose
// frame was dragged keeps its own frame; the run overwrites every page.
#include "batch/BatchCutJobs.h"
#include "batch/CutWindowBase.h"
#include "platform/dui/UIlib.h"

#include <map>
#include <string>
#include <vector>

class CSliderExUI;
class CVerLayoutUIProCut;
class ImageControlEx2;
class RubberBandControl;

class CBatchEdgeClipping : public CCutWindowBase {
public:
    // checked: the checked JPEG files' places in the main window's list,
    // in list order.
    explicit CBatchEdgeClipping(std::vector<int> checked);
    ~CBatchEdgeClipping() override;

    void Notify(TNotifyUI& msg) override;

    // State the tests read.
    const std::vector<BookPage>& GetBookPages() const { return m_vecBookPages; }
    int GetCurrentPage() const { return m_nCurPage; }
    bool IsPageLoading() const { return m_nPreviewsPending > 0; }
    float GetViewScale() const { return m_fViewScale; }
    const std::map<int, EdgeCutDatas>& GetCutDatas() const { return m_mapCutDatas; }
    RECT GetCommittedRect(bool right) const { return right ? m_rcBaselineRight : m_rcBaselineLeft; }
    ImageControlEx2* GetPreview(bool right) const { return right ? m_right.preview : m_left.preview; }

protected:
    LPCTSTR GetWindowClassName() const override;  // "CBatchEdgeClipping"
    CDuiString GetSkinFile() override;            // "BatchEdgeClipping.xml"
    void OnClick(TNotifyUI& msg) override;
    bool IsLoading() const override { return IsPageLoading(); }
    void OnFrameReleased(RubberBandControl* frame) override;
    void OnPreviewShown(ImageControlEx2* preview) override;

private:
    // One page side: its controls and which half of a pair it is.
    struct Side {
        CControlUI* panel = nullptr;
        CVerLayoutUIProCut* layout = nullptr;
        CSliderExUI* hor = nullptr;
        CSliderExUI* ver = nullptr;
        ImageControlEx2* preview = nullptr;
        RubberBandControl* frame = nullptr;
        std::vector<CEditUI*> edits;  // outer or gutter, the other, top, bottom
        bool right = false;
    };

    void OnWindowInit();
    void FindControls();
    void CreatePreview(Side& side);
    void ComputeViewScale();
    void LoadPagePair(int page);
    void LayoutPreviews();
    void ShowPage(int page);
    void Navigate(const CDuiString& name);
    void GoToTypedPage();
    void StartBatch();
    void LockControlsForBatch();

    // Cut lines, thumbs and frames.
    Side& SideOf(bool right) { return right ? m_right : m_left; }
    Side& Other(const Side& side) { return side.right ? m_left : m_right; }
    EdgeCutData& CutOf(const Side& side);
    RECT& Committed(const Side& side) { return side.right ? m_rcBaselineRight : m_rcBaselineLeft; }
    CutBoxes Boxes(const Side& side) const;
    void SetBoxes(Side& side, const CutBoxes& boxes);
    RECT Picture(const Side& side) const;
    RECT Span(const Side& side) const;
    RECT Thumbs(const Side& side) const;
    void SetThumbs(Side& side, const RECT& thumbs);
    RECT CutLineThumbs(const Side& side) const;
    RECT ThumbsInView(const Side& side, const RECT& thumbs) const;
    void PlaceFrameFromThumbs(Side& side);
    void StoreSideFrame(Side& side);
    void StorePageFrames();
    void SetupSidePreview(Side& side);
    void ApplySideThumbs(Side& side);
    void ApplyThumbsBothSides(Side& side);
    void CommitBothSides();
    bool AskBaselineChange();
    void OnThumbMoved(Side& side, bool released);
    void OnBoxEdited(CControlUI* box);
    bool ApplyTypedSide(Side& side, bool& asked, bool& declined);
    void OnCheckChanged(const CDuiString& name);
    void ResetUncheckedEdit(CEditUI* box);
    void UpdateThumbStates();
    void ParkUncheckedThumbs();
    void UpdateInfoLabels();
    EdgeClipOptions CurrentOptions() const;
    void EnableNavigation(bool enable);

    std::vector<int> m_vecCheckedIndexes;
    std::vector<BookPage> m_vecBookPages;
    std::map<int, EdgeCutDatas> m_mapCutDatas;
    Side m_left;
    Side m_right;
    int m_nCurPage = 0;
    int m_nPreviewsPending = 0;
    int m_bNoBaselinePrompt = 0;
    RECT m_rcBaselineLeft{};
    RECT m_rcBaselineRight{};
    float m_fViewScale = 1.0f;
    int m_nMinLimit = 100;
};
