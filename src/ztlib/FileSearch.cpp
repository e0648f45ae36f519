/*
 * Loads a language file as UTF-16 text and finds a key's line with a Boyer-Moore-Horspool scan.
 * SetFilename reads the bytes with a size limit, and languageFileText ends every line with CR LF.
 * SetData then keeps a private copy for the scan. SetPattern turns a key into "\n<key>=" and marks
 * the shift table stale; FindNext rebuilds it lazily, scans from the cursor fPos and keeps the
 * rest of the matched line in FDonusDegeri. Find runs one whole lookup from the start and then
 * applies the override list, and TranslateText wraps Find with the line-break coding.
 */
#include "ztlib/FileSearch.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringView>
#include <algorithm>
#include <filesystem>

#include "platform/PathText.h"
#include "platform/os/Files.h"
#include "ztlib/LangCoding.h"

namespace {

// One entry per UTF-16 code unit, so Shift and CaseBlindTable are indexed by the unit itself.
constexpr int kTableSize = 65536;
// QString and the scan's int positions: refuse texts near the int range.
constexpr qint64 kMaxTextUnits = 0x3fffffff;
// Far past any real language file (a few MB); a larger file is refused, not read.
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024 * 1024;

}  // namespace

TBaseSearch::TBaseSearch(QObject* owner)
    : QObject(owner), Shift(kTableSize, 0), CaseBlindTable(kTableSize) {
    InitCaseBlindTable();
}

TBaseSearch::~TBaseSearch() = default;

void TBaseSearch::InitCaseBlindTable() {
    // Only ASCII A to Z fold; any other letter compares exactly, even when the search is
    // case-blind.
    for (int u = 0; u < kTableSize; ++u)
        CaseBlindTable[u] = static_cast<char16_t>(u >= u'A' && u <= u'Z' ? u + 32 : u);
}

void TBaseSearch::SetCaseSensitive(bool value) {
    if (value == fCaseSensitive)
        return;
    fCaseSensitive = value;
    // fPatUnits are stored through the current mode's fold, so a mode change forces a rebuild.
    fPatInitialized = false;
}

void TBaseSearch::SetPattern(const QString& key) {
    // Key "Open" gives "\nOpen=" with fPatLen 6. The line feed anchors the match to a line start,
    // and "=" keeps "Open" from matching "OpenFile=".
    fPattern = key.isEmpty() ? QString() : QLatin1Char('\n') + key + QLatin1Char('=');
    fPatLen = static_cast<int>(fPattern.size());
    fPatInitialized = false;
}

void TBaseSearch::ClearData() {
    fText.clear();
    fStart = nullptr;
    fDataLength = 0;
    fEnd = 0;
    fPos = 0;
}

void TBaseSearch::SetData(const QChar* start, int length) {
    ClearData();
    // The cursor is back at 0. Without text, fDataLength stays 0 and FindNext returns -1.
    if (!start || length < 1)
        return;
    fText = QString(start, length);
    fStart = reinterpret_cast<const char16_t*>(fText.constData());
    fDataLength = length;
    fEnd = length;
}

void TBaseSearch::InitShiftTable() {
    const int m = fPatLen;
    if (m == 0)
        return;
    // Only the entries the previous pattern set differ from "advance by the whole length".
    for (char16_t u : fShiftSet)
        Shift[u] = 0;
    fShiftSet.clear();

    fPatUnits.resize(m);
    for (int i = 0; i < m; ++i) {
        const char16_t u = fPattern[i].unicode();
        fPatUnits[i] = fCaseSensitive ? u : CaseBlindTable[u];
    }
    // Advance m - 1 - i for the unit at index i; a later index overwrites an earlier one.
    for (int i = 0; i < m - 1; ++i) {
        // Each entry is i + 1, the length minus the advance. For "\nab=" (m = 4): '\n' gets 1, 'a'
        // 2, 'b' 3, and '=' then gets 4.
        Shift[fPatUnits[i]] = i + 1;
        fShiftSet.push_back(fPatUnits[i]);
    }
    const char16_t last = fPatUnits[m - 1];
    // JumpShift is the advance after a failed compare. It is the distance back to an earlier copy
    // of the last unit, or m when there is none: 4 - 0 = 4 for "\nab=".
    JumpShift = m - Shift[last];
    Shift[last] = m;  // advance 0: compare here
    fShiftSet.push_back(last);
    fPatInitialized = true;
}

template <bool Folded>
int TBaseSearch::scan() {
    const char16_t* const text = fStart;
    const char16_t* const fold = CaseBlindTable.data();
    const char16_t* const pat = fPatUnits.data();
    const int* const shift = Shift.data();
    const qsizetype m = fPatLen;
    const qsizetype end = fEnd;
    const qsizetype jump = JumpShift;
    auto f = [fold](char16_t u) -> char16_t {
        if constexpr (Folded)
            return fold[u];
        else
            return u;
    };

    qsizetype pos = fPos;
    while (pos < end) {
        const qsizetype ahead = pos + m;  // off the load chain: the advance is ahead - entry
        // Entry 0, a unit not in the pattern, advances by m. Entry m means the unit equals the
        // pattern's last unit, so the window is compared.
        const qsizetype entry = shift[f(text[pos])];
        if (entry != m) {
            pos = ahead - entry;
            continue;
        }
        // pos indexes the window's last unit, which already matched, so only the first m - 1 units
        // are compared.
        const char16_t* window = text + pos - m + 1;
        qsizetype k = 0;
        while (k < m - 1 && f(window[k]) == pat[k])
            ++k;
        if (k == m - 1) {
            // The returned index is the match's line feed, and the scan resumes m units further
            // on.
            fPos = static_cast<int>(pos + m);
            return static_cast<int>(pos - m + 1);
        }
        pos += jump;
    }
    fPos = fEnd;
    return -1;
}

