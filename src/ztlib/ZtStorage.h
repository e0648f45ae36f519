#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qorvel {

// False when the text holds a lone surrogate, which UTF-8 (the file's coding) cannot hold.
bool fitsUtf8(QStringView text);

// An INI text held in memory: sections in file order, each with its lines in order.
// Reading trims every line, skips empty lines and ";" comments, ignores lines before the
// first section and merges repeated section headers; names match without regard to case.
class IniDocument {
public:
    static IniDocument parse(const QString& text);
    // The bytes of a file: UTF-8 with or without byte-order mark.
    static IniDocument parseUtf8(const QByteArray& bytes);
    // UTF-8 with byte-order mark, CR LF line ends, an empty line after each section.
    QByteArray serialize() const;

    // The first key of that name in the section, if any.
    std::optional<QString> value(const QString& section, const QString& key) const;
    // Every key of that name in the section (repeated headers included), in file order.
    QStringList values(const QString& section, const QString& key) const;
    // Replaces the first key of that name (keeping its place) or appends it to the section,
    // which is appended to the document when missing.
    void setValue(const QString& section, const QString& key, const QString& value);

private:
    struct Line {
        QString key;  // the whole line when hasValue is false
        QString value;
        bool hasValue = false;
    };
    struct Section {
        QString name;
        std::vector<Line> lines;
    };
    Section* find(const QString& section);
    const Section* find(const QString& section) const;

    std::vector<Section> sections_;
    QHash<QString, size_t> index_;  // case-folded name -> sections_ position
};

// The most a settings file may hold; a larger one is refused, not read.
inline constexpr qint64 MaxSettingsFileSize = 16 * 1024 * 1024;

// Reads a settings file: a regular file of at most MaxSettingsFileSize bytes. An absent file
// gives empty bytes; a folder, a FIFO, a device, a file without read right or a larger one
// gives nullopt with the reason (naming the file) in `error`.
std::optional<QByteArray> readSettingsFile(const QString& path, QString& error);

}  // namespace qorvel

namespace qorvel::os {
class FileUpdateLock;
}
class TStoredValues;

// One named value of the settings store. When Encode is true, Value holds the scrambled form.
class TStoredValue {
public:
    explicit TStoredValue(TStoredValues* collection) : collection_(collection) {}

    QString Name;
    QString Value;
    bool Encode = false;

    // One's complement of every UTF-16 code unit; applying it twice gives the text back.
    static QString EnDeCrypt(const QString& text);

    int Index() const;
    // What a designer lists: Name, or "Item <index>" when Name is empty.
    QString DisplayName() const;

private:
    TStoredValues* collection_;
};

// The store's values in their configured order; run-time additions go to the end.
class TStoredValues {
public:
    TStoredValues() = default;
    TStoredValues(const TStoredValues&) = delete;
    TStoredValues& operator=(const TStoredValues&) = delete;

    TStoredValue* Add();
    // Convenience for configuring a default.
    TStoredValue* Add(const QString& name, const QString& value, bool encode = false);
    // A new item moved to `position` (clamped to 0..Count()).
    TStoredValue* Insert(int position);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    TStoredValue* Items(int index) const { return items_.at(static_cast<size_t>(index)).get(); }

    // Position of the first item with that name, compared without regard to case; -1 if none.
    int IndexOf(const QString& name) const;
    TStoredValue* FindItem(const QString& name) const;

    // The value as text (decoded when the item is encoded); empty text for an unknown name.
    QVariant GetValue(const QString& name) const;
    // Changes the first item of that name (encoding when it is encoded) or adds a plain item.
    void SetValue(const QString& name, const QVariant& value);

private:
    std::vector<std::unique_ptr<TStoredValue>> items_;
};

// Named values with defaults, mirrored in the [ZtStored] section of an INI file.
//
// Failures are reported, never thrown: the operations that touch the file return false and
// leave the reason in ErrorString(); the values in memory stay as they were. The file is
// replaced atomically (written beside it, then renamed), so a failed save leaves the old file
// whole.
class TZtStorage : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TZtStorage)

public:
    static constexpr const char* SectionName = "ZtStored";

    explicit TZtStorage(QObject* owner = nullptr);
    ~TZtStorage() override;

    bool Active() const { return FActive; }
    // Restores the values when the flag changes; the result is that of RestoreValues.
    bool SetActive(bool value);
    QString FileName() const { return FFileName; }
    // Restores the values when the name changes; the result is that of RestoreValues.
    bool SetFileName(const QString& value);
    TStoredValues& StoredValues() { return *FStoredValues; }
    const TStoredValues& StoredValues() const { return *FStoredValues; }

    // Called once the configured values are in place.
    bool Loaded();
    // Loads the file's values over those in memory.
    bool RestoreValues();
    // Reads the file afresh, sets every value in it and writes it back.
    [[nodiscard]] bool SaveValues();
    // The same for the values named (without regard to case) alone; the file's other values
    // stay as they are. Nothing named: nothing written.
    [[nodiscard]] bool SaveValues(const QStringList& names);
    // Reads the file afresh, sets only this value in it and writes it back; the values in
    // memory are left alone, so a later SaveValues cannot put back an older copy of it.
    [[nodiscard]] bool SaveFileValue(const QString& name, const QString& value);
    // One step under the lock on the file: reads it afresh, hands `decide` the value it holds
    // (nullopt when none) and writes what `decide` returns; nullopt from `decide` leaves the
    // file alone. Two programs doing this at once each see what the other wrote.
    [[nodiscard]] bool UpdateFileValue(
        const QString& name,
        const std::function<std::optional<QString>(const std::optional<QString>& stored)>& decide);

    // How long a save waits for another program that holds the file's lock; 10 s unless set.
    void SetLockWait(int milliseconds) { lockWaitMs_ = milliseconds; }

    QVariant GetValue(const QString& name) const { return FStoredValues->GetValue(name); }
    void SetValue(const QString& name, const QVariant& value) {
        FStoredValues->SetValue(name, value);
    }

    // Why the last RestoreValues or SaveValues failed; empty after a success.
    QString ErrorString() const { return errorString_; }

private:
    bool SaveItems(const QStringList& names);
    bool OpenIniFile();
    bool WriteIniFile();
    // The lock every read-change-write of the file holds; null with the reason when not had.
    std::unique_ptr<qorvel::os::FileUpdateLock> LockFile();

    bool FActive = true;
    QString FFileName;
    std::unique_ptr<TStoredValues> FStoredValues;
    std::unique_ptr<qorvel::IniDocument> FIniFile;
    QString iniPath_;  // the file FIniFile was read from
    QString errorString_;
    int lockWaitMs_ = 10000;
};
