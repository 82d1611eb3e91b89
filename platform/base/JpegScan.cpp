/*
 * Follows the Huffman codes of a JPEG without making pixels, to tell whether its data is whole, to
 * find the bit at which each MCU row begins and to cut rows out as a JPEG of their own. NextScan
 * gathers tables and frame up to a scan header, ReadScan lays out its MCUs, CompleteTables fills
 * in absent tables and Unstuff makes one plain run of bits; a walk needs them done in that order.
 * ScanWalk::Walk can share the walk among parts that begin at guessed bits, which Join then
 * stitches together. CheckJpeg takes the same steps scan by scan in one thread. WriteStrip and
 * RowAtShare rest on the rows that a Walk ending in Whole leaves behind.
 */
#include "platform/base/JpegScan.h"

#include "platform/base/JpegScanWalk.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace yp::base {

namespace scan {

// Builds decoding and encoding tables from a DHT entry: 16 counts by code length, then the
// symbols. Codes are canonical, counting up within a length and doubled on the way to the next.
// Counts 0, 1, 5, 1 give 00, then 010 to 110, then 1110. False leaves t partly filled with defined
// unset. The caller keeps count at 256 or below, the size of the local arrays.
bool MakeTable(const unsigned char* bits, const unsigned char* values, int count, bool dc, Table* t) {
    *t = Table{};
    int k = 0;
    std::uint32_t code = 0;
    std::uint16_t codes[256];
    std::uint8_t sizes[256];
    for (int l = 1; l <= 16; ++l) {
        // Taken before the length's codes are dealt out, so that offset[l] + code is the symbol's
        // index. With counts 0, 1, 5, length 3 starts at k = 1 and code = 2: the offset is -1, and
        // code 010 finds index 1.
        t->offset[l] = k - static_cast<int>(code);
        for (int i = 0; i < bits[l - 1]; ++i) {
            if (k >= count) return false;
            codes[k] = static_cast<std::uint16_t>(code);
            sizes[k] = static_cast<std::uint8_t>(l);
            ++k;
            ++code;
        }
        if (code > (1u << l)) return false;  // more codes than the length can hold
        // A length without codes gets -1, which no code value is at or below.
        t->maxcode[l] = bits[l - 1] ? static_cast<std::int32_t>(code) - 1 : -1;
        code <<= 1;
    }
    // A bound that no 17-bit value exceeds, so a search that lengthens the code until it is within
    // maxcode stops here at the latest.
    t->maxcode[17] = 0x7FFFFFFF;
    if (k != count) return false;
    std::memcpy(t->values, values, static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // A DC symbol is the number of extra bits that follow it; more than 15 is refused, the
        // same limit as in PutDc.
        if (dc && values[i] > 15) return false;
        // The way back from symbol to code, which PutDc uses. A size still 0 from the reset means
        // that the table has no code for that symbol.
        t->code[values[i]] = codes[i];
        t->size[values[i]] = sizes[i];
    }
    // The fast table is indexed by the next kFastBits bits. A shorter code fills every entry that
    // begins with it: one bit short of kFastBits fills two, two bits short fills four. Longer
    // codes leave their entries reset and must be found through maxcode and offset.
    for (int i = 0; i < count; ++i) {
        const int l = sizes[i];
        if (l > kFastBits) continue;
        const int symbol = values[i];
        const int s = dc ? symbol : symbol & 15;
        const int first = codes[i] << (kFastBits - l), n = 1 << (kFastBits - l);
        for (int j = 0; j < n; ++j) {
            Table::Fast& f = t->fast[first + j];
            f.codeLen = static_cast<std::uint8_t>(l);
            f.symbol = static_cast<std::uint8_t>(symbol);
            f.advance = static_cast<std::uint8_t>(dc ? 0 : AcAdvance(symbol));
            // total is set only when the code and its extra bits fit the index together, so that
            // one lookup covers both. For DC the bits of j just below the code are then the
            // difference itself, kept ready in value.
            if (l + s <= kFastBits) {
                f.total = static_cast<std::uint8_t>(l + s);
                if (dc && s)
                    f.value = static_cast<std::int16_t>(Extend((j >> (kFastBits - l - s)) & ((1 << s) - 1), s));
            }
        }
    }
    t->defined = true;
    return true;
}

// ITU T.81 K.3.3: luminance DC, chrominance DC, luminance AC, chrominance AC.
const unsigned char kDcLumBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const unsigned char kDcChromBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
// One list serves both DC tables, as each of the two rows of counts adds up to 12.
const unsigned char kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const unsigned char kAcLumBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const unsigned char kAcLumValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const unsigned char kAcChromBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const unsigned char kAcChromValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Reads exactly 16 counts. The sum can reach 16 * 255 = 4080, so counts from a file must be
// checked against 256 before MakeTable sees them.
int Sum(const unsigned char* bits) {
    int n = 0;
    for (int i = 0; i < 16; ++i) n += bits[i];
    return n;
}

// Any id but 0 picks the chrominance table, so callers let only 0 and 1 through. MakeTable's
// result can be passed over because these constant tables fit its rules.
void StandardTable(int tableClass, int id, Table* t) {
    const bool dc = tableClass == 0;
    const unsigned char* bits = dc ? (id ? kDcChromBits : kDcLumBits) : (id ? kAcChromBits : kAcLumBits);
    const unsigned char* values = dc ? kDcValues : (id ? kAcChromValues : kAcLumValues);
    MakeTable(bits, values, Sum(bits), dc, t);
}

// Copies the entropy-coded data from `from` on without stuffed zeros and markers, so that a walker
// sees one unbroken run of bits. The bytes 12 FF 00 34 FF D0 56 FF D9 become 12 FF 34 56, with
// intervals starting at bits 0 and 24, bitCount 32 and endAt on the last FF. `from` must not lie
// beyond n.
void Unstuff(const unsigned char* d, std::size_t n, std::size_t from, ScanBits* s) {
    s->bytes.clear();
    s->intervalStart.assign(1, 0);
    s->restartsInOrder = true;
    s->bytes.reserve(n - from + kPadding);
    std::size_t i = from;
    int expect = 0;
    for (;;) {
        const void* hit = std::memchr(d + i, 0xFF, n - i);
        const std::size_t next = hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - d) : n;
        s->bytes.insert(s->bytes.end(), d + i, d + next);
        // No 0xFF is left, or only one as the very last byte, which is dropped. endAt == n tells
        // the callers that no marker ended the data.
        if (next + 1 >= n) {
            s->endAt = n;
            break;
        }
        const unsigned char m = d[next + 1];
        if (m == 0x00) {
            s->bytes.push_back(0xFF);
            i = next + 2;
        } else if (m == 0xFF) {
            i = next + 1;  // fill byte before a marker
        } else if (m >= 0xD0 && m <= 0xD7) {
            // expect counts on by itself rather than from the marker found, so a lost or repeated
            // marker shows. Once cleared, the flag stays cleared for this scan.
            if (m - 0xD0 != expect) s->restartsInOrder = false;
            expect = (expect + 1) & 7;
            s->intervalStart.push_back(static_cast<std::uint64_t>(s->bytes.size()) * 8);
            i = next + 2;
        } else {
            s->endAt = next;
            break;
        }
    }
    // Counted before the padding is added, so that a position beyond bitCount means the data ran
    // out. The zero bytes after it are for readers such as PeekBits that load several bytes at
    // once.
    s->bitCount = static_cast<std::uint64_t>(s->bytes.size()) * 8;
    s->bytes.resize(s->bytes.size() + kPadding, 0);
}

