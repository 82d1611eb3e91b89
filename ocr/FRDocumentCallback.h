#pragma once
// The document events of one recognition run: page events become progress
// counts and stage texts for the task window; a raised cancel stops the engine.
#include "platform/ocr_engine/FREngine.h"
#include "platform/win/WinTypes.h"

#include <string>

class CFRDocumentCallback final : public IFRDocumentEvents {
public:
    CFRDocumentCallback(HWND window, int pageTotal, int exportType);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT OnProgress(IFRDocument* sender, int percentage, VARIANT_BOOL* cancel) override;
    HRESULT OnWarning(IFRDocument* sender, int index, const char* tip, VARIANT_BOOL* cancel) override;
    HRESULT OnPageProcessed(IFRDocument* sender, int pageIndex, int stage) override;

    void SetText(const std::string& text) { m_strText = text; }
    const std::string& Text() const { return m_strText; }

private:
    void SendCount(int count);
    void SendCountAndText(int count);

    int m_nExportType;
    HWND m_hWnd;
    int m_nPageTotal;
    int m_nFirstStageCount = 0;
    int m_nRecognitionCount = 0;
    int m_nAnalysisCount = 0;
    int m_nExportCount = 0;
    std::string m_strText;
};
