/*
 * Patches a TrueType font held in memory in three independent ways and reports which of them
 * succeeded. FontBytes reads and writes big-endian fields of one shared byte array and finds
 * tables through the table directory. glyphOf resolves a character through the cmap, and glyph
 * reads a glyph's place and bounding box through loca and glyf. MendTahoma copies the input and
 * runs mendLineMetrics, hideBitmapStrikes and mendDottedCapitalI on the copy. Each of the three
 * returns false, with the bytes untouched, when a table or field it needs is missing or too short.
 */
#include "platform/controls/FontMend.h"

#include <QtEndian>
#include <algorithm>
#include <optional>

namespace qorvel::skin {

namespace {

// A table's byte offset from the start of the file and its byte length, as read from its directory
// record.
struct Table {
    quint32 offset = 0;
    quint32 length = 0;
};

// Holds the caller's byte array by reference, so it must not outlive that array. The readers do no
// bounds checks of their own, so each caller proves a range with has() before reading it.
class FontBytes {
public:
    explicit FontBytes(QByteArray& data) : data_(data) {}

    bool has(quint32 offset, quint32 size) const {
        // Widened to 64 bits so that offset plus size cannot wrap around and pass a range that
        // runs past the end.
        return quint64(offset) + size <= quint64(data_.size());
    }
    quint16 u16(quint32 at) const {
        return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(data_.constData()) + at);
    }
    qint16 s16(quint32 at) const { return qint16(u16(at)); }
    quint32 u32(quint32 at) const {
        return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(data_.constData()) + at);
    }
    void put16(quint32 at, quint16 value) {
        qToBigEndian<quint16>(value, reinterpret_cast<uchar*>(data_.data()) + at);
    }
    void zero(quint32 from, quint32 to) {
        std::fill(data_.begin() + from, data_.begin() + to, '\0');
    }

    // The table's entry in the font's table directory.
    std::optional<quint32> entry(const char (&tag)[5]) const {
        // The directory header is 12 bytes, with the table count at offset 4. Each 16-byte record
        // after it starts with its four-character tag, compared here as one big-endian word. The
        // result is the record's offset, not the table's.
        if (!has(0, 12))
            return std::nullopt;
        const quint16 count = u16(4);
        const quint32 want = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(tag));
        for (quint32 i = 0; i < count; ++i) {
            const quint32 at = 12 + 16 * i;
            // A count larger than the records actually present ends the search instead of reading
            // past the data.
            if (!has(at, 16))
                return std::nullopt;
            if (u32(at) == want)
                return at;
        }
        return std::nullopt;
    }
    std::optional<Table> table(const char (&tag)[5]) const {
        const std::optional<quint32> at = entry(tag);
        if (!at)
            return std::nullopt;
        // Bytes 8 and 12 of the record hold the table's offset and length; a table that reaches
        // past the end of the data counts as absent.
        const Table t{u32(*at + 8), u32(*at + 12)};
        if (!has(t.offset, t.length))
            return std::nullopt;
        return t;
    }
    // Overwrites the four tag bytes of a directory record in place; the table data itself is not
    // touched.
    void retag(quint32 entryAt, const char (&tag)[5]) {
        std::copy(tag, tag + 4, data_.begin() + entryAt);
    }

private:
    QByteArray& data_;
};

