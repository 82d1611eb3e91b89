/*
 * Plays an animated picture with QMovie and paints its current frame over the control's rectangle.
 * The image is opened once a manager is there to resolve its path, from DoInit or from SetBkImage.
 * Each new frame invalidates the control, and painting then draws whatever frame the movie holds.
 * The wanted flag is kept apart from the movie's own state, so that hiding can pause the movie and
 * showing can resume it.
 */
#include "platform/dui/controls/UIGifAnim.h"

#include "platform/base/Log.h"
#include "platform/dui/UIManager.h"
#include "platform/dui/controls/UIControlsInternal.h"

#include <QImage>
#include <QMovie>
#include <QPainter>

#include <memory>

using namespace dui_controls;

struct CGifAnimUI::Movie {
    std::unique_ptr<QMovie> movie;
    bool wanted = false;  // playing was asked for (kept while hidden)
};

CGifAnimUI::CGifAnimUI() : m_pMovie(new Movie) {}

CGifAnimUI::~CGifAnimUI() { delete m_pMovie; }

LPCTSTR CGifAnimUI::GetClass() const { return "GifAnimUI"; }

LPVOID CGifAnimUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, "GifAnim")) return this;
    return CControlUI::GetInterface(pstrName);
}

void CGifAnimUI::DoInit() {
    CControlUI::DoInit();
    LoadMovie();
    if (m_bIsAutoPlay) PlayGif();
}

// The earlier movie is dropped first, so an empty name, no manager or an unreadable file leaves
// the control without one and it paints nothing. The name stays stored, which lets DoInit load an
// image set before the manager was.
void CGifAnimUI::LoadMovie() {
    m_pMovie->movie.reset();
    if (m_sGifImage.empty() || !m_pManager) return;
    const CDuiString path = m_pManager->ResolvePath(m_sGifImage.c_str());
    auto movie = std::make_unique<QMovie>(QString::fromStdString(path));
    if (!movie->isValid()) {
        YP_LOG_ERROR("animation \"%s\" cannot be read", path.c_str());
        return;
    }
    movie->setCacheMode(QMovie::CacheAll);
    // The movie is also the connection's context object, so destroying it ends the connection.
    QObject::connect(movie.get(), &QMovie::frameChanged, movie.get(), [this](int) { Invalidate(); });
    // Decodes the first frame now, so there is a picture to paint before playing starts and a size
    // for SetAutoSize to read.
    movie->jumpToFrame(0);
    m_pMovie->movie = std::move(movie);
    if (m_bIsAutoSize) SetAutoSize(true);
}

void CGifAnimUI::SetVisible(bool bVisible) {
    CControlUI::SetVisible(bVisible);
    // IsVisible is read after the base call has changed it. Without the test of wanted, showing
    // the control would resume a movie that PauseGif had paused.
    if (m_pMovie->movie && m_pMovie->wanted) m_pMovie->movie->setPaused(!IsVisible());
}

void CGifAnimUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    if (m_pMovie->movie && m_pMovie->wanted) m_pMovie->movie->setPaused(!IsVisible());
}

void CGifAnimUI::SetBkImage(LPCTSTR pStrImage) {
    const CDuiString image = pStrImage ? pStrImage : "";
    if (image == m_sGifImage) return;
    const bool playing = m_pMovie->wanted;
    m_sGifImage = image;
    LoadMovie();
    if (playing || m_bIsAutoPlay) PlayGif();
    Invalidate();
}

void CGifAnimUI::SetAutoSize(bool bIsAuto) {
    m_bIsAutoSize = bIsAuto;
    // Without a movie only the flag is kept, and LoadMovie applies the size later. Switching the
    // flag off leaves the fixed size as it is.
    if (bIsAuto && m_pMovie->movie) {
        const QSize size = m_pMovie->movie->currentImage().size();
        if (!size.isEmpty()) {
            SetFixedWidth(size.width());
            SetFixedHeight(size.height());
        }
    }
}

void CGifAnimUI::PlayGif() {
    m_pMovie->wanted = true;
    QMovie* movie = m_pMovie->movie.get();
    if (!movie) return;
    if (movie->state() == QMovie::Paused)
        movie->setPaused(false);
    else if (movie->state() == QMovie::NotRunning)
        movie->start();
    // A movie started while hidden pauses at once but stays wanted, so SetVisible can resume it.
    if (!IsVisible()) movie->setPaused(true);
}

void CGifAnimUI::PauseGif() {
    m_pMovie->wanted = false;
    if (QMovie* movie = m_pMovie->movie.get(); movie && movie->state() == QMovie::Running) movie->setPaused(true);
}

void CGifAnimUI::StopGif() {
    m_pMovie->wanted = false;
    if (QMovie* movie = m_pMovie->movie.get()) {
        movie->stop();
        movie->jumpToFrame(0);
    }
    Invalidate();
}

bool CGifAnimUI::IsPlaying() const { return m_pMovie->movie && m_pMovie->movie->state() == QMovie::Running; }

int CGifAnimUI::GetFrameCount() const { return m_pMovie->movie ? m_pMovie->movie->frameCount() : 0; }

int CGifAnimUI::GetCurrentFrame() const { return m_pMovie->movie ? m_pMovie->movie->currentFrameNumber() : -1; }

void CGifAnimUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (Is(pstrName, "bkimage"))
        SetBkImage(pstrValue);
    else if (Is(pstrName, "autoplay"))
        SetAutoPlay(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "autosize"))
        SetAutoSize(ParseBoolValue(pstrValue));
    else
        CControlUI::SetAttribute(pstrName, pstrValue);
}

void CGifAnimUI::PaintBkImage(HDC hDC) {
    QMovie* movie = m_pMovie->movie.get();
    if (!movie || !hDC || !hDC->Painter()) return;
    const QImage frame = movie->currentImage();
    if (frame.isNull()) return;
    hDC->Painter()->drawImage(
        QRect(m_rcItem.left, m_rcItem.top, m_rcItem.right - m_rcItem.left, m_rcItem.bottom - m_rcItem.top), frame);
}
