#pragma once
// The image holder: one 8-bit picture (1, 3 or 4 channels) with an optional
// region of interest and a row origin, moved between files, pictures and
// device contexts.
#include "platform/dui/UIlib.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

class CvvImage {
public:
    CvvImage() = default;
    virtual ~CvvImage();
    CvvImage(const CvvImage&) = delete;
    CvvImage& operator=(const CvvImage&) = delete;

    // 8, 24 or 32 bits, sides below 10,000, origin 0 (top-left) or 1
    // (bottom-left); anything else false with the held picture kept. The
    // same size and depth keeps the pixels; otherwise a new (black) picture.
    virtual bool Create(int width, int height, int bitsPerPixel, int origin);
    // Decodes with the platform decoder (grey pictures stay one channel,
    // alpha pictures are read again as colour); colour wish 0 grey, > 0
    // colour, < 0 as the source. False (one log line) with the held picture
    // kept when the file is missing, unreadable or too large to hold.
    virtual bool Load(const std::string& path, int colorWish = 1);
    // Only the rectangle (left, top, right, bottom), read with the image library.
    virtual bool LoadRect(const std::string& path, int colorWish, RECT rect);
    // Only the rectangle (x, y, width, height; 0 = to the picture's edge).
    virtual bool LoadRect(const std::string& path, int colorWish, int x, int y, int width, int height);
    // Writes by the extension (replacing the file whole); the writer's result.
    virtual bool Save(const std::string& path, const std::vector<int>* params = nullptr);
    // A copy of the picture (its region when it is a view) in the wished kind.
    virtual void CopyOf(const cv::Mat& picture, int colorWish = -1, int origin = 0);
    virtual void CopyOf(CvvImage& other, int colorWish = -1);
    virtual void Destroy();
    // Every pixel: channel 0 the lowest byte, channel 1 the next ...
    virtual void Fill(int color);
    // 1:1 from (fromX, fromY) of the picture to (x, y) of the context.
    virtual void Show(HDC dc, int x, int y, int w, int h, int fromX = 0, int fromY = 0);
    // The image library's debug window: not available here (logged).
    virtual void Show(const std::string& windowName);
    // The region of interest into the rectangle: 1:1 when the sizes agree,
    // else stretched (halftone when shrinking).
    virtual void DrawToHDC(HDC dc, RECT* rect);

    // The held picture (the whole of it), null when empty.
    cv::Mat* GetImage() { return m_image.empty() ? nullptr : &m_image; }
    // The region of interest's size (the whole picture without one).
    int Width() const;
    int Height() const;
    int Bpp() const { return m_image.empty() ? 0 : 8 * m_image.channels(); }
    int Origin() const { return m_nOrigin; }
    // Channel count of the bitmap the last Load decoded (1, 3 or 4; 0 before).
    int GetChannels() const { return m_nChannels; }
    // The last Load read a JPEG that is not whole: it holds what could be read.
    bool IsDamaged() const { return m_bDamaged; }
    // Region of interest of the held picture (memory rows); an empty
    // rectangle or one outside the picture removes it.
    void SetRoi(const cv::Rect& roi);
    void ResetRoi() { m_roi = cv::Rect(); }
    cv::Rect GetRoi() const;

private:
    // The picture's region of interest as a view.
    cv::Mat View() const { return m_image.empty() ? cv::Mat() : m_image(GetRoi()); }

    int m_nChannels = 0;
    bool m_bDamaged = false;
    cv::Mat m_image;
    cv::Rect m_roi;
    int m_nOrigin = 0;
};