// Finds the marker that ends a scan by the same rules as Unstuff, but copies nothing. Returns the
// offset of its 0xFF, or n when there is none.
std::size_t ScanEnd(const unsigned char* d, std::size_t n, std::size_t from) {
    for (std::size_t i = from;;) {
        const void* hit = std::memchr(d + i, 0xFF, n - i);
        if (!hit) return n;
        i = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - d);
        if (i + 1 >= n) return n;
        const unsigned char m = d[i + 1];
        if (m != 0x00 && m != 0xFF && (m < 0xD0 || m > 0xD7)) return i;
        // After FF FF only one byte is skipped, since the second 0xFF may itself begin the marker.
        i += m == 0xFF ? 1 : 2;
    }
}

// Reads segments from *pos into s until a scan header or the end marker, and leaves *pos on its
// 0xFF; after Cut or Broken *pos is unchanged. On Scan the whole header segment lies within the
// data, which ReadScan relies on. What s holds adds up over calls, so tables from before one scan
// still serve the next. The caller must move *pos beyond the scan's data before calling again.
Stop NextScan(Segments& s, std::size_t* pos) {
    std::size_t p = *pos;
    const unsigned char* d = s.d;
    for (;;) {
        if (p + 2 > s.n) return Stop::Cut;
        if (d[p] != 0xFF) return Stop::Broken;
        const unsigned char m = d[p + 1];
        if (m == 0xFF) {
            ++p;
            continue;
        }
        if (m == 0xD9) {
            *pos = p;
            return Stop::End;
        }
        // These markers (TEM, restart, a second SOI) carry no length, so what follows could not be
        // skipped as a segment.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) return Stop::Broken;
        if (p + 4 > s.n) return Stop::Cut;
        // The length counts its own two bytes but not the marker, hence the least value of 2 here
        // and the step of 2 + len at the loop's end.
        const std::size_t len = static_cast<std::size_t>(Be16(d + p + 2));
        if (len < 2) return Stop::Broken;
        if (p + 2 + len > s.n) return Stop::Cut;
        const unsigned char* seg = d + p + 4;
        const std::size_t body = len - 2;
        if (m == 0xC4) {
            std::size_t q = 0;
            while (q < body) {
                // One segment may define several tables, each taking 1 byte of class and id, 16
                // counts and then the symbols: 17 + count bytes.
                if (q + 17 > body) return Stop::Broken;
                const int tc = seg[q] >> 4, th = seg[q] & 15;
                const int count = Sum(seg + q + 1);
                if (tc > 1 || th > 3 || count > 256 || q + 17 + static_cast<std::size_t>(count) > body)
                    return Stop::Broken;
                Table* t = tc ? &s.tables->ac[th] : &s.tables->dc[th];
                // A table that breaks the rules does not stop the reading; Walk and CheckJpeg
                // refuse the picture once a scan is reached. It still counts as defined, so that
                // no standard table takes its place.
                if (!MakeTable(seg + q + 1, seg + q + 17, count, tc == 0, t)) s.badTable = true;
                s.defined[tc][th] = true;
                q += 17 + static_cast<std::size_t>(count);
            }
        } else if (m == 0xDB) {
            for (std::size_t q = 0; q < body;) {
                const int precision = seg[q] >> 4, id = seg[q] & 15;
                // One byte of precision and id, then 64 values of one or two bytes: 65 or 129.
                // They are kept in the file's zigzag order, the order in which MakeQuarters goes
                // through them.
                const std::size_t length = precision ? 129 : 65;
                if (precision > 1 || id > 3 || q + length > body) {
                    // Following the codes needs no quantisation, so a bad table is only noted, for
                    // users of the DC values to refuse, and the rest of the segment is passed
                    // over.
                    s.facts.badQuant = true;
                    break;
                }
                for (int k = 0; k < 64; ++k)
                    s.facts.quant[id][k] =
                        static_cast<std::uint16_t>(precision ? Be16(seg + q + 1 + 2 * k) : seg[q + 1 + k]);
                s.facts.quantDefined[id] = true;
                q += length;
            }
        } else if (m == 0xEE) {
            if (body >= 5 && std::memcmp(seg, "Adobe", 5) == 0) s.facts.adobe = true;
        } else if (m == 0xDD) {
            if (body < 2) return Stop::Broken;
            // An interval of 0 switches restarts off again; the last value before the scan counts.
            s.restartInterval = Be16(seg);
        } else if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            // Every frame header lands here, also of kinds that are not walked, so that CheckJpeg
            // can report the size. A second frame is refused.
            if (body < 6 || s.haveFrame) return Stop::Broken;
            Frame& f = s.frame;
            f.sofAt = p;
            // sequential ends up meaning "can be walked": it begins as Huffman-coded 8-bit
            // baseline or extended, and the checks below clear it for too many components, odd
            // sampling factors or an empty size.
            f.sequential = (m == 0xC0 || m == 0xC1) && seg[0] == 8;
            f.progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
            f.height = Be16(seg + 1);
            f.width = Be16(seg + 3);
            f.components = seg[5];
            if (f.components < 1 || body < 6 + 3u * f.components) return Stop::Broken;
            if (f.components > 4) f.sequential = false;
            for (int c = 0; c < std::min(f.components, 4); ++c) {
                f.id[c] = seg[6 + 3 * c];
                f.h[c] = seg[7 + 3 * c] >> 4;
                f.v[c] = seg[7 + 3 * c] & 15;
                // The mask keeps the index within the four tables whatever the file says; badQuant
                // remembers that the number was out of range.
                f.quant[c] = seg[8 + 3 * c] & 3;
                if (seg[8 + 3 * c] > 3) s.facts.badQuant = true;
                // ReadScan divides by sampling factors and their maximum. It turns away a frame
                // that is not sequential, so a factor of 0 never gets as far as a division.
                if (f.h[c] < 1 || f.h[c] > 4 || f.v[c] < 1 || f.v[c] > 4) f.sequential = false;
                f.maxH = std::max(f.maxH, f.h[c]);
                f.maxV = std::max(f.maxV, f.v[c]);
            }
            if (f.width <= 0) f.sequential = false;  // the height may follow in a DNL segment: not walked
            if (f.height <= 0) f.sequential = false;
            s.haveFrame = true;
        } else if (m == 0xDA) {
            *pos = p;
            return Stop::Scan;
        }
        p += 2 + len;
    }
}

