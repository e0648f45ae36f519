#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QByteArray;

// Finds the line "<key>=<translation>" of a language text with a Boyer-Moore-Horspool scan
// over UTF-16 code units. Keys are only recognised after a line feed, so the first line never
// matches, and the first matching line wins.
class TBaseSearch : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TBaseSearch)

public:
    explicit TBaseSearch(QObject* owner = nullptr);
    ~TBaseSearch() override;

    bool CaseSensitive() const { return fCaseSensitive; }
    void SetCaseSensitive(bool value);
    // The pattern as scanned: line feed, key, "=" (empty for an empty key).
    QString Pattern() const { return fPattern; }
    void SetPattern(const QString& key);
    QChar Ayirac() const { return FAyirac; }
    void SetAyirac(QChar value) { FAyirac = value; }
    QString DonusDegeri() const { return FDonusDegeri; }
    int ActCapMaxLen() const { return FActCapMaxLen; }
    void SetActCapMaxLen(int value) { FActCapMaxLen = value; }

    // Takes a copy of `length` code units from `start` as the text to search; no text or a
    // length below 1 leaves the component without text.
    virtual void SetData(const QChar* start, int length);
    void ClearData();

    // Looks up one key: the rest of its first line, or (OrjMetniDondur) the key itself when
    // there is none; then the override list SList_LangCust may replace the result.
    QString Find(const QString& FindString, bool OrjMetniDondur);
    // Continues the scan: index of the line feed that starts the next match, or -1.
    int FindNext();
    int FindFrom(int StartPos);

    // Shift holds, for each code unit of the current pattern, the pattern length minus the
    // advance (so the pattern's last unit holds the length itself), and 0 for every other
    // unit (advance by the whole length). A new pattern thus only resets the entries the
    // previous one set, instead of refilling all 65,536 for its own length.
    int fPos = 0;  // index where the pattern's last code unit is compared next
    int fEnd = 0;  // one past the last code unit
    QString fPattern;
    int fPatLen = 0;
    bool fPatInitialized = false;
    bool fCaseSensitive = true;
    int JumpShift = 0;
    std::vector<int> Shift;
    std::vector<char16_t> CaseBlindTable;
    QChar FAyirac = u'=';
    QString FDonusDegeri;
    QString FBulunanKelime;  // folded mode: the matched text as the file spells it
    const char16_t* fStart = nullptr;
    int fDataLength = 0;
    int FActCapMaxLen = 0;
    std::optional<QStringList> SList_LangCust;  // "name=value" lines, consulted after each Find

protected:
    void InitCaseBlindTable();
    void InitShiftTable();

private:
    template <bool Folded>
    int scan();

    QString fText;                    // the component's own copy of the searched text
    std::vector<char16_t> fPatUnits;  // the pattern through the fold of the current mode
    std::vector<char16_t> fShiftSet;  // Shift entries the current pattern set
};

// A language file ("language.lng"): UTF-8 lines, "<coded source text>=<coded translation>".
class TFileSearch : public TBaseSearch {
    Q_OBJECT
    Q_DISABLE_COPY(TFileSearch)

public:
    explicit TFileSearch(QObject* owner = nullptr);
    ~TFileSearch() override;

    QString Filename() const { return fFilename; }
    // Loads the file; an empty path or a missing file leaves no text (every lookup then finds
    // nothing). A file that exists but cannot be read also leaves no text, and gives false with
    // a message the caller can show.
    bool SetFilename(const QString& path, QString* error = nullptr);
    void ClearFile();

    QString About() const { return QStringLiteral("s1.01"); }
    void SetAbout(const QString&) {}
    QString LngFontName() const { return FLngFontName; }
    void SetLngFontName(const QString& value) { FLngFontName = value; }
    int LngFontCharSet() const { return FLngFontCharSet; }
    void SetLngFontCharSet(int value) { FLngFontCharSet = value; }
    QString GetTanim() const;

    QString fFilename;
    QString FLngFontName = QStringLiteral("Tahoma");
    int FLngFontCharSet = 1;
};

namespace qorvel::lang {

// The searchable text of a language file: UTF-8 without its byte-order mark, every line
// (CR LF, LF or CR ended, or the unended last one) followed by CR LF.
QString languageFileText(const QByteArray& bytes);

// The main window's TranslateText over the given component: the key is the text with line
// breaks as "^M" and no "&"; the translation gets its line breaks back. No component behaves
// as one without text.
QString TranslateText(TBaseSearch* search, const QString& text);

}  // namespace qorvel::lang