// The glyph of a character through the Windows Unicode cmap (format 4); 0 when none.
quint16 glyphOf(const FontBytes& f, const Table& cmap, quint16 ch) {
    // Only the first subtable record with platform 3 and encoding 1 is used: if it is not format
    // 4, the search stops with 0 instead of trying other records.
    if (cmap.length < 4)
        return 0;
    const quint16 subtables = f.u16(cmap.offset + 2);
    for (quint32 i = 0; i < subtables; ++i) {
        const quint32 rec = cmap.offset + 4 + 8 * i;
        if (rec + 8 > cmap.offset + cmap.length)
            return 0;
        if (f.u16(rec) != 3 || f.u16(rec + 2) != 1)
            continue;
        const quint32 s = cmap.offset + f.u32(rec + 4);
        if (!f.has(s, 14) || f.u16(s) != 4)
            return 0;
        // Format 4 stores the segment count doubled at offset 6. Four parallel arrays of that many
        // 16-bit entries follow: end codes at 14, a 2-byte pad, then start codes, deltas and range
        // offsets. Checking the end of the last array covers all four.
        const quint32 segments = f.u16(s + 6) / 2;
        const quint32 ends = s + 14, starts = ends + 2 * segments + 2,
                      deltas = starts + 2 * segments, ranges = deltas + 2 * segments;
        if (!f.has(ranges, 2 * segments))
            return 0;
        for (quint32 k = 0; k < segments; ++k) {
            if (ch > f.u16(ends + 2 * k) || ch < f.u16(starts + 2 * k))
                continue;
            const quint16 delta = f.u16(deltas + 2 * k);
            const quint16 range = f.u16(ranges + 2 * k);
            // With no range offset the glyph is the code plus the delta modulo 65536; for example
            // 'I' (0x49) with delta 0xFFE3 gives glyph 44.
            if (range == 0)
                return quint16(ch + delta);
            // A range offset counts bytes from its own entry. The glyph index array is reached by
            // adding it to that entry's address, plus two bytes per code past the segment start.
            const quint32 at = ranges + 2 * k + range + 2 * (ch - f.u16(starts + 2 * k));
            if (!f.has(at, 2))
                return 0;
            const quint16 g = f.u16(at);
            return g == 0 ? 0 : quint16(g + delta);
        }
        return 0;
    }
    return 0;
}