// Lays out the scan whose header is at sos: which component and tables each block of an MCU uses,
// and how many MCUs there are. False means a scan this walker does not follow, not always a
// damaged one. entropyAt is set before the first refusal, so CheckJpeg can still skip over such a
// scan.
bool ReadScan(const Segments& s, std::size_t sos, ScanLayout* l, std::size_t* entropyAt) {
    const unsigned char* d = s.d;
    const std::size_t len = static_cast<std::size_t>(Be16(d + sos + 2));
    const unsigned char* seg = d + sos + 4;
    *entropyAt = sos + 2 + len;
    const Frame& f = s.frame;
    if (!s.haveFrame || !f.sequential || len < 3) return false;
    const int n = seg[0];
    // The header's length covers its own 2 bytes, the count, 2 bytes for each component and 3
    // closing bytes: 6 + 2n.
    if (n < 1 || n > f.components || len < 6u + 2u * n) return false;
    *l = ScanLayout{};
    l->width = f.width;
    l->height = f.height;
    l->components = n;
    l->restartInterval = s.restartInterval;
    for (int i = 0; i < n; ++i) {
        const int cid = seg[1 + 2 * i];
        // When several frame components share an id, the last of them is taken.
        int fi = -1;
        for (int c = 0; c < f.components; ++c)
            if (f.id[c] == cid) fi = c;
        if (fi < 0) return false;
        ScanComponent& c = l->comp[i];
        c.frameIndex = fi;
        c.dc = seg[2 + 2 * i] >> 4;
        c.ac = seg[2 + 2 * i] & 15;
        if (c.dc > 3 || c.ac > 3) return false;
        c.h = f.h[fi];
        c.v = f.v[fi];
    }
    // Spectral selection 0..63, no successive approximation.
    if (seg[1 + 2 * n] != 0 || seg[2 + 2 * n] != 63 || seg[3 + 2 * n] != 0) return false;
    // A scan of one component is not interleaved: its MCU is a single block, and only blocks that
    // touch the component's own samples are coded. At width 100 with maxH 2 and h 1 the component
    // is 50 samples wide, so 7 blocks make a row, each covering 16 picture pixels.
    if (n == 1) {
        const ScanComponent& c = l->comp[0];
        const int cw = (f.width * c.h + f.maxH - 1) / f.maxH, ch = (f.height * c.v + f.maxV - 1) / f.maxV;
        l->mcusPerRow = (cw + 7) / 8;
        l->mcuRows = (ch + 7) / 8;
        l->mcuWidth = 8 * f.maxH / c.h;
        l->mcuHeight = 8 * f.maxV / c.v;
        l->blocks = 1;
        l->blockComp[0] = 0;
        l->firstOfComp[0] = true;
        // Set last, as the lines above need the frame's factors. From here on h and v count the
        // component's blocks in an MCU, which is how JpegDcPicture places them.
        l->comp[0].h = l->comp[0].v = 1;
    } else {
        // With 4:2:0 at width 100 an MCU is 16 x 16 pixels, so 7 make a row. Its 6 blocks belong
        // to components 0, 0, 0, 0, 1, 2, and firstOfComp is set at blocks 0, 4 and 5.
        l->mcuWidth = 8 * f.maxH;
        l->mcuHeight = 8 * f.maxV;
        l->mcusPerRow = (f.width + l->mcuWidth - 1) / l->mcuWidth;
        l->mcuRows = (f.height + l->mcuHeight - 1) / l->mcuHeight;
        for (int i = 0; i < n; ++i) {
            for (int b = 0; b < l->comp[i].h * l->comp[i].v; ++b) {
                // The standard's limit for an MCU; JpegDcPicture's arrays of block positions have
                // that size too.
                if (l->blocks == 10) return false;
                l->firstOfComp[l->blocks] = b == 0;
                l->blockComp[l->blocks++] = i;
            }
        }
    }
    return true;
}

// Gives the scan the standard tables where the file defines none, as Motion JPEG frames often do.
// Only ids 0 and 1 have a standard table. Those put in are marked as defined and so stay for later
// scans.
bool CompleteTables(Segments& s, const ScanLayout& l) {
    for (int i = 0; i < l.components; ++i) {
        const ScanComponent& c = l.comp[i];
        if (!s.defined[0][c.dc]) {
            if (c.dc > 1) return false;
            StandardTable(0, c.dc, &s.tables->dc[c.dc]);
            s.defined[0][c.dc] = true;
        }
        if (!s.defined[1][c.ac]) {
            if (c.ac > 1) return false;
            StandardTable(1, c.ac, &s.tables->ac[c.ac]);
            s.defined[1][c.ac] = true;
        }
        // Catches a table that the file did define but that MakeTable refused.
        if (!s.tables->dc[c.dc].defined || !s.tables->ac[c.ac].defined) return false;
    }
    return true;
}

// Walks a whole scan in one go, storing nothing. Bits left over after the last MCU do not matter
// here. ReadScan must have accepted the layout: its sizes are above 0, so total is too, and the
// division by interval is sound.
JpegCompleteness WalkScan(const ScanLayout& l, const Tables& t, const ScanBits& bits) {
    Walker w(l, t, bits.bytes.data());
    const long long total = static_cast<long long>(l.mcusPerRow) * l.mcuRows;
    const long long interval = l.restartInterval > 0 ? l.restartInterval : total;
    // Rounded up, the last interval being the shorter one: 100 MCUs at an interval of 30 make 4,
    // the last with 10 MCUs, where done < total stops the inner loop.
    const long long intervals = (total + interval - 1) / interval;
    if (l.restartInterval > 0 && !bits.restartsInOrder) return JpegCompleteness::BadData;
    long long done = 0;
    for (long long i = 0; i < intervals; ++i) {
        // Fewer restart markers than the frame calls for: the rest of the picture is absent.
        if (static_cast<std::size_t>(i) >= bits.intervalStart.size()) return JpegCompleteness::ShortData;
        w.Seek(bits.intervalStart[i]);
        std::memset(w.pred, 0, sizeof w.pred);
        const std::uint64_t end =
            static_cast<std::size_t>(i) + 1 < bits.intervalStart.size() ? bits.intervalStart[i + 1] : bits.bitCount;
        for (long long m = 0; m < interval && done < total; ++m, ++done) {
            w.Mcu();
            // Tested after each MCU and ahead of w.bad, so that data which ran out is reported as
            // short, even if the bits read beyond the end formed no valid code.
            if (w.Pos() > end) return JpegCompleteness::ShortData;
        }
        if (w.bad) return JpegCompleteness::BadData;
    }
    return JpegCompleteness::Whole;
}

}  // namespace scan