int TBaseSearch::FindNext() {
    if (!fPatInitialized)
        InitShiftTable();
    const int m = fPatLen;
    // Also covers a text shorter than the pattern, and a scan that has already reached the end.
    if (m == 0 || fDataLength < m || fPos >= fEnd) {
        fPos = fEnd;
        return -1;
    }
    // A cursor left by an earlier, shorter pattern would put the window before the text.
    if (fPos < m - 1)
        fPos = m - 1;

    FDonusDegeri.clear();
    FBulunanKelime.clear();
    const int match = fCaseSensitive ? scan<false>() : scan<true>();
    if (match < 0)
        return -1;

    const QChar* matched = reinterpret_cast<const QChar*>(fStart + match);
    // In case-blind mode this keeps the key as the file spells it.
    if (!fCaseSensitive)
        FBulunanKelime = QString(matched, m);
    // The separator's value is not used here: any non-NUL value turns this on. The translation
    // runs from after "=" to the next CR, or to the end of the text.
    if (FAyirac != QChar(u'\0')) {
        const QStringView rest(matched + m, fEnd - match - m);
        const qsizetype cr = rest.indexOf(u'\r');
        FDonusDegeri = (cr < 0 ? rest : rest.left(cr)).toString();
    }
    return match;
}

int TBaseSearch::FindFrom(int StartPos) {
    // Clamped like FindNext, so the window never starts before the text.
    fPos = std::max(StartPos, fPatLen - 1);
    return FindNext();
}

QString TBaseSearch::Find(const QString& FindString, bool OrjMetniDondur) {
    SetPattern(FindString);
    FDonusDegeri.clear();
    // Every lookup starts over from the beginning, so the first matching line wins. An empty key
    // finds nothing.
    fPos = std::max(fPatLen - 1, 0);
    FindNext();
    // A line "key=" with an empty translation is treated like a missing one.
    if (FDonusDegeri.isEmpty() && OrjMetniDondur)
        FDonusDegeri = FindString;
    QString result = FDonusDegeri;

    if (SList_LangCust) {
        for (const QString& line : *SList_LangCust) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // An override line's name must equal the result (the translation, or the key) exactly.
            // The first such line decides, and an empty value there keeps the result.
            if (eq < 0 || QStringView(line).left(eq) != result)
                continue;
            const QString value = line.mid(eq + 1);
            if (!value.isEmpty()) {
                result = value;
                FDonusDegeri = value;
            }
            break;
        }
    }
    return result;
}

TFileSearch::TFileSearch(QObject* owner) : TBaseSearch(owner) {}

TFileSearch::~TFileSearch() {
    ClearFile();
}

void TFileSearch::ClearFile() {
    fFilename.clear();
    ClearData();
}

bool TFileSearch::SetFilename(const QString& path, QString* error) {
    fFilename = path;
    ClearData();
    // An empty path, a missing file or a directory are not errors: the component is simply left
    // without text.
    if (path.isEmpty())
        return true;
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return true;

    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Dil dosyası okunamadı: %1\r\n%2").arg(path, why);
        return false;
    };
    // Only a regular file of bounded size: a FIFO would hang here, a device be read without end.
    const auto read = qorvel::os::readRegularFile(qorvel::ToPath(path), kMaxFileBytes);
    if (read.state != qorvel::os::FileRead::State::Read)
        return fail(QString::fromStdString(read.why));
    const QString text = qorvel::lang::languageFileText(
        QByteArray(read.bytes.data(), static_cast<qsizetype>(read.bytes.size())));
    // Checked on the decoded text, since UTF-16 units, not bytes, feed the int positions.
    if (text.size() > kMaxTextUnits)
        return fail(QStringLiteral("File too large"));
    SetData(text.constData(), static_cast<int>(text.size()));
    return true;
}

QString TFileSearch::GetTanim() const {
    return QStringLiteral(
        "ZENTORA - TFileSearch\r\n"
        "Yazar: ZENTORA Yazılım\r\n"
        "Tarih: 2024");
}

namespace qorvel::lang {

QString languageFileText(const QByteArray& bytes) {
    QByteArrayView data(bytes);
    // Skips the mark here; the decoder flag then leaves any further mark in the text.
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    // Only the first mark is skipped: a second one is text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = utf8.decode(data);

    QString text;
    // Leaves room for LF- or CR-ended lines, which each grow by one unit.
    text.reserve(decoded.size() + decoded.size() / 16 + 2);
    qsizetype lineStart = 0;
    const qsizetype n = decoded.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = decoded[i];
        if (c != u'\r' && c != u'\n')
            continue;
        text += QStringView(decoded).sliced(lineStart, i - lineStart);
        text += QLatin1String("\r\n");
        // CR LF counts as one break: "a\r\nb\nc" becomes "a\r\nb\r\nc\r\n", and an empty input
        // stays empty.
        if (c == u'\r' && i + 1 < n && decoded[i + 1] == u'\n')
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < n) {
        text += QStringView(decoded).sliced(lineStart);
        text += QLatin1String("\r\n");
    }
    return text;
}

QString TranslateText(TBaseSearch* search, const QString& text) {
    const QString lineBreak = QStringLiteral("^M");
    const QString key = EncodeLineBreak(text, lineBreak);
    const QString result = search ? search->Find(key, true) : key;
    // With OrjMetniDondur set, Find returns the key when no translation is found. An empty result
    // therefore comes only from an empty key, and then the text is returned as given.
    if (result.isEmpty())
        return DecodeLineBreak(text, lineBreak);
    // Find leaves DonusDegeri equal to its result, overrides included.
    return DecodeLineBreak(search ? search->DonusDegeri() : key, lineBreak);
}

}  // namespace qorvel::lang
