/*
 * Lays the visible children out in rows of equally wide cells, using one routine both to measure
 * and to place. A layout pass measures at full width, gives up room for the scroll bar if the
 * tiles are too high, places them at the scroll offset, then places the floating children and
 * passes the height on to the scroll bar. Setters keep a bounded value and ask for a new layout.
 */
#include "platform/dui/UITileLayout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

LPCTSTR CTileLayoutUI::GetClass() const { return "TileLayoutUI"; }

LPVOID CTileLayoutUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::strcmp(pstrName, "TileLayout") == 0) return static_cast<CTileLayoutUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

void CTileLayoutUI::SetItemSize(SIZE szItem) {
    // Sizes beyond any screen are skin faults: kept within bounds.
    m_szItem = SIZE{std::clamp<LONG>(szItem.cx, 0, 100000), std::clamp<LONG>(szItem.cy, 0, 100000)};
    NeedUpdate();
}

// With an item width this is the count from the last layout pass, so a new size shows here only
// after the next one.
int CTileLayoutUI::GetColumns() const { return m_szItem.cx > 0 ? m_nColumnsUsed : m_nColumns; }

void CTileLayoutUI::SetColumns(int nCols) {
    // Ignored, keeping the old count: PlaceTiles divides by it. Attribute text that is no number
    // ends here as 0 too.
    if (nCols <= 0) return;
    m_nColumns = std::min(nCols, 10000);
    NeedUpdate();
}

// With place false nothing is moved, but m_nColumnsUsed is still updated.
int CTileLayoutUI::PlaceTiles(const RECT& area, bool place) {
    const int width = std::max<int>(0, area.right - area.left);
    const int padding = std::clamp(m_iChildPadding, 0, 10000);
    int columns = m_nColumns;
    int cellWidth = 0;
    if (m_szItem.cx > 0) {
        cellWidth = m_szItem.cx;
        // The last column needs no padding after it, hence the extra one in the width: 320 wide
        // with cells of 100 and padding 10 gives 330 / 110 = 3.
        columns = std::max(1, (width + padding) / (cellWidth + padding));
    } else {
        // Three columns in 320 with padding 10 get (320 - 20) / 3 = 100 each. Pixels left by the
        // division stay free at the right.
        cellWidth = static_cast<int>(std::max<long long>(0, (width - (columns - 1LL) * padding) / columns));
    }
    m_nColumnsUsed = columns;
    std::vector<CControlUI*> tiles;
    for (CControlUI* c : m_items)
        if (c->IsVisible() && !c->IsFloat()) tiles.push_back(c);
    int y = area.top;
    for (std::size_t first = 0; first < tiles.size(); first += static_cast<std::size_t>(columns)) {
        const std::size_t last = std::min(tiles.size(), first + static_cast<std::size_t>(columns));
        int rowHeight = m_szItem.cy;
        // Without an item height each row is as high as its tallest tile, padding included, so
        // rows may differ.
        if (rowHeight <= 0) {
            for (std::size_t i = first; i < last; ++i) {
                CControlUI* c = tiles[i];
                RECT pad = c->GetPadding();
                int h = c->GetFixedHeight();
                if (h == 0) h = c->EstimateSize(SIZE{cellWidth - pad.left - pad.right, 0}).cy;
                h = std::clamp(h, c->GetMinHeight(), c->GetMaxHeight());
                rowHeight = std::max<int>(rowHeight, h + pad.top + pad.bottom);
            }
        }
        if (place) {
            for (std::size_t i = first; i < last; ++i) {
                CControlUI* c = tiles[i];
                RECT pad = c->GetPadding();
                const int x = area.left + static_cast<int>(i - first) * (cellWidth + padding);
                RECT cell{x + pad.left, y + pad.top, x + cellWidth - pad.right, y + rowHeight - pad.bottom};
                int cx = c->GetFixedWidth() ? std::min<int>(c->GetFixedWidth(), cell.right - cell.left)
                                            : cell.right - cell.left;
                int cy = c->GetFixedHeight() ? std::min<int>(c->GetFixedHeight(), cell.bottom - cell.top)
                                             : cell.bottom - cell.top;
                // Applied after the limit to the cell, so a minimum larger than the cell wins and
                // the tile sticks out.
                cx = std::clamp(cx, c->GetMinWidth(), c->GetMaxWidth());
                cy = std::clamp(cy, c->GetMinHeight(), c->GetMaxHeight());
                RECT rc{cell.left, cell.top, cell.left + cx, cell.top + cy};
                // Only the final rectangle is shifted, so the returned height does not depend on
                // the scroll position.
                OffsetRect(&rc, -m_szScrollPos.cx, -m_szScrollPos.cy);
                c->SetPos(rc, false);
            }
        }
        y += rowHeight;
        if (last < tiles.size()) y += padding;
    }
    return y - area.top;
}

void CTileLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    RECT area{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top, m_rcItem.right - m_rcInset.right,
              m_rcItem.bottom - m_rcInset.bottom};
    // The bar takes its room only when the tiles overflow.
    if (IsVerticalScrollBarEnabled() && PlaceTiles(area, false) > area.bottom - area.top)
        area.right -= ScrollBarSpace(true);
    // Measured anew, since the narrower area can hold fewer columns: 320 less a bar of 16 leaves
    // 304, and cells of 100 with padding 10 drop from 3 columns to 2.
    const int needed = PlaceTiles(area, true);
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->IsFloat()) SetFloatPos(static_cast<int>(i));
    ProcessScrollBar(area, area.right - area.left, needed);
}

void CTileLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (pstrName && std::strcmp(pstrName, "itemsize") == 0)
        SetItemSize(ParseSizeValue(pstrValue));
    else if (pstrName && std::strcmp(pstrName, "columns") == 0)
        SetColumns(std::atoi(pstrValue ? pstrValue : "0"));
    else
        CContainerUI::SetAttribute(pstrName, pstrValue);
}
