#pragma once
// The scan window's strip of page thumbnails: one 110 x 110 framed
// thumbnail per captured page with its caption and, while the page is being
// processed, a dark loading mark. Thumbnails are made on the thread pool,
// one work item per request, and come back as message 1390 through the
// window (the scan window hands it to DoEvent as an event of type 1390).
#include "platform/dui/UIlib.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// The strip's event (and the window message that carries it): wParam the
// item's id.
inline constexpr int UIEVENT_PREVIEW_THUMB_READY = 1390;

// One thumbnail request, shared by its item and its work item.
struct PreviewThumbRequest {
    std::int32_t nItemId = 0;
    std::string strSourcePath;
    // Written by the work item before `done`; read after it.
    std::string strThumbPath;
    std::int32_t nWidth = 0;
    std::int32_t nHeight = 0;
    std::atomic<bool> done{false};
};

class CMyDuiPreviewListUI : public CContainerUI {
public:
    static constexpr int kRowHeight = 140;

    class CPreviewListItem : public CContainerUI {
    public:
        explicit CPreviewListItem(std::int32_t id);
        ~CPreviewListItem() override;
        void DoEvent(TEventUI& event) override;

        std::int32_t GetItemId() const { return m_nItemId; }
        void SetItemText(const std::string& caption);
        // A new thumbnail request for path (the newest one wins).
        void SetImageFile(const std::string& path);
        void SetLoading(int show);
        bool IsLoading() const;
        const std::string& GetThumbPath() const { return m_strThumbPath; }
        CControlUI* GetImage() const { return m_pImage; }
        CControlUI* GetCaption() const { return m_pCaption; }
        // The request the item waits for (tests watch it).
        std::shared_ptr<PreviewThumbRequest> GetRequest() const { return m_pRequest; }

    private:
        // The latest request's thumbnail, when it is ready and new.
        void ShowThumbnail();

        std::string m_strThumbPath;
        std::int32_t m_nItemId = 0;
        std::shared_ptr<PreviewThumbRequest> m_pRequest;
        CVerticalLayoutUI* m_pLoadingMark = nullptr;
        CLabelUI* m_pCaption = nullptr;
        CContainerUI* m_pImageFrame = nullptr;
        CLabelUI* m_pImage = nullptr;
        CGifAnimUI* m_pLoadingGif = nullptr;
    };

    CMyDuiPreviewListUI();
    ~CMyDuiPreviewListUI() override;
    LPCTSTR GetClass() const override;               // "MyDuiPreviewListUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "MyDuiPreviewList"
    void DoEvent(TEventUI& event) override;

    // A new item: its thumbnail from second when that file exists, else from
    // first; captioned with second's file name when first is not empty.
    CPreviewListItem* AddItem(const std::string& first, const std::string& second);
    // A new item at index (index < 0: at the end).
    CPreviewListItem* CreateItem(int index);
    void UpdateItem(int index, const std::string& path, int unused, int setCaption, int setUserData);
    void InsertOrRemoveAt(int index, int count, const std::string& unused);
    void RemoveItemAt(int index);
    void SetItemLoading(int index, int show);
    void SetItemUserData(int index, const std::string& path);
    int GetItemCount() const;
    CPreviewListItem* GetItem(int index) const;
    void SetListRect(RECT rc);
    int GetRows() const { return m_nRows; }
    int GetItemGap() const { return m_nItemGap; }
    void EndDown() override;
    void PageUp() override;
    void PageDown() override;
    void HomeUp() override;
    // The inner list (null before the first item).
    CListUI* GetInnerList() const { return m_pList; }
    // The number the scan window starts its numbering at.
    void SetStartNumber(long long number) { m_llStartNumber = number; }
    long long GetStartNumber() const { return m_llStartNumber; }

private:
    void EnsureInnerList();

    std::int32_t m_nRows = 0;
    std::int32_t m_nItemGap = 0;
    CHorizontalLayoutUI* m_pThumbLayout = nullptr;
    CListUI* m_pList = nullptr;
    long long m_llStartNumber = 0;
};
