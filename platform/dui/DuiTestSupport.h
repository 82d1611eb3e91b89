#pragma once
// Shared by the window library's tests: a skinned test window built from
// XML text, and a small push control.
#include "platform/dui/UITesting.h"
#include "platform/dui/UIlib.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace duitest {

// A skin of one window: the window's attributes and its controls.
inline std::string Skin(const std::string& body, const std::string& window = "size=\"400,300\"") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Window " + window + ">" + body + "</Window>";
}

// A picture of one colour (skin images of tests).
inline void WriteSolidPng(const std::filesystem::path& path, int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    image.save(QString::fromStdString(path.string()), "PNG");
}

// The colour of a rendered window at a point, as 0xAARRGGBB.
inline DWORD PixelAt(const QImage& image, POINT pt) { return image.pixel(pt.x, pt.y); }

// Part rect of a window painted over grey, as the window's paint of an
// invalidated rectangle does (painter opacity as given).
inline QImage PaintPart(HWND h, const RECT& rect, double opacity = 1.0) {
    RECT client{};
    ::GetClientRect(h, &client);
    QImage image(client.right, client.bottom, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF808080);
    QPainter painter(&image);
    painter.setOpacity(opacity);
    DuiTest::GetManager(h)->Render(&painter, rect);
    painter.end();
    return image;
}

// Tests of windows: the application exists, and what a test leaves queued
// is run before the next.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { DuiTest::EnsureApplication(); }
    void TearDown() override { DuiTest::Pump(0); }
};

// A pressable control: "click" when released inside after a press inside.
class TestButton : public CControlUI {
public:
    LPCTSTR GetClass() const override { return "TestButtonUI"; }
    UINT GetControlFlags() const override { return UIFLAG_TABSTOP | UIFLAG_SETCURSOR; }
    void DoEvent(TEventUI& e) override {
        if (e.Type == UIEVENT_BUTTONDOWN) {
            pressed = true;
            return;
        }
        if (e.Type == UIEVENT_BUTTONUP) {
            bool inside = PtInRect(&m_rcItem, e.ptMouse);
            if (pressed && inside && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
            pressed = false;
            return;
        }
        if (e.Type == UIEVENT_MOUSEENTER) {
            hot = true;
            return;
        }
        if (e.Type == UIEVENT_MOUSELEAVE) {
            hot = false;
            return;
        }
        if (e.Type == UIEVENT_SETCURSOR) {
            ::SetCursor(LoadCursor(nullptr, IDC_HAND));
            return;
        }
        events.push_back(e.Type);
        CControlUI::DoEvent(e);
    }
    bool pressed = false;
    bool hot = false;
    std::vector<int> events;
};

class TestWindow : public WindowImplBase {
public:
    explicit TestWindow(std::string skin, std::string folder = "")
        : m_skin(std::move(skin)), m_folder(std::move(folder)) {}
    ~TestWindow() override { *m_alive = false; }

    std::vector<std::string> notes;  // "type:name"
    std::function<void(TNotifyUI&)> onNotify;
    std::function<LRESULT(UINT, WPARAM, LPARAM, BOOL&)> onMessage;
    // Controls of the test's own tags (null for a tag it does not make); set
    // before Open. Host windows of custom controls use it.
    std::function<CControlUI*(LPCTSTR)> factory;
    // CS_DBLCLKS: double clicks reach the controls as UIEVENT_DBLCLICK, as in
    // the program's windows.
    UINT classStyle = 0;
    bool finalMessage = false;
    bool deleteOnFinal = false;

    void Notify(TNotifyUI& msg) override {
        notes.push_back(msg.sType + ":" + (msg.pSender ? msg.pSender->GetName() : CDuiString()));
        if (onNotify) {
            std::shared_ptr<bool> alive = m_alive;
            onNotify(msg);
            if (!*alive) return;  // the handler deleted the window object
        }
        WindowImplBase::Notify(msg);
    }
    HWND Open(HWND owner = nullptr, DWORD style = WS_POPUP | WS_VISIBLE, DWORD exStyle = 0) {
        return Create(owner, "test", style, exStyle);
    }
    bool Has(const std::string& note) const {
        for (const auto& n : notes)
            if (n == note) return true;
        return false;
    }
    bool HasType(const std::string& type) const {
        for (const auto& n : notes)
            if (n.rfind(type + ":", 0) == 0) return true;
        return false;
    }
    int Count(const std::string& note) const {
        int c = 0;
        for (const auto& n : notes) c += n == note;
        return c;
    }
    CControlUI* Ctl(LPCTSTR name) { return m_PaintManager.FindControl(name); }

protected:
    CDuiString GetSkinFolder() override { return m_folder; }
    CDuiString GetSkinFile() override { return m_skin; }
    LPCTSTR GetWindowClassName() const override { return "TestWindow"; }
    UINT GetClassStyle() const override { return classStyle; }
    CControlUI* CreateControl(LPCTSTR pstrClass) override {
        if (DuiEqualNoCase(pstrClass, "TestButton")) return new TestButton;
        return factory ? factory(pstrClass) : nullptr;
    }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        if (onMessage) return onMessage(uMsg, wParam, lParam, bHandled);
        bHandled = FALSE;
        return 0;
    }
    void OnFinalMessage(HWND hWnd) override {
        WindowImplBase::OnFinalMessage(hWnd);
        finalMessage = true;
        if (deleteOnFinal) delete this;
    }

private:
    std::string m_skin;
    std::string m_folder;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A factory (TestWindow::factory) making Control for one tag.
template <class Control>
std::function<CControlUI*(LPCTSTR)> MakesTag(std::string tag) {
    return
        [tag = std::move(tag)](LPCTSTR cls) -> CControlUI* { return DuiEqualNoCase(cls, tag) ? new Control : nullptr; };
}

// Opens a window and waits for its "windowinit".
inline HWND OpenAndInit(TestWindow& w, HWND owner = nullptr) {
    HWND h = w.Open(owner);
    DuiTest::PumpUntil([&] { return w.HasType("windowinit"); }, 2000);
    return h;
}

}  // namespace duitest
