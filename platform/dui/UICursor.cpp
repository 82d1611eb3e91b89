// Cursors: the pointer position, the desktop's cursors and the program's
// cursor pictures, and the cursor shown over the window under the pointer.
#include "platform/base/Log.h"
#include "platform/dui/UIInternal.h"

#include <QCoreApplication>
#include <QCursor>
#include <QPixmap>
#include <QThread>

#include <atomic>
#include <map>
#include <set>
#include <tuple>

// What a cursor handle points to. It starts out shared, which makes DestroyCursor refuse it;
// LoadImage without LR_SHARED clears the flag and so hands ownership to the caller.
struct HCURSOR__ {
    QCursor cursor;
    LPCTSTR systemId = nullptr;
    UINT resourceId = 0;
    SIZE size;
    POINT hotSpot;
    bool shared = true;
};

namespace {

struct Resource {
    CDuiString path;
    POINT hotSpot;
    QImage picture;  // loaded on first use
    // Remembers a failed load, so the file is not read and the error not logged again on each
    // request; registering the id anew clears it.
    bool failed = false;
};

std::map<UINT, Resource> g_resources;
// Shared cursors live as long as the process (their handles are never freed).
std::map<std::tuple<UINT, int, int>, HCURSOR__*>& SharedCursors() {
    static auto* cursors = new std::map<std::tuple<UINT, int, int>, HCURSOR__*>;
    return *cursors;
}
HCURSOR g_currentCursor = nullptr;
// A QPointer turns null when the widget is destroyed, so SetCursor then just records the handle.
QPointer<QWidget> g_cursorWidget;
// Both coordinates share one atomic value, so another thread cannot read the x of one position
// with the y of the next.
std::atomic<long long> g_lastPos{0};

// Also false while no application object exists.
bool OnUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

// x goes to the high half, y to the low. The cast to uint32 stops a negative y from spreading its
// sign over x: (5, -1) is stored as 0x00000005FFFFFFFF.
void NotePos(QPoint p) { g_lastPos = (static_cast<long long>(p.x()) << 32) | static_cast<std::uint32_t>(p.y()); }

struct SystemCursor {
    std::uintptr_t id;
    Qt::CursorShape shape;
};
const SystemCursor kSystem[] = {
    {32512, Qt::ArrowCursor},     {32513, Qt::IBeamCursor},        {32514, Qt::WaitCursor},
    {32515, Qt::CrossCursor},     {32642, Qt::SizeFDiagCursor},    {32643, Qt::SizeBDiagCursor},
    {32644, Qt::SizeHorCursor},   {32645, Qt::SizeVerCursor},      {32646, Qt::SizeAllCursor},
    {32648, Qt::ForbiddenCursor}, {32649, Qt::PointingHandCursor},
};

// An id missing from kSystem falls back to the first entry, the arrow. Slots are keyed by the id
// found, not the one asked for, so such requests all get the same arrow handle.
HCURSOR SystemCursorOf(std::uintptr_t id) {
    static auto& cursors = *new std::map<std::uintptr_t, HCURSOR__*>;
    const SystemCursor* found = &kSystem[0];
    for (const SystemCursor& c : kSystem)
        if (c.id == id) found = &c;
    auto& slot = cursors[found->id];
    if (!slot) {
        slot = new HCURSOR__;
        slot->cursor = QCursor(found->shape);
        slot->systemId = reinterpret_cast<LPCTSTR>(found->id);
    }
    return slot;
}

// The cursor of a resource picture at cx x cy (0: its own size); null
// when the resource is unknown or its picture unreadable.
HCURSOR__* MakeResourceCursor(UINT id, int cx, int cy) {
    auto it = g_resources.find(id);
    if (it == g_resources.end()) return nullptr;
    Resource& r = it->second;
    if (r.picture.isNull() && !r.failed) {
        r.picture = QImage(ToQString(r.path));
        if (r.picture.isNull()) {
            r.failed = true;
            YP_LOG_ERROR("cursor %u: picture not loaded: %s", id, r.path.c_str());
        }
    }
    if (r.failed) return nullptr;
    const int w = r.picture.width(), h = r.picture.height();
    // Each side defaults on its own: a 16x16 picture asked for at cx 32, cy 0 comes out 32x16.
    if (cx <= 0) cx = w;
    if (cy <= 0) cy = h;
    QImage shown =
        (cx == w && cy == h) ? r.picture : r.picture.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The hot spot was given in the picture's own pixels and has to follow the scaling: (8, 4) in
    // a 32x32 picture shown at 16x16 becomes (4, 2). Multiplying before dividing keeps the integer
    // division from losing the ratio.
    POINT hot{r.hotSpot.x * cx / w, r.hotSpot.y * cy / h};
    auto* c = new HCURSOR__;
    c->cursor = QCursor(QPixmap::fromImage(shown), hot.x, hot.y);
    c->resourceId = id;
    c->size = SIZE{cx, cy};
    c->hotSpot = hot;
    return c;
}

// The key holds the size as asked for, so 0x0 and the picture's explicit own size yield two
// handles. A null result is not stored, which lets an id registered later still be found.
HCURSOR SharedResourceCursor(UINT id, int cx, int cy) {
    auto key = std::make_tuple(id, cx, cy);
    auto it = SharedCursors().find(key);
    if (it != SharedCursors().end()) return it->second;
    HCURSOR__* c = MakeResourceCursor(id, cx, cy);
    if (c) SharedCursors()[key] = c;
    return c;
}

}  // namespace