using namespace scan;

// The same walk that JpegDcPicture uses, here with keepDc left alone, so that only positions and
// predictors are kept.
struct JpegRowIndex::Impl : scan::ScanWalk {};

JpegRowIndex::JpegRowIndex() : m_impl(new Impl) {}
JpegRowIndex::~JpegRowIndex() { delete m_impl; }

// These describe a picture only after a Build that returned Whole: Walk empties rows when it
// begins but leaves the old layout until a new scan header is read.
int JpegRowIndex::Width() const { return m_impl->layout.width; }
int JpegRowIndex::Height() const { return m_impl->layout.height; }
int JpegRowIndex::McuHeight() const { return m_impl->layout.mcuHeight; }
int JpegRowIndex::McuRows() const { return m_impl->layout.mcuRows; }

// Shares the bits out evenly, though nobody knows where an MCU begins inside them. Each part
// simply starts decoding at its first bit; Huffman codes tend to fall into step after a wrong
// start, so its later MCU starts are mostly true ones. Which ones are is settled by meet and Join.
// The result is true in any case: Join is the judge.
bool ScanWalk::WalkParts(const JpegParallelRun& run, int count) {
    // The parts' buffers stay for the next walk (a kept walk allocates once).
    parts.resize(static_cast<std::size_t>(count));
    for (Part& p : parts) p.Reset();
    const std::uint64_t total = bits.bitCount;
    for (int i = 0; i < count; ++i) {
        // Multiplying before dividing makes each share end exactly where the next begins: 1000
        // bits in 3 parts split at 333 and 666.
        parts[i].from = total * static_cast<std::uint64_t>(i) / static_cast<std::uint64_t>(count);
        parts[i].to =
            i + 1 < count ? total * static_cast<std::uint64_t>(i + 1) / static_cast<std::uint64_t>(count) : total;
    }
    const long long mcus = static_cast<long long>(layout.mcusPerRow) * layout.mcuRows;
    // One MCU, its blocks' DC values (as walked) kept when asked for.
    const std::size_t perMcu = static_cast<std::size_t>(quarterBlocks) * 4;
    auto walkMcu = [&](Walker& w, Part& p) {
        if (!keepDc) return w.Mcu();
        // The buffers grow by one MCU at a time, so the MCU that begins at starts[n] has its
        // values at n * blocks in dc and n * perMcu in quarters. Join counts on that.
        const std::size_t at = p.dc.size(), q = p.quarters.size();
        p.dc.resize(at + static_cast<std::size_t>(layout.blocks));
        p.quarters.resize(q + perMcu);
        w.Mcu(p.dc.data() + at, weights, p.quarters.data() + q);
    };
    // Each part walks its share, taking an MCU to begin where it starts.
    auto walk = [&](int i) {
        Part& p = parts[i];
        Walker w(layout, tables, bits.bytes.data());
        w.Seek(p.from);
        p.starts.reserve(static_cast<std::size_t>(mcus / count + 16));
        if (keepDc) {
            p.dc.reserve(static_cast<std::size_t>(mcus / count + 64) * static_cast<std::size_t>(layout.blocks));
            p.quarters.reserve(static_cast<std::size_t>(mcus / count + 64) * perMcu);
        }
        for (;;) {
            const std::uint64_t at = w.Pos();
            McuStart s{at, {w.pred[0], w.pred[1], w.pred[2], w.pred[3]}};
            p.starts.push_back(s);
            // The test comes after the push, so the last start is recorded but not yet walked;
            // meet takes up there. Part 0 alone knows its MCU numbers and may stop once mcus are
            // done, with mcus + 1 starts. The others can run beyond the picture's last MCU, which
            // Join drops.
            if (at >= p.to || (i == 0 && static_cast<long long>(p.starts.size()) > mcus)) break;
            walkMcu(w, p);
            // A bad code may just be the fruit of a wrong start, so the MCU's index is noted and
            // the walk goes on. Join counts it only if it lies on the true path.
            if (w.bad) {
                p.badAt.push_back(p.starts.size() - 1);
                w.bad = false;
            }
        }
    };
    // Then walks on until it stands where the next part stood at an MCU start.
    auto meet = [&](int i) {
        // Reads the next part's starts but writes only to its own part, so these runs can go side
        // by side.
        Part& p = parts[i];
        const Part& next = parts[i + 1];
        Walker w(layout, tables, bits.bytes.data());
        const McuStart& last = p.starts.back();
        // Taking up the predictors along with the position makes this a seamless continuation of
        // the part's own walk.
        w.Seek(last.bit);
        std::memcpy(w.pred, last.pred, sizeof w.pred);
        std::size_t j = 0;
        // Both lists of positions ascend, so j only moves forward. Once the two walks stand at the
        // same bit as an MCU start, they read the same codes from there on.
        for (;;) {
            const std::uint64_t at = w.Pos();
            while (j < next.starts.size() && next.starts[j].bit < at) ++j;
            if (j == next.starts.size()) return;  // never met: the caller walks in one go
            if (next.starts[j].bit == at) {
                p.meetsAt = j;
                // The MCUs walked from the last start to the meeting point. Meeting at once gives
                // 0; after one MCU extra is still empty and it gives 1; after two, extra holds one
                // start and it gives 2.
                p.meetSteps = p.extra.size() + (at != last.bit ? 1 : 0);
                std::memcpy(p.meetPred, w.pred, sizeof w.pred);
                p.met = true;
                return;
            }
            if (at != last.bit) p.extra.push_back(McuStart{at, {w.pred[0], w.pred[1], w.pred[2], w.pred[3]}});
            walkMcu(w, p);
            // Unlike badAt this keeps no index: one bad MCU on the way to the meeting point makes
            // Join refuse.
            if (w.bad) p.extraBad = true;
        }
    };
    // run is not touched on this path and may be empty.
    if (count == 1) {
        walk(0);
        return true;
    }
    // run must return only when every part is done, because meet reads what the neighbour's walk
    // left. The last part has no neighbour, hence count - 1.
    run(count, walk);
    run(count - 1, meet);
    return true;
}

