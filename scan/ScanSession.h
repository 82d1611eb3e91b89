#pragma once
// The captures of one opening of the scan window, with no window: the scan
// list in capture order, which items had their processing result announced
// and which have their result file final, the owner's two counters, the
// per-picture side flags (g_vecItemSecondSide), the second side of a
// synthesis pair merged into its first side's page, and the files made
// ready for the hand-back. The scan window shows it; the main window takes
// its items when the window closes.
#include "core/ImageUnitCells.h"

#include <set>
#include <string>
#include <vector>

class ScanWindowOwner;

class ScanSession {
public:
    // owner: holds the counters and checks a first side before a merge; may
    // be null (then the counts stay 0 and every first side is taken as read).
    explicit ScanSession(ScanWindowOwner* owner) : m_pOwner(owner) {}

    const std::vector<ImageUnitCells>& Items() const { return m_vecScanItems; }
    int ScannedCount() const;
    int HandledCount() const;

    // ---- Look-ups -------------------------------------------------------------
    // The first item whose result file has the title of path; -1.
    int FindScanItem(const std::string& path) const;
    // The item whose result path or second name is fileName; null.
    ImageUnitCells* FindResultRecord(const std::string& fileName);
    void RemoveResultRecord(const std::string& fileName);
    bool HasResultPath(const std::string& path) const;
    // Synthesis pairs merged away from the list so far (strip positions).
    int CountMergedPairs() const;
    // Every picture's result file is final.
    bool AllPicturesFinal() const;

    // ---- Captures -------------------------------------------------------------
    void Clear() { m_vecScanItems.clear(); }
    // A picture taken: listed until its processing result comes.
    void AddCapture(const ImageUnitCells& item) { m_vecScanItems.push_back(item); }
    // A recording started: counted as scanned at once.
    void AddRecording(const ImageUnitCells& item);
    // The processing result of item arrived: a picture counts as scanned;
    // either appends its side flag.
    void Announce(const ImageUnitCells& item);

    // The capture at index leaves the list (and the counts when it was
    // announced); wasAnnounced says whether the strip showed it.
    struct Withdrawn {
        ImageUnitCells item;
        bool wasAnnounced = false;
    };
    Withdrawn Withdraw(int index);
    bool WasAnnounced(const std::string& path) const { return m_setAnnounced.count(path) != 0; }
    // Processing failed: the unprocessed copy becomes the result unless the
    // result exists, copied whole or not at all. 0, else the copy's errno.
    int KeepUnprocessed(int index);

    // The result file of the item at index is final (video: a recording
    // being written). False, with nothing counted, when a picture's file went
    // meanwhile: the caller withdraws it.
    bool MarkFinal(int index, bool video);
    // A final synthesis picture: a first side is composed into its own page
    // (result and work copy); a second side is composed into the first
    // side's pages, its files are deleted and it leaves the list. A first
    // side that cannot be read leaves the second side its own page.
    struct Composed {
        int index = -1;           // the item that shows the result
        bool mergedAway = false;  // the item at the given index left the list
    };
    Composed ComposeSides(int index);
    // The picture's work copy lies in the base folder under its file name.
    void SetWorkCopyPath(int index);

    // ---- Hand-back ------------------------------------------------------------
    // The insert position for a normal scan, recordings' sizes read from
    // their finished files, and every picture's resolution (customDpi unless
    // -1) written into its result and work copy.
    void PrepareHandBack(int customDpi);

private:
    ScanWindowOwner* m_pOwner = nullptr;
    std::vector<ImageUnitCells> m_vecScanItems;
    // Result paths whose processing was announced (counted as scanned).
    std::set<std::string> m_setAnnounced;
    // Result paths whose file is final.
    std::set<std::string> m_setFinal;
};
