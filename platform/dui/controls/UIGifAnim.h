#pragma once
// Animated picture: a GIF (or any format Qt animates) played from the "bkimage"
// file in the control's rectangle.
#include "platform/dui/UIControl.h"

class CGifAnimUI : public CControlUI {
public:
    CGifAnimUI();
    ~CGifAnimUI() override;
    LPCTSTR GetClass() const override;               // "GifAnimUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "GifAnim"

    void DoInit() override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void SetBkImage(LPCTSTR pStrImage);
    LPCTSTR GetBkImage() const { return m_sGifImage.c_str(); }
    void SetAutoPlay(bool bIsAuto = true) { m_bIsAutoPlay = bIsAuto; }
    bool IsAutoPlay() const { return m_bIsAutoPlay; }
    // The control takes the picture's size ("autosize").
    void SetAutoSize(bool bIsAuto = true);
    bool IsAutoSize() const { return m_bIsAutoSize; }
    void PlayGif();
    void PauseGif();
    void StopGif();
    bool IsPlaying() const;
    int GetFrameCount() const;
    int GetCurrentFrame() const;

    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintBkImage(HDC hDC) override;

private:
    void LoadMovie();

    struct Movie;
    Movie* m_pMovie = nullptr;
    CDuiString m_sGifImage;
    bool m_bIsAutoPlay = true;
    bool m_bIsAutoSize = false;
};