// Goes through the parts from the left. Part 0 is true from its start; each meeting point tells at
// which start the next part becomes true, which MCU that is and how far its predictors are off.
// Those are sums of differences, so a wrong beginning shifts them by a constant for each
// component. False when the chain breaks or the MCUs do not fill the picture.
bool ScanWalk::Join() {
    const ScanLayout& l = layout;
    const long long mcus = static_cast<long long>(l.mcusPerRow) * l.mcuRows;
    // One entry more than there are rows, for the end of the last MCU. A bit of ~0 marks an entry
    // not yet filled.
    rows.assign(static_cast<std::size_t>(l.mcuRows) + 1, McuStart{~0ull, {}});
    long long index = 0;           // the true index of the current part's start at `first`
    std::uint16_t offset[4] = {};  // true predictor = walked predictor + offset
    std::size_t first = 0;         // the first start of the current part that is true
    bool ended = false;
    auto take = [&](const McuStart& s, long long i) {
        if (i > mcus || ended) return;
        // Only starts of rows are kept: with 7 MCUs in a row, MCU 14 becomes rows[2], and MCU mcus
        // becomes the closing entry. Anything later is left-over data and is ignored.
        if (i % l.mcusPerRow == 0 || i == mcus) {
            McuStart t = s;
            for (int c = 0; c < 4; ++c) t.pred[c] = static_cast<std::uint16_t>(s.pred[c] + offset[c]);
            rows[static_cast<std::size_t>(i / l.mcusPerRow)] = t;
        }
        if (i == mcus) ended = true;
    };
    const std::size_t blocks = static_cast<std::size_t>(l.blocks);
    const std::size_t perMcu = static_cast<std::size_t>(quarterBlocks) * 4;
    if (keepDc) {
        dc.resize(static_cast<std::size_t>(mcus) * blocks);
        quarters.resize(static_cast<std::size_t>(mcus) * perMcu);
    }
    // The part's walked MCUs [first, end) as true MCUs from `index` on.
    auto takeDc = [&](const Part& p, std::size_t end) {
        // For the last part the caller passes a number of values rather than of MCUs; the division
        // brings it down to whole MCUs.
        end = std::min(end, p.dc.size() / blocks);
        for (std::size_t n = first; n < end; ++n) {
            const long long i = index + static_cast<long long>(n - first);
            if (i >= mcus) return;
            const std::uint16_t* from = p.dc.data() + n * blocks;
            std::uint16_t* to = dc.data() + static_cast<std::size_t>(i) * blocks;
            // DC values carry the same constant shift as the predictors, so the offset puts them
            // right. The quarters come from AC codes, which depend on no predictor, and are copied
            // as they are.
            for (std::size_t b = 0; b < blocks; ++b)
                to[b] = static_cast<std::uint16_t>(from[b] + offset[l.blockComp[b]]);
            std::copy_n(p.quarters.data() + n * perMcu, perMcu, quarters.data() + static_cast<std::size_t>(i) * perMcu);
        }
    };
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const Part& p = parts[k];
        // Bad codes before `first` came from the guessed start, and those from mcus on lie behind
        // the picture; only the ones between them are real damage.
        for (std::size_t b : p.badAt)
            if (b >= first && index + static_cast<long long>(b - first) < mcus) return false;
        for (std::size_t j = first; j < p.starts.size(); ++j)
            take(p.starts[j], index + static_cast<long long>(j - first));
        if (k + 1 == parts.size()) {
            if (keepDc) takeDc(p, p.dc.size());
            break;
        }
        if (!p.met || p.extraBad) return false;
        if (keepDc) takeDc(p, p.starts.size() - 1 + p.meetSteps);
        // The true number of the part's last start. With index 0, first 0 and 101 starts it is
        // 100; with meetSteps 3, extra holds MCUs 101 and 102, and the next part takes over at MCU
        // 103.
        const long long back = index + static_cast<long long>(p.starts.size() - 1 - first);
        for (std::size_t e = 0; e < p.extra.size(); ++e) take(p.extra[e], back + 1 + static_cast<long long>(e));
        const long long at = back + static_cast<long long>(p.meetSteps);  // the meeting point
        const McuStart& meet = parts[k + 1].starts[p.meetsAt];
        const std::uint16_t* mine = p.meetPred;
        // What this part walked plus its own offset is the true predictor, so the difference from
        // the next part's value is the new offset. A true 40 where the next part had 12 gives 28,
        // and its later 15 stands for 43. The sums wrap at 16 bits, which suits negative values
        // too. This comes after every take of this part, since take and takeDc use the old offset,
        // index and first.
        for (int c = 0; c < 4; ++c) offset[c] = static_cast<std::uint16_t>(mine[c] + offset[c] - meet.pred[c]);
        index = at;
        first = p.meetsAt;
    }
    // Too few MCUs, or the last one ended in the padding beyond the data.
    if (!ended || rows.back().bit > bits.bitCount) return false;
    for (const McuStart& r : rows)
        if (r.bit == ~0ull) return false;
    return true;
}

