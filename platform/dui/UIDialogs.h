#pragma once
// The desktop's common dialogs: save a file, open files, choose a folder,
// choose a colour. They are Qt's own dialogs (not the desktop's native ones,
// so they run offscreen too), modal over their owner: the owner's top-level
// window is disabled meanwhile, and messages posted to the UI thread keep
// being handled. UI thread only. DuiTest answers them in tests
// (UITesting.h).
#include "platform/dui/UIRender.h"

#include <functional>
#include <vector>

// A filter of the class library's form, pairs of description and patterns
// ending in "||": "JPEG (*.jpg)|*.jpg;*.jpeg|All (*.*)|*.*||". Patterns are
// separated by ';' or spaces. Each pair becomes one Qt name filter
// "JPEG (*.jpg *.jpeg)" (a description's own "(...)" is replaced; one made
// only of patterns, or none, shows the patterns alone: "*.jpg *.mp4"); the
// dialogs match names without regard to case.
std::vector<CDuiString> DuiNameFilters(LPCTSTR filter);

// What a dialog was asked to show (also what DuiTest's hook sees).
struct DuiDialogRequest {
    enum Kind { SaveFile, OpenFile, OpenFiles, Folder, Color };
    Kind kind = OpenFile;
    HWND owner = nullptr;  // as given; the dialog is modal over its top-level window
    CDuiString title;
    CDuiString folder;  // start folder (none given: where this run's last choice was, else the documents)
    CDuiString name;    // proposed file name (save)
    std::vector<CDuiString> nameFilters;
    CDuiString defaultSuffix;  // without the dot; added to a saved name that has none
    COLORREF color = 0;        // start colour
};

struct DuiDialogAnswer {
    bool accepted = false;
    std::vector<CDuiString> paths;  // files (full paths) or the folder
    COLORREF color = 0;
};

// The program's language code ("eng", "zho", "jpn", "rus"): the common
// dialogs' own texts follow it (Qt's translations, where installed).
void DuiSetDialogLanguage(const std::string& language);

// The chosen path in path; false when cancelled. startPath is a folder or a
// proposed full path ("" = none). A name without a suffix gets defaultExt,
// or when that is "" the first extension of the type chosen in the dialog.
// A name of an existing file is taken only once the user agreed to replace
// it; otherwise the dialog stays open.
bool DuiSaveFileDialog(HWND owner, LPCTSTR title, LPCTSTR filter, LPCTSTR defaultExt, LPCTSTR startPath,
                       CDuiString& path);
// Existing files, in the order chosen; multiple lets the user pick several.
bool DuiOpenFileDialog(HWND owner, LPCTSTR title, LPCTSTR filter, LPCTSTR defaultExt, LPCTSTR startFolder,
                       bool multiple, std::vector<CDuiString>& paths);
// A folder (no trailing '/').
bool DuiFolderDialog(HWND owner, LPCTSTR title, LPCTSTR startFolder, CDuiString& folder);
// The chosen colour in color (COLORREF, 0x00BBGGRR); initial is preselected.
bool DuiColorDialog(HWND owner, COLORREF initial, COLORREF& color);

// ChooseColor of the Win32 shape over DuiColorDialog: CC_RGBINIT preselects
// rgbResult (black otherwise); lpCustColors (16 entries) are offered and
// read back.
inline constexpr DWORD CC_RGBINIT = 0x00000001;
inline constexpr DWORD CC_FULLOPEN = 0x00000002;
inline constexpr DWORD CC_ANYCOLOR = 0x00000100;
struct CHOOSECOLOR {
    DWORD lStructSize = sizeof(CHOOSECOLOR);
    HWND hwndOwner = nullptr;
    HINSTANCE hInstance = nullptr;
    COLORREF rgbResult = 0;
    COLORREF* lpCustColors = nullptr;
    DWORD Flags = 0;
    LPARAM lCustData = 0;
};
BOOL ChooseColor(CHOOSECOLOR* cc);

// Answers dialogs instead of a user (DuiTest installs one): called from the
// dialog's own modal loop; returns false to leave the dialog to the user.
using DuiDialogHook = std::function<bool(const DuiDialogRequest& request, DuiDialogAnswer& answer)>;
void SetDuiDialogHook(DuiDialogHook hook);
