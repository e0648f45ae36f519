/*
 * Keeps one settings section in step between memory and an INI file. IniDocument parses the text
 * into ordered sections and lines, keeps a case-folded index of section names, answers lookups and
 * writes the text back. TStoredValues owns the named values, some of them scrambled, and
 * TZtStorage joins the two. Every file operation first reads the file again into a fresh
 * IniDocument through readSettingsFile. A restore then copies the file's values into the items. A
 * save sets the chosen items in that document and replaces the file through QSaveFile, holding the
 * file's update lock from the read to the write.
 */
#include "ztlib/ZtStorage.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <filesystem>

#include "platform/PathText.h"
#include "platform/os/Files.h"

namespace qorvel {

namespace {

// Key names match with Qt's case-insensitive compare, so "Width" and "WIDTH" are the same key.
bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A value or key is one line: a line break in it would split the file's structure.
QString oneLine(QString text) {
    // Each CR and each LF becomes its own space, so "a\r\nb" becomes "a  b" with two spaces.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

}  // namespace

std::optional<QByteArray> readSettingsFile(const QString& path, QString& error) {
    // MaxSettingsFileSize is widened to std::uintmax_t to serve as the read's size bound.
    const auto read =
        os::readRegularFile(qorvel::ToPath(path), static_cast<std::uintmax_t>(MaxSettingsFileSize));
    // Only a Refused read counts as a failure; any other state hands back its bytes, which may be
    // empty.
    if (read.state == os::FileRead::State::Refused) {
        error = QString::fromStdString(read.why);
        return std::nullopt;
    }
    return QByteArray(read.bytes.data(), static_cast<qsizetype>(read.bytes.size()));
}

// Walks the UTF-16 units and skips a high surrogate together with the low one that follows it. Any
// other surrogate is lone: a low one first, or a high one at the end. Example: U+D83D U+DE00
// passes, U+DE00 alone fails.
bool fitsUtf8(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            return false;
        }
    }
    return true;
}

// Lines go into whichever section `current` points at. It is reset at each header, so the lines
// after a repeated header join the earlier section of that name.
IniDocument IniDocument::parse(const QString& text) {
    IniDocument doc;
    Section* current = nullptr;
    // One pass over the text: lines end at CR LF, CR or LF; only the parts kept are copied.
    const QStringView all(text);
    const qsizetype size = all.size();
    qsizetype start = 0;
    // Using <= also visits the empty piece after a final line break. That piece trims to empty and
    // is skipped, and an empty text gives an empty document.
    while (start <= size) {
        qsizetype end = start;
        while (end < size && all[end] != u'\r' && all[end] != u'\n') {
            ++end;
        }
        const QStringView line = all.sliced(start, end - start).trimmed();
        // Steps past the break: two units for CR LF, one for a lone CR or LF. So LF CR counts as
        // two breaks with an empty line between them.
        start = end + (end + 1 < size && all[end] == u'\r' && all[end + 1] == u'\n' ? 2 : 1);
        // Blank lines and comment lines are dropped here, so serialize never writes them back.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // The header's inner text is trimmed: "[ Zt ]" names the section "Zt", and "[]" gives
            // a section with an empty name.
            const QString name = line.sliced(1, line.size() - 2).trimmed().toString();
            // A repeated header in any letter case reopens the earlier section and keeps that
            // section's first spelling.
            current = doc.find(name);
            if (current == nullptr) {
                // The index is written first because it records the position push_back is about to
                // fill. push_back may move sections in memory, but `current` is taken only
                // afterwards and is used only until the next header.
                doc.index_.insert(name.toCaseFolded(), doc.sections_.size());
                doc.sections_.push_back(Section{name, {}});
                current = &doc.sections_.back();
            }
            continue;
        }
        if (current == nullptr) {
            continue;  // before the first section
        }
        // The split is at the first '=': "a = b=c" gives the key "a" and the value "b=c".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            // A line without '=' is kept whole, so serialize writes it back exactly as read.
            current->lines.push_back(Line{line.toString(), QString(), false});
        } else {
            current->lines.push_back(Line{line.first(eq).trimmed().toString(),
                                          line.sliced(eq + 1).trimmed().toString(), true});
        }
    }
    return doc;
}

IniDocument IniDocument::parseUtf8(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    // The mark is dropped because it is not trimmed as a space: left in place, it would hide the
    // first header, and that section's lines would be ignored.
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    return parse(text);
}