// Reads the headers, prepares the bits and walks the picture's one scan. It keeps the pointer d,
// not a copy. BadData also stands for pictures that are merely of a kind not handled here. rows is
// filled only on the path without restart intervals.
JpegCompleteness ScanWalk::Walk(const unsigned char* d, std::size_t n, const JpegParallelRun& run, int wanted) {
    data = d;
    size = n;
    rows.clear();
    dc.clear();
    quarters.clear();
    mcusEnd = 0;
    if (!d || n < 4 || d[0] != 0xFF || d[1] != 0xD8) return JpegCompleteness::NotJpeg;
    Segments s{d, n, &tables};
    std::size_t pos = 2;
    const Stop stop = NextScan(s, &pos);
    if (stop == Stop::Cut) return JpegCompleteness::NotJpeg;
    if (stop != Stop::Scan) return JpegCompleteness::BadData;
    if (pos + 4 > n || pos + 2 + static_cast<std::size_t>(Be16(d + pos + 2)) > n) return JpegCompleteness::NoEnd;
    // A row index needs one unbroken run of bits, as WriteStrip copies across rows, so restart
    // intervals pass only when DC values are wanted. All of the frame's components must be in this
    // scan.
    if (s.badTable || !ReadScan(s, pos, &layout, &entropyAt) || (layout.restartInterval != 0 && !keepDc) ||
        layout.components != s.frame.components || !CompleteTables(s, layout))
        return JpegCompleteness::BadData;
    // Set before beforeWalk is called, which reads frame, facts and layout and fills in weights.
    frame = s.frame;
    facts = s.facts;
    sofAt = s.frame.sofAt;
    sosAt = pos;
    // Cleared for each picture, because weights from the last one may belong to blocks that are
    // laid out differently now.
    quarterBlocks = 0;
    std::fill(std::begin(weights), std::end(weights), nullptr);
    if (keepDc && beforeWalk) {
        // A refusal here comes before the data is copied and walked, so it costs little.
        if (!beforeWalk(*this)) return JpegCompleteness::BadData;
        for (const Quarters* q : weights) quarterBlocks += q ? 1 : 0;
    }
    Unstuff(d, n, entropyAt, &bits);
    if (bits.endAt >= n) return JpegCompleteness::NoEnd;
    if (d[bits.endAt + 1] != 0xD9) return JpegCompleteness::BadData;  // more scans, or broken data
    // Every block takes two codes at least: data too short for the frame is not walked.
    const std::uint64_t mcus =
        static_cast<std::uint64_t>(layout.mcusPerRow) * static_cast<std::uint64_t>(layout.mcuRows);
    if (mcus * static_cast<std::uint64_t>(layout.blocks) * 2 > bits.bitCount) return JpegCompleteness::ShortData;
    // Parts of at least 16 KB, so that each has room to meet the next.
    const int most = static_cast<int>(std::max<std::uint64_t>(1, bits.bitCount / (16 * 1024 * 8)));
    // 100 KB of data allows at most 6 parts, whatever was wanted; without a run there is one.
    const int count = run ? std::clamp(wanted, 1, most) : 1;
    if (layout.restartInterval != 0) {
        if (WalkIntervals(run, count)) return JpegCompleteness::Whole;
        dc.clear();
        quarters.clear();
        return JpegCompleteness::ShortData;
    }
    // A second walk is tried only if there were several parts, since a single part would give the
    // same result again.
    WalkParts(run, count);
    // Parts that never met (or short data): once more in one walk.
    if (!Join() && (count == 1 || (WalkParts(run, 1), !Join()))) {
        // Empty rows are what WriteStrip and RowAtShare take as the sign of having no index.
        rows.clear();
        dc.clear();
        quarters.clear();
        return JpegCompleteness::ShortData;
    }
    // JpegDcPicture compares this with bitCount to find whole bytes left over after the last MCU.
    mcusEnd = rows.back().bit;
    // A restart marker where no interval was defined ends the data for a
    // decoder: the MCUs must all lie before it.
    if (bits.intervalStart.size() > 1 && mcusEnd > bits.intervalStart[1]) {
        rows.clear();
        dc.clear();
        quarters.clear();
        return JpegCompleteness::ShortData;
    }
    return JpegCompleteness::Whole;
}

// Every restart interval starts afresh, at a byte of its own with predictors
// 0: the parts take whole intervals, each MCU's DC value is its own. An
// interval must end within the last byte before its marker.
bool ScanWalk::WalkIntervals(const JpegParallelRun& run, int count) {
    const long long mcus = static_cast<long long>(layout.mcusPerRow) * layout.mcuRows;
    const long long interval = layout.restartInterval;
    const long long intervals = (mcus + interval - 1) / interval;
    // Markers missing, doubled or one too many would put an interval's MCUs in the wrong place, so
    // the number must match exactly.
    if (!bits.restartsInOrder || static_cast<long long>(bits.intervalStart.size()) != intervals) return false;
    const std::size_t blocks = static_cast<std::size_t>(layout.blocks);
    const std::size_t perMcu = static_cast<std::size_t>(quarterBlocks) * 4;
    // Sized for the whole picture beforehand: each part writes at its own MCUs' places, so there
    // is nothing to lock or join.
    dc.resize(static_cast<std::size_t>(mcus) * blocks);
    quarters.resize(static_cast<std::size_t>(mcus) * perMcu);
    // A vector of char, not bool: the parts set their flags side by side, and a vector of bool
    // would pack several into one byte.
    std::vector<char> whole(static_cast<std::size_t>(count), 1);
    auto walk = [&](int part) {
        Walker w(layout, tables, bits.bytes.data());
        // Whole intervals are dealt out without gaps: 10 intervals among 4 parts go as 0-1, 2-4,
        // 5-6 and 7-9.
        for (long long i = intervals * part / count; i < intervals * (part + 1) / count; ++i) {
            const std::uint64_t end =
                i + 1 < intervals ? bits.intervalStart[static_cast<std::size_t>(i + 1)] : bits.bitCount;
            w.Seek(bits.intervalStart[static_cast<std::size_t>(i)]);
            std::memset(w.pred, 0, sizeof w.pred);
            for (long long m = i * interval; m < std::min(mcus, (i + 1) * interval); ++m)
                w.Mcu(dc.data() + static_cast<std::size_t>(m) * blocks, weights,
                      quarters.data() + static_cast<std::size_t>(m) * perMcu);
            if (w.bad || w.Pos() > end || end - w.Pos() >= 8) {
                whole[static_cast<std::size_t>(part)] = 0;
                return;
            }
            // Only the part holding the last interval gets here, so there is a single writer.
            if (i + 1 == intervals) mcusEnd = w.Pos();
        }
    };
    if (count == 1)
        walk(0);
    else
        run(count, walk);
    return std::find(whole.begin(), whole.end(), 0) == whole.end();
}

