#pragma once
// What the batch windows ask of the window that opened them (the main
// window): the checked items of its file list and the removal of one entry.
// Everything here runs on the user-interface thread; the workers get copies.
#include <string>
#include <vector>

// A checked file: its path and its place in the main window's list.
struct CheckedFile {
    std::string path;
    int index = -1;
};

class IBatchFileHost {
public:
    virtual ~IBatchFileHost() = default;
    // The checked items in list order: readable JPEG files only unless
    // allKinds.
    virtual std::vector<CheckedFile> GetCheckedItems(bool allKinds) = 0;
    // Removes list entry index; recycle also moves its file to the trash.
    virtual void DeleteImageFile(int index, bool recycle) = 0;
};