struct Glyph {
    quint32 offset = 0;  // in the file
    quint32 length = 0;
    qint16 contours = 0, xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

std::optional<Glyph> glyph(const FontBytes& f, const Table& glyf, const Table& loca,
                           bool longOffsets, quint16 id) {
    // Entries id and id+1 of loca bound the glyph, so (id + 2) entries must fit. Short offsets are
    // stored halved, hence the doubling. A glyph shorter than 10 bytes, an empty one included, is
    // refused, because the contour count and the bounding box fill the first 10 bytes.
    quint32 from = 0, to = 0;
    if (longOffsets) {
        if ((id + 2) * 4u > loca.length)
            return std::nullopt;
        from = f.u32(loca.offset + 4 * id);
        to = f.u32(loca.offset + 4 * id + 4);
    } else {
        if ((id + 2) * 2u > loca.length)
            return std::nullopt;
        from = 2u * f.u16(loca.offset + 2 * id);
        to = 2u * f.u16(loca.offset + 2 * id + 2);
    }
    if (to < from + 10 || to > glyf.length)
        return std::nullopt;
    Glyph g;
    g.offset = glyf.offset + from;
    g.length = to - from;
    g.contours = f.s16(g.offset);
    g.xMin = f.s16(g.offset + 2);
    g.yMin = f.s16(g.offset + 4);
    g.xMax = f.s16(g.offset + 6);
    g.yMax = f.s16(g.offset + 8);
    return g;
}

bool mendLineMetrics(FontBytes& f) {
    const auto os2 = f.table("OS/2");
    const auto hhea = f.table("hhea");
    constexpr quint16 UseTypoMetrics = 1u << 7;
    // 78 bytes reach the end of the Windows descent at offset 76. hhea is only checked for
    // presence and size.
    if (!os2 || !hhea || os2->length < 78 || hhea->length < 10)
        return false;
    const quint16 selection = f.u16(os2->offset + 62);
    // Only where the Windows metrics are the taller ones: those are what Windows draws with.
    const quint16 winAscent = f.u16(os2->offset + 74);
    const qint16 typoAscent = f.s16(os2->offset + 68);
    // Bit 7 of fsSelection asks for the typographic metrics. The unsigned Windows ascent and the
    // signed typographic ascent are compared as int, so 2049 against 1566 clears the bit. The
    // ascent values themselves are left as they are.
    if (!(selection & UseTypoMetrics) || winAscent <= typoAscent)
        return false;
    f.put16(os2->offset + 62, selection & ~UseTypoMetrics);
    return true;
}

// The 1-bit strikes (8 to 16 pixels) carry their own, shorter line metrics and the same İ;
// with their location table under a tag no reader knows, the outlines draw every size.
bool hideBitmapStrikes(FontBytes& f) {
    const std::optional<quint32> strikes = f.entry("EBLC");
    if (!strikes)
        return false;
    // Only the tag changes, so the bitmap data stays in place but no longer has a location table
    // that points into it.
    f.retag(*strikes, "xBLC");
    return true;
}

bool mendDottedCapitalI(FontBytes& f) {
    const auto cmap = f.table("cmap"), glyf = f.table("glyf"), loca = f.table("loca"),
               head = f.table("head");
    // Offset 50 of head is the loca format flag read below; 54 bytes cover it.
    if (!cmap || !glyf || !loca || !head || head->length < 54)
        return false;
    const bool longOffsets = f.s16(head->offset + 50) != 0;
    const quint16 idI = glyphOf(f, *cmap, 0x0049), idDotted = glyphOf(f, *cmap, 0x0130),
                  idDot = glyphOf(f, *cmap, 0x02D9);
    // Each of I, İ and the dot accent (U+02D9) must map to a glyph.
    if (idI == 0 || idDotted == 0 || idDot == 0)
        return false;
    const auto I = glyph(f, *glyf, *loca, longOffsets, idI);
    const auto dotted = glyph(f, *glyf, *loca, longOffsets, idDotted);
    const auto dot = glyph(f, *glyf, *loca, longOffsets, idDot);
    // A composite İ is already built from I; a new one needs 26 bytes where the old one was.
    if (!I || !dotted || !dot || dotted->contours < 0 || dotted->length < 26 || I->contours <= 0)
        return false;
    // Already as wide as I: nothing to mend.
    if (dotted->xMax - dotted->xMin >= I->xMax - I->xMin)
        return false;
    // The dot where the old İ had its top, centred over I.
    const int dx = (I->xMin + I->xMax) / 2 - (dot->xMin + dot->xMax) / 2;
    const int dy = dotted->yMax - dot->yMax;
    constexpr quint16 ArgsAreWords = 0x0001, ArgsAreXY = 0x0002, RoundToGrid = 0x0004,
                      MoreComponents = 0x0020, UseMyMetrics = 0x0200;
    // The composite is written over the start of the old glyph: a 10-byte header and two 8-byte
    // components with word arguments, 26 bytes in all. loca is not changed, so the glyph keeps its
    // old length.
    quint32 at = dotted->offset;
    auto put = [&](int value) {
        f.put16(at, quint16(value));
        at += 2;
    };
    put(-1);  // a composite
    put(I->xMin);
    put(std::min(I->yMin, qint16(dot->yMin + dy)));
    put(std::max(I->xMax, qint16(dot->xMax + dx)));
    put(std::max(I->yMax, qint16(dot->yMax + dy)));
    // MoreComponents makes a reader go on to the dot, and UseMyMetrics takes this glyph's metrics
    // from I. The second component's flags leave out MoreComponents, which ends the list.
    put(ArgsAreWords | ArgsAreXY | RoundToGrid | MoreComponents | UseMyMetrics);
    put(idI);
    put(0);
    put(0);
    put(ArgsAreWords | ArgsAreXY | RoundToGrid);
    put(idDot);
    put(dx);
    put(dy);
    // The rest of the old outline is never read.
    f.zero(at, dotted->offset + dotted->length);
    return true;
}

}  // namespace

QByteArray MendTahoma(const QByteArray& font, TFontMends* mended) {
    // The mends work on a copy that FontBytes refers to. The caller's array is never changed, and
    // the copy is returned even when nothing was mended.
    QByteArray data = font;
    FontBytes f(data);
    TFontMends done;
    done.LineMetrics = mendLineMetrics(f);
    done.BitmapStrikes = hideBitmapStrikes(f);
    done.DottedCapitalI = mendDottedCapitalI(f);
    if (mended)
        *mended = done;
    return data;
}

}  // namespace qorvel::skin