namespace {

// Writes bits into JPEG entropy-coded bytes (a 0 after every 0xFF).
class BitWriter {
public:
    explicit BitWriter(std::vector<unsigned char>* out) : m_out(out) {}
    // Fewer than 8 bits stay pending between calls, so even with 32 more only 39 bits of m_acc are
    // in use. Bits already written remain above them and fall away in the cast to a byte.
    void Put(std::uint32_t value, int count) {
        if (!count) return;
        // Shifting a 32-bit 1 by 32 is undefined, so that case starts from 0, and 0 - 1u gives the
        // full mask.
        m_acc = (m_acc << count) | (value & ((count == 32 ? 0 : (1u << count)) - 1u));
        m_n += count;
        while (m_n >= 8) {
            m_n -= 8;
            const unsigned char b = static_cast<unsigned char>(m_acc >> m_n);
            m_out->push_back(b);
            if (b == 0xFF) m_out->push_back(0);
        }
    }
    // Ones up to the byte's end, as an encoder pads a scan.
    void Finish() {
        // With 3 bits pending, 5 ones are added. With none pending nothing is written.
        if (m_n) Put((1u << (8 - m_n)) - 1, 8 - m_n);
    }

private:
    std::vector<unsigned char>* m_out;
    std::uint64_t m_acc = 0;
    int m_n = 0;
};

// The bits from `at` on, moved to the top of the word. The swap puts the first byte highest on a
// little-endian machine. Up to 7 low bits are lost to the shift, so 57 bits are sure to be good;
// callers use 32 at most. Eight bytes are loaded even at the end of the data.
std::uint64_t PeekBits(const std::uint8_t* bytes, std::uint64_t at) {
    std::uint64_t v;
    std::memcpy(&v, bytes + (at >> 3), 8);
    return __builtin_bswap64(v) << (at & 7);
}

// Source and target need not be aligned alike, which lets a strip begin in the middle of a byte.
// `from` must not exceed `to`, as the difference is unsigned.
void CopyBits(const std::uint8_t* bytes, std::uint64_t from, std::uint64_t to, BitWriter& w) {
    while (to - from >= 32) {
        w.Put(static_cast<std::uint32_t>(PeekBits(bytes, from) >> 32), 32);
        from += 32;
    }
    const int rest = static_cast<int>(to - from);
    // The test for 0 also avoids a shift by 64, which is undefined.
    if (rest) w.Put(static_cast<std::uint32_t>(PeekBits(bytes, from) >> (64 - rest)), rest);
}

// The DC difference v coded with t; false when t has no code for its size.
bool PutDc(const Table& t, int v, BitWriter& w) {
    // The size s is the number of bits in |v|, and a negative v is written as v + 2^s - 1. For -5
    // that is s = 3 and the bits of 2, 010; for 5 the same size and 101.
    const int a = v < 0 ? -v : v;
    const int s = a ? 32 - __builtin_clz(static_cast<unsigned>(a)) : 0;
    if (s > 15 || !t.size[s]) return false;
    w.Put(t.code[s], t.size[s]);
    if (s) w.Put(static_cast<std::uint32_t>(v < 0 ? v + (1 << s) - 1 : v), s);
    return true;
}

}  // namespace

// Makes a JPEG of the rows from firstRow up to but not including endRow, by copying headers and
// code bits; only the first MCU's DC differences are coded anew. False without an index, for an
// empty or impossible range, or when the DC table has no code for a new difference, in which case
// *out holds an unfinished strip.
bool JpegRowIndex::WriteStrip(int firstRow, int endRow, std::vector<unsigned char>* out) const {
    const Impl& m = *m_impl;
    const ScanLayout& l = m.layout;
    if (!out || m.rows.empty() || firstRow < 0 || endRow > l.mcuRows || firstRow >= endRow) return false;
    out->clear();
    // Stuffing can at most double the bytes; the rest is room for the headers.
    out->reserve(static_cast<std::size_t>((m.rows[endRow].bit - m.rows[firstRow].bit) / 8 * 2 + 1024));
    const unsigned char* d = m.data;
    out->push_back(0xFF);
    out->push_back(0xD8);
    // The tables, the frame with the strip's height and the scan header;
    // application data and comments stay behind.
    for (std::size_t p = 2; p < m.sosAt;) {
        // No bounds are checked in this loop because NextScan already went over these same
        // segments.
        if (d[p + 1] == 0xFF) {
            ++p;
            continue;
        }
        const unsigned char marker = d[p + 1];
        const std::size_t len = static_cast<std::size_t>(Be16(d + p + 2));
        // The restart interval can go as well: an index exists only for a picture where it was 0.
        if (!((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE || marker == 0xDD)) {
            const std::size_t at = out->size();
            out->insert(out->end(), d + p, d + p + 2 + len);
            // The height follows the marker, the length and the precision, so it is at bytes 5 and
            // 6. With MCUs 16 high and a picture of 100, rows 5 and 6 run from 80 to 100 and give
            // 20.
            if (p == m.sofAt) {
                const int y0 = firstRow * l.mcuHeight, y1 = std::min(endRow * l.mcuHeight, l.height);
                (*out)[at + 5] = static_cast<unsigned char>((y1 - y0) >> 8);
                (*out)[at + 6] = static_cast<unsigned char>((y1 - y0) & 0xFF);
            }
        }
        p += 2 + len;
    }
    out->insert(out->end(), d + m.sosAt, d + m.entropyAt);
    BitWriter w(out);
    const std::uint8_t* bytes = m.bits.bytes.data();
    std::uint64_t from = m.rows[firstRow].bit;
    if (firstRow > 0) {
        // The strip's decoder starts with predictors 0: each component's first
        // DC difference becomes its absolute value.
        Walker walk(l, m.tables, bytes);
        walk.Seek(from);
        std::memcpy(walk.pred, m.rows[firstRow].pred, sizeof walk.pred);
        for (int b = 0; b < l.blocks; ++b) {
            const int c = l.blockComp[b];
            const Table& dc = m.tables.dc[l.comp[c].dc];
            const std::uint64_t start = walk.Pos();
            // Read before the call, as Block is handed the predictor itself.
            const std::int16_t before = static_cast<std::int16_t>(walk.pred[c]);
            std::uint64_t dcEnd = 0;
            int diff = 0;
            walk.Block(dc, m.tables.ac[l.comp[c].ac], walk.pred[c], &dcEnd, &diff);
            // With predictor 40 and difference -3, 37 is written, which a decoder starting from 0
            // takes as the right level. Its AC codes are copied unchanged. The component's later
            // blocks build on this one, so their differences still hold.
            if (l.firstOfComp[b]) {
                if (!PutDc(dc, before + diff, w)) return false;
                CopyBits(bytes, dcEnd, walk.Pos(), w);
            } else {
                CopyBits(bytes, start, walk.Pos(), w);
            }
        }
        from = walk.Pos();
    }
    CopyBits(bytes, from, m.rows[endRow].bit, w);
    // Must come before the end marker, or the last pending bits would be missing from the strip.
    w.Finish();
    out->push_back(0xFF);
    out->push_back(0xD9);
    return true;
}

// The row boundary nearest to a share of the coded data, not of the height, so that strips can be
// cut for equal work. With boundaries at bits 0, 100, 400 and 1000, a share of 0.3 aims at 300 and
// gives row 2; 0.2 aims at 200 and gives row 1. The result can be n, the end of the picture, and
// is 0 without an index.
int JpegRowIndex::RowAtShare(double share) const {
    const Impl& m = *m_impl;
    if (m.rows.empty()) return 0;
    const int n = m.layout.mcuRows;
    const double target = std::clamp(share, 0.0, 1.0) * static_cast<double>(m.rows[n].bit);
    auto it = std::lower_bound(m.rows.begin(), m.rows.end(), target,
                               [](const McuStart& r, double t) { return static_cast<double>(r.bit) < t; });
    int r = static_cast<int>(it - m.rows.begin());
    // r > n is tested first, because `it` is then the end and must not be read. A tie stays with
    // the later row.
    if (r > 0 && (r > n || target - static_cast<double>(m.rows[r - 1].bit) < static_cast<double>(it->bit) - target))
        --r;
    return std::clamp(r, 0, n);
}

// The caller's bytes must outlive the index or its next Build, because WriteStrip copies the
// headers from them.
JpegCompleteness JpegRowIndex::Build(const unsigned char* data, std::size_t size, const JpegParallelRun& run,
                                     int parts) {
    return m_impl->Walk(data, size, run, parts);
}

namespace {

// walk: every sequential scan is walked code by code; without it each scan's
// data is only followed to the marker after it.
JpegCompleteness CheckJpeg(const unsigned char* data, std::size_t size, int* width, int* height, bool walk) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return JpegCompleteness::NotJpeg;
    auto tables = std::make_unique<Tables>();
    Segments s{data, size, tables.get()};
    std::size_t pos = 2;
    ScanBits bits;
    bool anyScan = false;
    for (;;) {
        const Stop stop = NextScan(s, &pos);
        if (s.haveFrame) {
            if (width) *width = s.frame.width;
            if (height) *height = s.frame.height;
        }
        // Trouble before the first scan header means there was no usable picture at all; after it,
        // that the picture is cut or damaged.
        if (stop == Stop::Cut) return anyScan ? JpegCompleteness::NoEnd : JpegCompleteness::NotJpeg;
        if (stop == Stop::Broken) return anyScan ? JpegCompleteness::BadData : JpegCompleteness::NotJpeg;
        if (stop == Stop::End) return anyScan ? JpegCompleteness::Whole : JpegCompleteness::BadData;
        if (s.badTable || !s.haveFrame) return JpegCompleteness::BadData;
        if (pos + 4 > size) return JpegCompleteness::NoEnd;
        const std::size_t len = static_cast<std::size_t>(Be16(data + pos + 2));
        if (pos + 2 + len > size) return JpegCompleteness::NoEnd;
        anyScan = true;
        ScanLayout l;
        // This start value serves when walk is false and ReadScan is not called; a refusing
        // ReadScan stores the same offset.
        std::size_t entropyAt = pos + 2 + len;
        // Scans that ReadScan refuses, such as progressive ones, are only searched for their end
        // even when walking was asked for, so damage among their codes does not show.
        if (walk && ReadScan(s, pos, &l, &entropyAt)) {
            if (!CompleteTables(s, l)) return JpegCompleteness::BadData;
            Unstuff(data, size, entropyAt, &bits);
            if (bits.endAt >= size) return JpegCompleteness::NoEnd;
            const JpegCompleteness c = WalkScan(l, *tables, bits);
            if (c != JpegCompleteness::Whole) return c;
            // Moves on to the marker that ended the data, where NextScan picks up tables or a
            // further scan.
            pos = bits.endAt;
        } else {
            pos = ScanEnd(data, size, entropyAt);
            if (pos >= size) return JpegCompleteness::NoEnd;
        }
    }
}

}  // namespace