QByteArray IniDocument::serialize() const {
    QString text;
    for (const Section& section : sections_) {
        // Every section is written, even one with no lines.
        text += QLatin1Char('[') + section.name + QLatin1String("]\r\n");
        for (const Line& line : section.lines) {
            // Key and value are joined by a bare '=' with no spaces; parse trims both, so reading
            // the output back gives the same keys and values.
            text += line.hasValue ? line.key + QLatin1Char('=') + line.value : line.key;
            text += QLatin1String("\r\n");
        }
        text += QLatin1String("\r\n");
    }
    // The three leading bytes are the UTF-8 form of the U+FEFF mark that parseUtf8 strips.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

IniDocument::Section* IniDocument::find(const QString& section) {
    // Looks up the case-folded name, the same form that parse and setValue store in index_.
    const auto it = index_.constFind(section.toCaseFolded());
    return it == index_.constEnd() ? nullptr : &sections_[*it];
}

const IniDocument::Section* IniDocument::find(const QString& section) const {
    // The const overload reuses the non-const lookup, which changes nothing.
    return const_cast<IniDocument*>(this)->find(section);
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const {
    if (const Section* s = find(section)) {
        for (const Line& line : s->lines) {
            // Only lines with '=' count, and the first match wins, so a later duplicate of the key
            // is never returned here.
            if (line.hasValue && sameName(line.key, key)) {
                return line.value;
            }
        }
    }
    return std::nullopt;
}

QStringList IniDocument::values(const QString& section, const QString& key) const {
    QStringList found;
    if (const Section* s = find(section)) {
        for (const Line& line : s->lines) {
            if (line.hasValue && sameName(line.key, key)) {
                found.append(line.value);
            }
        }
    }
    return found;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value) {
    Section* s = find(section);
    if (s == nullptr) {
        const QString name = oneLine(section);
        index_.insert(name.toCaseFolded(), sections_.size());
        sections_.push_back(Section{name, {}});
        s = &sections_.back();
    }
    // The stored line takes the caller's spelling of the key: setting "WIDTH" over "Width=1"
    // leaves "WIDTH=..." in the same place.
    Line entry{oneLine(key), oneLine(value), true};
    for (Line& line : s->lines) {
        if (line.hasValue && sameName(line.key, key)) {
            line = entry;
            return;
        }
    }
    s->lines.push_back(entry);
}

}  // namespace qorvel

// --- TStoredValue ---------------------------------------------------------------------

QString TStoredValue::EnDeCrypt(const QString& text) {
    // The result is allocated at full size and filled in place. Each unit is flipped bitwise, so
    // U+0041 becomes U+FFBE.
    QString result(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        result[i] = QChar(static_cast<char16_t>(~text[i].unicode()));
    }
    return result;
}

int TStoredValue::Index() const {
    // Searches the owning collection for this object's address, one item at a time; the result is
    // -1 when the item is not there.
    for (int i = 0; i < collection_->Count(); ++i) {
        if (collection_->Items(i) == this) {
            return i;
        }
    }
    return -1;
}

QString TStoredValue::DisplayName() const {
    // An unnamed third item shows as "Item 2", because Index counts from 0.
    return Name.isEmpty() ? QStringLiteral("Item %1").arg(Index()) : Name;
}

// --- TStoredValues --------------------------------------------------------------------

TStoredValue* TStoredValues::Add() {
    // Each item lives on the heap under a unique_ptr, so its pointer stays valid while later items
    // are added or inserted.
    items_.push_back(std::make_unique<TStoredValue>(this));
    return items_.back().get();
}

TStoredValue* TStoredValues::Add(const QString& name, const QString& value, bool encode) {
    TStoredValue* item = Add();
    item->Name = name;
    item->Value = value;
    item->Encode = encode;
    return item;
}

TStoredValue* TStoredValues::Insert(int position) {
    // With three items, position 7 becomes 3 (an append) and -2 becomes 0.
    const int at = std::clamp(position, 0, Count());
    auto it = items_.insert(items_.begin() + at, std::make_unique<TStoredValue>(this));
    return it->get();
}

void TStoredValues::Clear() {
    // Destroys every item, so pointers handed out earlier no longer point at live items.
    while (!items_.empty()) {
        items_.erase(items_.begin());
    }
}

int TStoredValues::IndexOf(const QString& name) const {
    for (int i = 0; i < Count(); ++i) {
        if (Items(i)->Name.compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

TStoredValue* TStoredValues::FindItem(const QString& name) const {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : Items(i);
}

QVariant TStoredValues::GetValue(const QString& name) const {
    const TStoredValue* item = FindItem(name);
    if (item == nullptr) {
        // An unknown name gives a valid QVariant that holds empty text, not an invalid QVariant.
        return QVariant(QString());
    }
    // EnDeCrypt is its own inverse, so the same call that encodes in SetValue decodes here.
    return QVariant(item->Encode ? TStoredValue::EnDeCrypt(item->Value) : item->Value);
}

void TStoredValues::SetValue(const QString& name, const QVariant& value) {
    const QString text = value.toString();
    if (TStoredValue* item = FindItem(name)) {
        // An encoded item stores the scrambled text, while the caller passes plain text.
        item->Value = item->Encode ? TStoredValue::EnDeCrypt(text) : text;
        return;
    }
    // A name not yet known becomes a new plain item at the end; it is never encoded.
    Add(name, text);
}

// --- TZtStorage -----------------------------------------------------------------------

TZtStorage::TZtStorage(QObject* owner)
    : QObject(owner), FStoredValues(std::make_unique<TStoredValues>()) {}

TZtStorage::~TZtStorage() = default;

bool TZtStorage::SetActive(bool value) {
    // Setting the same flag again reads nothing and leaves ErrorString as it was.
    if (value == FActive) {
        return true;
    }
    FActive = value;
    return RestoreValues();
}

bool TZtStorage::SetFileName(const QString& value) {
    // The names are compared exactly, so a name that differs only in letter case still triggers a
    // reread.
    if (value == FFileName) {
        return true;
    }
    FFileName = value;
    return RestoreValues();
}

bool TZtStorage::Loaded() {
    return RestoreValues();
}

bool TZtStorage::OpenIniFile() {
    if (!FActive || FFileName.isEmpty()) {
        return true;  // an image read earlier stays in use
    }
    // The old image is dropped before reading, so after a failed read FIniFile is empty rather
    // than holding the previous file.
    FIniFile.reset();
    // iniPath_ is set even when the read fails, so later writes and error texts use the file last
    // tried.
    iniPath_ = FFileName;
    // Only a regular file of bounded size: a FIFO would hang here, a link to a device would
    // be read without end.
    const auto bytes = qorvel::readSettingsFile(FFileName, errorString_);
    if (!bytes) {
        return false;
    }
    // An absent file arrives as empty bytes and gives an empty document, so a later save creates
    // the file.
    FIniFile = std::make_unique<qorvel::IniDocument>(qorvel::IniDocument::parseUtf8(*bytes));
    return true;
}

bool TZtStorage::RestoreValues() {
    // Cleared first, so ErrorString reports only this call's failure.
    errorString_.clear();
    if (!OpenIniFile()) {
        return false;
    }
    // There is no image when no active file was ever read; the values then keep what they hold.
    if (!FIniFile) {
        return true;
    }
    // Only names already among the stored values are looked up. File keys without an item are
    // ignored, and items the file lacks keep their current value.
    for (int i = 0; i < FStoredValues->Count(); ++i) {
        TStoredValue* item = FStoredValues->Items(i);
        if (auto value = FIniFile->value(QString::fromLatin1(SectionName), item->Name)) {
            // The text is copied as the file holds it, so an encoded item receives scrambled text,
            // which GetValue decodes.
            item->Value = *value;
        }
    }
    return true;
}

std::unique_ptr<qorvel::os::FileUpdateLock> TZtStorage::LockFile() {
    std::string why;
    // Waits up to lockWaitMs_ for the lock; on failure the reason arrives in `why`.
    auto lock = qorvel::os::FileUpdateLock::acquire(qorvel::ToPath(FFileName), lockWaitMs_, why);
    if (!lock) {
        errorString_ = QString::fromStdString(why);
    }
    return lock;
}

bool TZtStorage::SaveValues() {
    // An empty list tells SaveItems to write every value.
    return SaveItems({});
}

bool TZtStorage::SaveValues(const QStringList& names) {
    // An empty list returns true at once, so it never reaches SaveItems, where it would mean every
    // value.
    return names.isEmpty() || SaveItems(names);
}

bool TZtStorage::SaveItems(const QStringList& names) {
    // Empty `names`: every value.
    auto chosen = [&names](const TStoredValue* item) {
        // Names match case-insensitively: {"width"} picks the item "Width".
        return names.isEmpty() || names.contains(item->Name, Qt::CaseInsensitive);
    };
    errorString_.clear();
    // Another program may change the file between this read and the write: the lock keeps
    // its change from being written over with the older copy read here.
    const auto lock = FActive && !FFileName.isEmpty() ? LockFile() : nullptr;
    // Without an active file no lock is taken; with one, failing to get the lock stops the save
    // before anything is read.
    if (FActive && !FFileName.isEmpty() && !lock) {
        return false;
    }
    if (!OpenIniFile()) {
        return false;
    }
    if (!FIniFile) {
        return true;  // no file configured yet: nothing to write
    }
    // UTF-8 cannot hold a lone surrogate; the scrambled form of U+2000..U+27FF ("€", "’") is
    // one. Written, it would come back as another text: refuse instead of losing the value.
    for (int i = 0; i < FStoredValues->Count(); ++i) {
        const TStoredValue* item = FStoredValues->Items(i);
        if (!chosen(item))
            continue;
        // Every chosen item is checked before any is set, so a refusal leaves the image exactly as
        // read. Names are checked too, because keys are written as text like values.
        if (!qorvel::fitsUtf8(item->Name) || !qorvel::fitsUtf8(item->Value)) {
            errorString_ = QStringLiteral("%1: the value %2 holds a character the file cannot keep")
                               .arg(iniPath_, item->Name);
            return false;
        }
    }
    // Only the chosen items are set in the fresh image; the file's other keys keep the values just
    // read.
    for (int i = 0; i < FStoredValues->Count(); ++i) {
        const TStoredValue* item = FStoredValues->Items(i);
        if (chosen(item))
            FIniFile->setValue(QString::fromLatin1(SectionName), item->Name, item->Value);
    }
    return WriteIniFile();
}

bool TZtStorage::SaveFileValue(const QString& name, const QString& value) {
    // The callback ignores what the file holds and always returns the new value, so the file is
    // written unless the text fails fitsUtf8.
    return UpdateFileValue(name, [&value](const std::optional<QString>&) { return value; });
}

bool TZtStorage::UpdateFileValue(
    const QString& name,
    const std::function<std::optional<QString>(const std::optional<QString>& stored)>& decide) {
    errorString_.clear();
    // This follows the same locking rule as SaveItems, and the lock covers the read, the call to
    // decide and the write.
    const auto lock = FActive && !FFileName.isEmpty() ? LockFile() : nullptr;
    if (FActive && !FFileName.isEmpty() && !lock) {
        return false;
    }
    if (!OpenIniFile()) {
        return false;
    }
    if (!FIniFile) {
        return true;
    }
    const std::optional<QString> value =
        decide(FIniFile->value(QString::fromLatin1(SectionName), name));
    if (!value) {
        // Declining leaves the file untouched and counts as success.
        return true;
    }
    if (!qorvel::fitsUtf8(name) || !qorvel::fitsUtf8(*value)) {
        errorString_ = QStringLiteral("%1: the value %2 holds a character the file cannot keep")
                           .arg(iniPath_, name);
        return false;
    }
    // Only this key changes in the image; the stored values in memory are not touched.
    FIniFile->setValue(QString::fromLatin1(SectionName), name, *value);
    return WriteIniFile();
}

bool TZtStorage::WriteIniFile() {
    // Written beside the old file and renamed over it: a failure at any point (disk full,
    // a crash, a power cut) leaves the old file as it was. Unbuffered, because a buffered
    // QSaveFile (Qt 6.4) misses a write error in its final flush and commits a cut file.
    QSaveFile file(iniPath_);
    const QByteArray bytes = FIniFile->serialize();
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // A short write counts as a failure, just like a reported error.
    if (written && file.write(bytes) != bytes.size()) {
        written = false;
    }
    if (!written) {
        errorString_ = QStringLiteral("%1: %2").arg(iniPath_, file.errorString());
        // Discards what was written so far, so the original file stays in place.
        file.cancelWriting();
        return false;
    }
    // commit replaces the original only when every write succeeded; a failure here records Qt's
    // reason together with the file name.
    if (!file.commit()) {
        errorString_ = QStringLiteral("%1: %2").arg(iniPath_, file.errorString());
        return false;
    }
    return true;
}
