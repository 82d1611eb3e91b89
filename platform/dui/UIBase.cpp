/*
 * Implements the rectangle functions, the string and pointer array helpers and the notification
 * dispatch that the window library builds on. CDuiRect mostly forwards to the free rectangle
 * functions, and both formatting methods of CDuiString share FormatInto. Bad input is mostly
 * answered with FALSE, -1, null or an empty value instead of an exception. CNotifyPump routes a
 * message first to the virtual window it names and then to its own handler table.
 */
#include "platform/dui/UIBase.h"
#include "platform/dui/UIDefine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- Rectangles -------------------------------------------------------------

BOOL SetRect(RECT* rc, int left, int top, int right, int bottom) {
    if (!rc) return FALSE;
    *rc = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(RECT* rc) { return SetRect(rc, 0, 0, 0, 0); }

// Null and inverted rectangles count as empty too.
BOOL IsRectEmpty(const RECT* rc) { return !rc || rc->right <= rc->left || rc->bottom <= rc->top; }

BOOL PtInRect(const RECT* rc, POINT pt) {
    // Left and top are inside, right and bottom outside, so adjacent rectangles never both claim a
    // point: {0,0,10,10} holds (9,9) but not (10,10).
    return rc && pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}

BOOL OffsetRect(RECT* rc, int dx, int dy) {
    if (!rc) return FALSE;
    rc->left += dx;
    rc->right += dx;
    rc->top += dy;
    rc->bottom += dy;
    return TRUE;
}

BOOL InflateRect(RECT* rc, int dx, int dy) {
    if (!rc) return FALSE;
    // Negative amounts shrink. Nothing is clamped, so shrinking by more than half the size leaves
    // an inverted rectangle, which IsRectEmpty reports as empty.
    rc->left -= dx;
    rc->right += dx;
    rc->top -= dy;
    rc->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    // Computed in a local first, so dst may be the same rectangle as a or b. Rectangles that only
    // touch do not intersect: {0,0,10,10} and {10,0,20,10} give left = right = 10, and dst is
    // zeroed.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (r.right <= r.left || r.bottom <= r.top) {
        *dst = RECT{};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    // An empty side is ignored, so its position cannot stretch the result: {0,0,0,0} with
    // {50,50,60,60} gives {50,50,60,60}. If both are empty, dst becomes a copy of b and the result
    // is FALSE.
    if (IsRectEmpty(a)) {
        *dst = *b;
    } else if (IsRectEmpty(b)) {
        *dst = *a;
    } else {
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(dst);
}

BOOL EqualRect(const RECT* a, const RECT* b) { return a && b && *a == *b; }

BOOL CopyRect(RECT* dst, const RECT* src) {
    if (!dst || !src) return FALSE;
    *dst = *src;
    return TRUE;
}

CDuiRect::CDuiRect() : RECT{} {}
CDuiRect::CDuiRect(const RECT& src) : RECT(src) {}
CDuiRect::CDuiRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
CDuiRect::CDuiRect(LPCTSTR value) : RECT{} {
    if (!value) return;
    char* end = nullptr;
    left = std::strtol(value, &end, 10);
    // Skips one separator character, whatever it is, and stops at the end of the text, so missing
    // numbers stay 0: "10,20" gives {10,20,0,0}. Testing *end first keeps end + 1 within the
    // string.
    if (end && *end) top = std::strtol(end + 1, &end, 10);
    if (end && *end) right = std::strtol(end + 1, &end, 10);
    if (end && *end) bottom = std::strtol(end + 1, &end, 10);
}

CDuiString CDuiRect::ToString() const {
    CDuiString s;
    s.Format("%d,%d,%d,%d", static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
             static_cast<int>(bottom));
    return s;
}

void CDuiRect::Empty() { left = top = right = bottom = 0; }
bool CDuiRect::IsNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
void CDuiRect::Join(const RECT& rc) {
    // Unlike Union, this does not ignore empty rectangles: joining {50,50,60,60} to an all-zero
    // one gives {0,0,60,60}.
    left = std::min(left, rc.left);
    top = std::min(top, rc.top);
    right = std::max(right, rc.right);
    bottom = std::max(bottom, rc.bottom);
}
// Moves the rectangle to the origin and keeps its size; {5,7,15,27} becomes {0,0,10,20}.
void CDuiRect::ResetOffset() { OffsetRect(this, -left, -top); }
void CDuiRect::Normalize() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}
void CDuiRect::Offset(int cx, int cy) { OffsetRect(this, cx, cy); }
void CDuiRect::Inflate(int cx, int cy) { InflateRect(this, cx, cy); }
void CDuiRect::Deflate(int cx, int cy) { InflateRect(this, -cx, -cy); }
void CDuiRect::Union(CDuiRect& rc) { UnionRect(this, this, &rc); }

CDuiPoint::CDuiPoint(LPARAM lParam) : POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)} {}