JpegCompleteness CheckJpegCompleteness(const unsigned char* data, std::size_t size, int* width, int* height) {
    return CheckJpeg(data, size, width, height, true);
}

// Much cheaper than CheckJpegCompleteness, but it sees only segments and markers: wrong codes or
// too few MCUs go unnoticed.
JpegCompleteness CheckJpegStructure(const unsigned char* data, std::size_t size) {
    return CheckJpeg(data, size, nullptr, nullptr, false);
}

// Puts the standard tables into the JPEG itself, for decoders that insist on having them. Only the
// first scan's header is looked at. True also when nothing was missing and nothing changed; on
// false the bytes are as they were.
bool AddStandardHuffmanTables(std::vector<unsigned char>* jpeg) {
    if (!jpeg || jpeg->size() < 4 || (*jpeg)[0] != 0xFF || (*jpeg)[1] != 0xD8) return false;
    auto tables = std::make_unique<Tables>();
    Segments s{jpeg->data(), jpeg->size(), tables.get()};
    std::size_t pos = 2;
    if (NextScan(s, &pos) != Stop::Scan || pos + 5 > jpeg->size()) return false;
    // sos and s point into *jpeg, and the insertion at the end may move its storage, so everything
    // is read from them before that.
    const unsigned char* sos = jpeg->data() + pos;
    const std::size_t len = static_cast<std::size_t>(Be16(sos + 2));
    const int n = sos[4];
    if (n < 1 || len < 6 + 2u * n || pos + 2 + len > jpeg->size()) return false;
    bool missing[2][2] = {};
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const int ids[2] = {sos[6 + 2 * i] >> 4, sos[6 + 2 * i] & 15};
        for (int tc = 0; tc < 2; ++tc) {
            if (ids[tc] > 3) return false;
            if (s.defined[tc][ids[tc]]) continue;
            if (ids[tc] > 1) return false;  // no standard table has that id
            missing[tc][ids[tc]] = any = true;
        }
    }
    if (!any) return true;
    // Only the missing tables, just before the scan: the others stay as defined.
    std::vector<unsigned char> dht = {0xFF, 0xC4, 0, 0};
    for (int id = 0; id < 2; ++id)
        for (int tc = 0; tc < 2; ++tc) {
            if (!missing[tc][id]) continue;
            const unsigned char* bits = tc ? (id ? kAcChromBits : kAcLumBits) : (id ? kDcChromBits : kDcLumBits);
            const unsigned char* values = tc ? (id ? kAcChromValues : kAcLumValues) : kDcValues;
            // The layout that NextScan reads back: class in the high four bits, id in the low.
            dht.push_back(static_cast<unsigned char>(tc << 4 | id));
            dht.insert(dht.end(), bits, bits + 16);
            dht.insert(dht.end(), values, values + Sum(bits));
        }
    // The length leaves out the two marker bytes. With all four tables, 2 * 29 + 2 * 179 = 416
    // bytes follow the first four, and the length is 418.
    dht[2] = static_cast<unsigned char>((dht.size() - 2) >> 8);
    dht[3] = static_cast<unsigned char>((dht.size() - 2) & 0xFF);
    jpeg->insert(jpeg->begin() + static_cast<std::ptrdiff_t>(pos), dht.begin(), dht.end());
    return true;
}

const char* JpegCompletenessText(JpegCompleteness c) {
    switch (c) {
        case JpegCompleteness::Whole:
            return "whole";
        case JpegCompleteness::NotJpeg:
            return "not a JPEG";
        case JpegCompleteness::NoEnd:
            return "cut short (no end marker)";
        case JpegCompleteness::ShortData:
            return "premature end of the picture data";
        case JpegCompleteness::BadData:
            return "corrupt picture data";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown";
}

}  // namespace yp::base
