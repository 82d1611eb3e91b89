#pragma once
// Walking a JPEG's entropy-coded data without decoding its picture: the
// Huffman codes are followed to the end of every MCU. That tells whether a
// picture is whole, and where each MCU row begins (its bit position and the
// DC predictors there), so that a picture without restart markers can be cut
// into strips that decode on their own, side by side.
//
// Sequential Huffman pictures (SOF0, SOF1, 8-bit) are walked; progressive,
// lossless and arithmetic-coded ones are checked for their structure only.
// A scan whose Huffman tables are missing uses the standard ones (camera
// frames often leave them out, and decoders supply them).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace yp::base {

enum class JpegCompleteness {
    Whole,      // every segment and every MCU, then the end marker
    NotJpeg,    // no start marker, or no frame before the data stops
    NoEnd,      // cut short: the data stops before the end marker
    ShortData,  // a scan stops before its last MCU (a decoder's "premature end")
    BadData,    // a code no table holds, restart markers out of order, broken segments
};

// Whether a JPEG is whole: its segments, every sequential scan walked to its
// last MCU, and the end marker. width and height (may be null) receive the
// frame's size once its header was read (0 before).
JpegCompleteness CheckJpegCompleteness(const unsigned char* data, std::size_t size, int* width = nullptr,
                                       int* height = nullptr);
// The same without walking the entropy-coded data: the segments, each scan's
// data followed to the marker after it, then the end marker. A tenth of the
// time; it tells a picture cut short, not a damaged code inside a scan.
JpegCompleteness CheckJpegStructure(const unsigned char* data, std::size_t size);
const char* JpegCompletenessText(JpegCompleteness c);

// Inserts a DHT segment with the standard tables of ITU T.81 K.3 before the
// first scan when that scan uses a table no segment defines. False when the
// data is not a JPEG with a scan (and then it is left as it was).
bool AddStandardHuffmanTables(std::vector<unsigned char>* jpeg);

// Runs task(0) ... task(count - 1), side by side where it can, and returns
// when all have finished.
using JpegParallelRun = std::function<void(int count, const std::function<void(int)>& task)>;

// The MCU rows of a picture with one interleaved sequential scan and no
// restart markers.
class JpegRowIndex {
public:
    JpegRowIndex();
    ~JpegRowIndex();
    JpegRowIndex(const JpegRowIndex&) = delete;
    JpegRowIndex& operator=(const JpegRowIndex&) = delete;

    // Reads the headers and walks the scan. With run, the walk is shared
    // among up to `parts` tasks: each starts at a guessed point of the data
    // and walks on until it stands where the next one stood at the start of
    // an MCU; from there on the next one's walk is the true one (Huffman
    // codes fall back into step within a few MCUs). Whole when every MCU was
    // found and the end marker follows the scan; BadData also for pictures
    // of another kind. The data must stay until the index is built again or
    // goes.
    JpegCompleteness Build(const unsigned char* data, std::size_t size, const JpegParallelRun& run = nullptr,
                           int parts = 1);

    int Width() const;
    int Height() const;
    int McuHeight() const;  // in pixels
    int McuRows() const;

    // The row whose start lies nearest the given share (0..1) of the scan's
    // data: strips cut there hold about equal amounts of data.
    int RowAtShare(double share) const;

    // A JPEG of its own that holds MCU rows [firstRow, endRow): the tables,
    // the frame with the strip's height, the scan with its first MCU's DC
    // values made absolute. False when a DC value has no code in its table.
    bool WriteStrip(int firstRow, int endRow, std::vector<unsigned char>* out) const;

private:
    struct Impl;
    Impl* m_impl;
};

}  // namespace yp::base
