#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

namespace qorvel::os {
class RegSnapshot;
}

// The machine's role, stored as its number in the setting "INSTALLTYPE".
enum TInstallType : int { itNone = 0, itServer = 1, itClient = 2, itServerClient = 3 };

// The install type a stored "INSTALLTYPE" value names: 1 to 3 compared as numbers,
// anything else (the default "-1", text that is no number) is itNone.
TInstallType InstallTypeFromSetting(const QString& value);

// A fixed-point number with four decimals, held as a count of ten-thousandths.
struct Currency {
    qint64 Units = 0;

    static constexpr qint64 UnitsPerOne = 10000;
    static constexpr Currency FromInt(qint64 whole) { return {whole * UnitsPerOne}; }
    friend bool operator==(Currency, Currency) = default;
};

// The native path delimiter ('\' on Windows, '/' elsewhere).
QChar PathDelim();
QString IncludeTrailingPathDelimiter(const QString& path);

// The folder of the running executable, ending in the path delimiter.
QString AppFolder();
// Points AppFolder somewhere else (tests, the status tool's --app-folder); an empty text
// goes back to the executable's folder.
void SetAppFolder(const QString& folder);

// AppFolder + "Temp" + delimiter, created with its parents when missing; a failure to
// create it is not reported.
QString TempFolder();

// The local folder an uninstall entry's "InstallLocation" names, ending in the delimiter.
// On the Linux stand-in a Windows drive path ("C:\ZENTORA\Qorvel8") is mapped into the
// prefix, as the stand-in setup programs do; other texts are used as they stand. nullopt
// for a drive path that cannot be mapped (one that climbs out of its drive).
std::optional<QString> InstallLocationFolder(const QString& installLocation);

// A folder test that never looks at another folder than the text names (a NUL inside
// the text would cut it short).
bool FolderExists(const QString& path);

// Whether a catalogue's DIZIN can name the program's folder inside an install location: a
// single folder name (or empty: the location itself). Separators, "." and "..", a drive
// ("C:") or control characters would lead elsewhere.
bool ProgramFolderNameValid(const QString& dizin);

// Whether the language file at `path` is there to be used: false when there is no such
// file, true when it is a regular file that can be read; nullopt with the reason (naming the
// file) for a folder, a FIFO, a device, a file without read right or an oversized one.
std::optional<bool> LanguageFilePresent(const QString& path, QString& error);

// The two values of an uninstall entry, read through a read-only key.
struct TUninstallEntry {
    QString DisplayVersion;
    QString Folder;  // InstallLocationFolder of "InstallLocation"
};

// What a lookup of an uninstall entry found. Missing: no entry, no "DisplayVersion", no or an
// empty "InstallLocation", or one that cannot be mapped; Unreadable: the registry could not
// be read, which says nothing about what is installed (Error says why).
struct TUninstallLookup {
    enum TState { Found, Missing, Unreadable };
    TState State = Missing;
    TUninstallEntry Entry;
    QString Error;
};
TUninstallLookup LookupUninstallEntry(const qorvel::os::RegSnapshot& registry,
                                      const QString& KeyName);

// The registry as it stands now, read once for a pass over many entries; nullptr with the
// reason in `error` when it cannot be read.
std::unique_ptr<qorvel::os::RegSnapshot> TakeRegistrySnapshot(QString& error);

// LookupUninstallEntry over a snapshot of its own; nullopt unless Found.
std::optional<TUninstallEntry> ReadUninstallEntry(const QString& KeyName);

// "DisplayVersion" of the entry when its "InstallLocation" folder exists, else empty.
QString UninstallDisplayVersion(const QString& KeyName);
// True when the Firebird 2.1 database server's uninstall entry shows an installation.
bool DbServerInstalled();

// Rounds Value to Digits decimals. Mode 0: halves away from zero; 1: toward zero;
// 2: upward for positive values. A negative mode counts as 0; other modes leave the
// value as it is.
Currency RoundCurrency(int Mode, Currency Digits, Currency Value);

// A byte count as display text ("1023 Byte", "1.50 KB", "1,024.00 KB", "1.000 GB"),
// with the separators of the default locale; empty below 1.
QString SizeText(int Count);
// The same for counts beyond 2 GiB (packages larger than an int can count).
QString SizeText64(qint64 Count);

// The product family of a code: its first three characters. Two families are treated apart,
// and this is the one place that names them.
QString ProgramFamily(const QString& code);
inline constexpr char InstallerFamily[] = "QIS";     // the installer itself
inline constexpr char ControlPanelFamily[] = "QOK";  // the control panel server program
// The control panel of this generation: its version decides the licence notice.
inline constexpr char ControlPanelProduct[] = "QOK8";
bool IsInstallerCode(const QString& code);
bool IsControlPanelCode(const QString& code);