// ---- Strings ------------------------------------------------------------------

int DuiStrICmp(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned bytes, so the bytes of multi-byte UTF-8 characters sort after
        // ASCII. Just A to Z are folded.
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // With an equal common part the shorter text sorts first.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

void CDuiString::Assign(LPCTSTR s, int len) {
    if (!s) {
        clear();
        return;
    }
    // A negative length reads up to the terminator; otherwise exactly len bytes are read, and s
    // must have that many.
    if (len < 0)
        assign(s);
    else
        assign(s, static_cast<std::size_t>(len));
}

int CDuiString::Compare(LPCTSTR s) const { return compare(s ? s : ""); }
int CDuiString::CompareNoCase(LPCTSTR s) const { return DuiStrICmp(*this, s ? s : ""); }

void CDuiString::MakeUpper() {
    // Bytes of multi-byte UTF-8 characters fall outside the tested range, so such text stays
    // intact.
    for (char& c : *this)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void CDuiString::MakeLower() {
    for (char& c : *this)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

CDuiString CDuiString::Left(int len) const {
    // Lengths and positions here and in Mid, Right and Find count bytes, not characters. A length
    // beyond the end is cut by substr.
    if (len < 0) len = 0;
    return CDuiString(substr(0, static_cast<std::size_t>(len)));
}

CDuiString CDuiString::Mid(int pos, int len) const {
    if (pos < 0) pos = 0;
    // substr throws when the position lies past the end, so that case returns an empty string
    // here.
    if (static_cast<std::size_t>(pos) >= size()) return CDuiString();
    return CDuiString(substr(static_cast<std::size_t>(pos), len < 0 ? npos : static_cast<std::size_t>(len)));
}

CDuiString CDuiString::Right(int len) const {
    if (len <= 0) return CDuiString();
    // Without this check size() - len would wrap around for a len larger than the text.
    if (static_cast<std::size_t>(len) >= size()) return *this;
    return CDuiString(substr(size() - static_cast<std::size_t>(len)));
}

int CDuiString::Find(char ch, int pos) const {
    if (pos < 0) pos = 0;
    std::size_t r = find(ch, static_cast<std::size_t>(pos));
    return r == npos ? -1 : static_cast<int>(r);
}

int CDuiString::Find(LPCTSTR s, int pos) const {
    // A negative start fails here, whereas the single-character Find treats it as 0.
    if (!s || pos < 0) return -1;
    std::size_t r = find(s, static_cast<std::size_t>(pos));
    return r == npos ? -1 : static_cast<int>(r);
}

int CDuiString::ReverseFind(char ch) const {
    std::size_t r = rfind(ch);
    return r == npos ? -1 : static_cast<int>(r);
}

int CDuiString::Replace(LPCTSTR from, LPCTSTR to) {
    // An empty search text would match at every position.
    if (!from || !*from) return 0;
    std::string_view f(from), t(to ? to : "");
    int count = 0;
    std::size_t pos = 0;
    while ((pos = find(f.data(), pos, f.size())) != npos) {
        replace(pos, f.size(), t.data(), t.size());
        // Continues after the inserted text, so a replacement that contains the search text is not
        // matched again: "a" to "aa" turns "aXa" into "aaXaa" and returns 2.
        pos += t.size();
        ++count;
    }
    return count;
}

namespace {
int FormatInto(std::string& out, LPCTSTR fmt, va_list args) {
    va_list copy;
    // Formatting runs twice, first to measure and then to write. The first run uses up its
    // argument list, so it gets a copy.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) {
        out.clear();
        return 0;
    }
    // One byte more for the terminator vsnprintf writes; the last resize drops it again so that
    // size() equals n.
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<std::size_t>(n));
    return n;
}
}  // namespace

int CDuiString::Format(LPCTSTR fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = FormatInto(*this, fmt, args);
    va_end(args);
    return n;
}

// Works exactly like Format and has no length limit of its own.
int CDuiString::SmallFormat(LPCTSTR fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = FormatInto(*this, fmt, args);
    va_end(args);
    return n;
}

// ---- Pointer array ----------------------------------------------------------------

CDuiPtrArray::CDuiPtrArray(int preallocSize) {
    // Reserves capacity only; GetSize() is still 0 afterwards.
    if (preallocSize > 0) m_items.reserve(static_cast<std::size_t>(preallocSize));
}

int CDuiPtrArray::Find(LPVOID item) const {
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CDuiPtrArray::Add(LPVOID item) {
    m_items.push_back(item);
    return true;
}

bool CDuiPtrArray::SetAt(int index, LPVOID item) {
    if (index < 0 || index >= GetSize()) return false;
    m_items[static_cast<std::size_t>(index)] = item;
    return true;
}

bool CDuiPtrArray::InsertAt(int index, LPVOID item) {
    // An index equal to the size appends; larger or negative ones are refused.
    if (index == GetSize()) return Add(item);
    if (index < 0 || index > GetSize()) return false;
    m_items.insert(m_items.begin() + index, item);
    return true;
}

bool CDuiPtrArray::Remove(int index) {
    if (index < 0 || index >= GetSize()) return false;
    m_items.erase(m_items.begin() + index);
    return true;
}

LPVOID CDuiPtrArray::GetAt(int index) const {
    // Null is also returned for a stored null pointer, so callers who need to tell them apart must
    // check the index against GetSize().
    if (index < 0 || index >= GetSize()) return nullptr;
    return m_items[static_cast<std::size_t>(index)];
}

// ---- Notification pump ------------------------------------------------------------

bool CNotifyPump::AddVirtualWnd(CDuiString name, CNotifyPump* object) {
    // A name already taken keeps its first pump. The map holds a bare pointer, so an entry has to
    // be removed before its pump is destroyed.
    if (!object || m_virtualWnds.count(name)) return false;
    m_virtualWnds[name] = object;
    return true;
}

bool CNotifyPump::RemoveVirtualWnd(CDuiString name) { return m_virtualWnds.erase(name) > 0; }

bool CNotifyPump::LoopDispatch(TNotifyUI& msg) {
    auto it = m_handlers.find(msg.sType);
    // False means no handler is registered for this type. A handler that ran counts as handled,
    // whatever it did.
    if (it == m_handlers.end()) return false;
    (this->*(it->second))(msg);
    return true;
}

void CNotifyPump::NotifyPump(TNotifyUI& msg) {
    if (!msg.sVirtualWnd.IsEmpty()) {
        auto it = m_virtualWnds.find(msg.sVirtualWnd);
        // The named pump gets the first try; if the name is unknown or that pump has no handler,
        // the message falls through to this one. It is called through LoopDispatch, so its own
        // virtual windows are not searched.
        if (it != m_virtualWnds.end() && it->second->LoopDispatch(msg)) return;
    }
    LoopDispatch(msg);
}