BOOL GetCursorPos(POINT* pt) {
    if (!pt) return FALSE;
    // Qt is asked for the pointer only on the UI thread; other threads get the position noted
    // last.
    if (OnUiThread()) NotePos(QCursor::pos());
    long long v = g_lastPos;
    *pt = POINT{static_cast<LONG>(v >> 32), static_cast<LONG>(static_cast<std::int32_t>(v & 0xFFFFFFFF))};
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    if (!OnUiThread()) return FALSE;
    QCursor::setPos(x, y);
    // Noted at once, so other threads see the new position without waiting for a mouse event.
    NotePos(QPoint(x, y));
    return TRUE;
}

void NoteCursorPos(QPoint screen) { NotePos(screen); }

void SetCursorWidget(QWidget* widget) { g_cursorWidget = widget; }

BOOL RegisterCursorResource(UINT id, LPCTSTR picture, int hotX, int hotY) {
    if (!picture || !*picture) return FALSE;
    QString path = ToQString(picture);
    if (!path.startsWith(QLatin1Char('/'))) path = ToQString(CPaintManagerUI::GetInstancePath()) + path;
    Resource& r = g_resources[id];
    // Starting from an empty Resource drops the loaded picture and the failed flag, so the next
    // load reads the new path.
    r = Resource{};
    r.path = FromQString(path);
    r.hotSpot = POINT{hotX, hotY};
    // Later loads see the new picture; handles given out stay valid.
    static auto& replaced = *new std::vector<HCURSOR__*>;
    auto& shared = SharedCursors();
    // Cached cursors of this id, in every size, move to the replaced list instead of being
    // deleted, because callers may still hold them. The iterator advances either by ++ or through
    // erase, not both.
    for (auto it = shared.begin(); it != shared.end();) {
        if (std::get<0>(it->first) != id) {
            ++it;
            continue;
        }
        replaced.push_back(it->second);
        it = shared.erase(it);
    }
    return TRUE;
}

HCURSOR LoadCursor(HINSTANCE, LPCTSTR name) {
    // The desktop's ids start at 32512; below are the program's resources
    // (whatever instance handle the caller has).
    auto id = reinterpret_cast<std::uintptr_t>(name);
    if (id >= 32512 || id == 0) return SystemCursorOf(id);
    return SharedResourceCursor(static_cast<UINT>(id), 0, 0);
}

HANDLE LoadImage(HINSTANCE, LPCTSTR name, UINT type, int cx, int cy, UINT flags) {
    auto id = reinterpret_cast<std::uintptr_t>(name);
    // Integer resource ids fit in 16 bits; a larger value would be a pointer to a name, which is
    // not supported here.
    if (type != IMAGE_CURSOR || id == 0 || id > 0xFFFF) return nullptr;
    if (flags & LR_SHARED) return SharedResourceCursor(static_cast<UINT>(id), cx, cy);
    HCURSOR__* c = MakeResourceCursor(static_cast<UINT>(id), cx, cy);
    if (c) c->shared = false;
    return c;
}

BOOL DestroyCursor(HCURSOR cursor) {
    if (!cursor || cursor->shared) return FALSE;
    // Forgotten before the delete, so GetCursor does not return a freed handle.
    if (g_currentCursor == cursor) g_currentCursor = nullptr;
    delete cursor;
    return TRUE;
}

BOOL GetDuiCursorInfo(HCURSOR cursor, DuiCursorInfo* info) {
    if (!cursor || !info) return FALSE;
    info->systemId = cursor->systemId;
    info->resourceId = cursor->resourceId;
    info->size = cursor->size;
    info->hotSpot = cursor->hotSpot;
    return TRUE;
}

HCURSOR GetCursor() { return g_currentCursor; }

// A null handle hides the pointer over the widget. The handle is also kept as a widget property,
// which is where CursorShownBy reads it back.
HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = g_currentCursor;
    g_currentCursor = cursor;
    if (QWidget* w = g_cursorWidget.data()) {
        if (!cursor)
            w->setCursor(Qt::BlankCursor);
        else
            w->setCursor(cursor->cursor);
        w->setProperty("duiCursor", QVariant::fromValue(reinterpret_cast<quintptr>(cursor)));
    }
    return old;
}

HCURSOR CursorShownBy(QWidget* widget) {
    if (!widget) return nullptr;
    // A widget that never had the property set yields 0, hence null.
    return reinterpret_cast<HCURSOR>(widget->property("duiCursor").value<quintptr>());
}
