#pragma once
// "TileLayout": children in a grid of cells, row by row. "itemsize" fixes
// the cell size (the columns then follow the width), otherwise "columns"
// share the width and a row is as high as its highest child. Scrolls
// vertically with its scroll bar ("vscrollbar").
#include "platform/dui/UIContainer.h"

class CTileLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;               // "TileLayoutUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "TileLayout"

    SIZE GetItemSize() const { return m_szItem; }
    void SetItemSize(SIZE szItem);
    // With an item size: the columns that fit (at least 1).
    int GetColumns() const;
    void SetColumns(int nCols);

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

protected:
    // Lays the children out in area; returns the height they need.
    int PlaceTiles(const RECT& area, bool place);

    SIZE m_szItem;
    int m_nColumns = 1;
    int m_nColumnsUsed = 1;
};
