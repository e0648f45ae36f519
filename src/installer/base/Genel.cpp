/*
 * Shared installer helpers: the folders the installer works in, uninstall entries read from a
 * registry snapshot, fixed-point rounding, byte counts as display text, and product-code families.
 * AppFolder goes through a process-wide override that SetAppFolder replaces, so TempFolder and
 * every path built on AppFolder follow it. LookupUninstallEntry works on a snapshot the caller
 * supplies, while ReadUninstallEntry and UninstallDisplayVersion take a new snapshot on each call.
 * SizeText64 rounds through RoundCurrency, which does its sums in 128 bits with DivRoundEven.
 */
#include "installer/base/Genel.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/PathText.h"
#include "platform/os/Files.h"
#include "platform/os/Registry.h"
#include "platform/os/System.h"

namespace {

// A compiler extension type: Value.Units times a scale of up to 10^8 units can exceed the range of
// qint64.
__extension__ typedef __int128 Int128;

// A function-local static, so there is one override per process, made on first use; empty means no
// override.
QString& AppFolderOverride() {
    static QString folder;
    return folder;
}

// n / d rounded to the nearest integer, halves to even: how the fixed-point type stores
// the result of a division.
Int128 DivRoundEven(Int128 n, Int128 d) {
    // Making d positive lets the tie test below compare twice the remainder with d directly.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    // Division truncates toward zero and the remainder takes n's sign, so the step moves q away
    // from zero. For 7/2, q is 3 and r is 1, a tie with an odd q, giving 4; 5/2 stays 2; -7/2
    // gives -4.
    Int128 q = n / d;
    Int128 r = n % d;
    Int128 twice = 2 * (r < 0 ? -r : r);
    if (twice > d || (twice == d && q % 2 != 0))
        q += n < 0 ? -1 : 1;
    return q;
}

// Clamps to the qint64 range instead of wrapping.
qint64 Saturate(Int128 v) {
    constexpr qint64 hi = std::numeric_limits<qint64>::max();
    constexpr qint64 lo = std::numeric_limits<qint64>::min();
    if (v > hi)
        return hi;
    if (v < lo)
        return lo;
    return static_cast<qint64>(v);
}

// Matches "C:\x" or "c:/x", but not "C:" alone, "C:x" or a non-ASCII letter.
bool LooksLikeDrivePath(const QString& path) {
    return path.size() >= 3 && path[0].isLetter() && path[0].unicode() < 128 && path[1] == u':' &&
           (path[2] == u'\\' || path[2] == u'/');
}

// Digits of a whole number, grouped by three with `group`.
QString GroupedDigits(qint64 whole, const QString& group) {
    QString digits = QString::number(whole);
    // Inserts from the right, so 1234567 becomes "1234,567" and then "1,234,567".
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, group);
    return digits;
}

}  // namespace

QChar PathDelim() {
    return QDir::separator();
}

QString IncludeTrailingPathDelimiter(const QString& path) {
    return path.endsWith(PathDelim()) ? path : path + PathDelim();
}

QString AppFolder() {
    const QString& override = AppFolderOverride();
    if (!override.isEmpty())
        return IncludeTrailingPathDelimiter(QDir::toNativeSeparators(override));
    return IncludeTrailingPathDelimiter(
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
}

void SetAppFolder(const QString& folder) {
    AppFolderOverride() = folder;
}

QString TempFolder() {
    const QString folder = AppFolder() + "Temp";
    // Ours: a link or a file planted under the name is replaced, never followed, so nothing
    // the run writes or empties below it lands elsewhere.
    if (!qorvel::os::makeOwnFolder(qorvel::ToPath(folder)) && !FolderExists(AppFolder())) {
        qorvel::os::forceDirectories(qorvel::ToPath(AppFolder()));
        qorvel::os::makeOwnFolder(qorvel::ToPath(folder));
    }
    return folder + PathDelim();
}

bool FolderExists(const QString& path) {
    // An empty text returns false instead of testing the current folder.
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return false;
    return qorvel::os::directoryExists(qorvel::ToPath(path));
}

std::optional<QString> InstallLocationFolder(const QString& installLocation) {
    // Mapping is tried first; an unmapped drive path gives nullopt, and any other text is used as
    // it stands.
    if (auto mapped = qorvel::os::mapWindowsPath(installLocation.toStdString()))
        return IncludeTrailingPathDelimiter(qorvel::FromPath(*mapped));
    if (LooksLikeDrivePath(installLocation))
        return std::nullopt;
    return IncludeTrailingPathDelimiter(installLocation);
}

std::optional<bool> LanguageFilePresent(const QString& path, QString& error) {
    constexpr std::uintmax_t maxLanguageFile = 16 * 1024 * 1024;
    const auto read = qorvel::os::readRegularFile(qorvel::ToPath(path), maxLanguageFile);
    if (read.state == qorvel::os::FileRead::State::Refused) {
        error = QString::fromStdString(read.why);
        return std::nullopt;
    }
    // Any state besides Refused and Read, such as Missing, gives false and leaves `error`
    // untouched.
    return read.state == qorvel::os::FileRead::State::Read;
}

bool ProgramFolderNameValid(const QString& dizin) {
    if (dizin.isEmpty())
        return true;
    if (dizin == u'.' || dizin == QLatin1String(".."))
        return false;
    for (QChar c : dizin) {
        // The colon test also rules out a drive such as "C:".
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

TUninstallLookup LookupUninstallEntry(const qorvel::os::RegSnapshot& registry,
                                      const QString& KeyName) {
    TUninstallLookup lookup;
    const std::string keyPath = qorvel::os::uninstallKeyPath(KeyName.toStdString());
    std::string version, location, why;
    // DisplayVersion is read before InstallLocation. An unreadable value stops the loop with
    // Unreadable, and a missing one returns the default Missing lookup.
    for (auto [name, value] :
         {std::pair{"DisplayVersion", &version}, std::pair{"InstallLocation", &location}}) {
        const auto read = registry.readString(keyPath, name, *value, &why);
        if (read == qorvel::os::RegRead::Unreadable) {
            lookup.State = TUninstallLookup::Unreadable;
            lookup.Error = QString::fromStdString(why);
            return lookup;
        }
        if (read == qorvel::os::RegRead::Missing)
            return lookup;
    }
    // An empty location is no installation: it would name the current folder, or with the
    // program's folder appended, a folder of the host.
    const QString text = QString::fromStdString(location);
    if (text.trimmed().isEmpty())
        return lookup;
    auto folder = InstallLocationFolder(text);
    if (!folder)
        return lookup;
    lookup.State = TUninstallLookup::Found;
    lookup.Entry = TUninstallEntry{QString::fromStdString(version), *folder};
    return lookup;
}

std::unique_ptr<qorvel::os::RegSnapshot> TakeRegistrySnapshot(QString& error) {
    std::string why;
    auto snapshot = qorvel::os::RegSnapshot::take(&why);
    if (!snapshot)
        error = QString::fromStdString(why);
    return snapshot;
}

std::optional<TUninstallEntry> ReadUninstallEntry(const QString& KeyName) {
    QString error;
    auto registry = TakeRegistrySnapshot(error);
    // An unreadable registry becomes nullopt, the same as a missing entry; the reason is dropped.
    if (!registry)
        return std::nullopt;
    auto lookup = LookupUninstallEntry(*registry, KeyName);
    if (lookup.State != TUninstallLookup::Found)
        return std::nullopt;
    return lookup.Entry;
}

QString UninstallDisplayVersion(const QString& KeyName) {
    // Read-only on purpose: asking for write access hid the entry from every user who may
    // not write the machine-wide hive.
    auto entry = ReadUninstallEntry(KeyName);
    if (!entry || !FolderExists(entry->Folder))
        return {};
    return entry->DisplayVersion;
}

bool DbServerInstalled() {
    // The server counts as installed only when its entry has a non-empty version and an install
    // folder that exists.
    return !UninstallDisplayVersion("FBDBServer_2_1_is1").isEmpty();
}

Currency RoundCurrency(int Mode, Currency Digits, Currency Value) {
    constexpr Int128 one = Currency::UnitsPerOne;
    if (Mode < 0)
        Mode = 0;
    if (Mode > 2)
        return Value;
    if (Value.Units == 0)
        return Currency{0};

    // scale = 10^Digits as a fixed-point number; past four decimals a value has nothing
    // left to round, and a scale too small to hold rounds everything to 0.
    const long double exponent = static_cast<long double>(Digits.Units) / one;
    // Digits is itself a fixed-point number, so its whole value is the exponent.
    if (exponent >= 4)
        return Value;
    const long double scaleUnits = std::round(std::pow(10.0L, exponent) * one);
    if (scaleUnits < 1)
        return Currency{0};
    const Int128 scale = static_cast<Int128>(scaleUnits);

    // Scales the value so that the decimals to keep form the whole part. For Digits 2 and Value
    // 1.2345, the scale is 100 (10^6 units), and s is 1,234,500 units, that is 123.45.
    const Int128 s = DivRoundEven(static_cast<Int128>(Value.Units) * scale, one);
    const Int128 whole = s / one;     // keeps the sign of s
    const Int128 fraction = s % one;  // likewise
    Int128 rounded = whole;
    // In that example the fraction is 4500, and (2×4500)/10000 is 0, so the result is 123. For
    // 1.2350 it is 1, giving 124. For -1.2350 the integer division gives -1, so the result is
    // -124, away from zero.
    if (Mode == 0)
        rounded += (2 * fraction) / one;
    else if (Mode == 2 && fraction > 0)
        rounded += 1;
    // Undoes the scale: 123 × 10^8 / 10^6 is 12300 units, that is 1.23.
    return Currency{Saturate(DivRoundEven(rounded * one * one, scale))};
}

QString SizeText(int Count) {
    return SizeText64(Count);
}

QString SizeText64(qint64 Count) {
    if (Count < 1)
        return {};
    if (Count < 1024)
        return QString::number(Count) + " Byte";

    qint64 divisor = 1024;
    const char* unit = " KB";
    int decimals = 2;
    if (Count >= 1073741824) {
        divisor = 1073741824;
        unit = " GB";
        decimals = 3;
    } else if (Count >= 1048576) {
        divisor = 1048576;
        unit = " MB";
    }
    const Currency quotient{
        static_cast<qint64>(DivRoundEven(Int128(Count) * Currency::UnitsPerOne, divisor))};
    // 1536 bytes gives a quotient of 15000 units (1.5), which becomes "1.50 KB". 1,048,575 bytes
    // gives 1023.9990, which rounds to "1,024.00 KB".
    const Currency value = RoundCurrency(0, Currency::FromInt(2), quotient);

    QLocale locale;
    const qint64 whole = value.Units / Currency::UnitsPerOne;
    // Since the value was rounded to two decimals, the third GB decimal is always 0, as in "1.000
    // GB".
    QString fraction =
        QString::number(value.Units % Currency::UnitsPerOne).rightJustified(4, u'0').left(decimals);
    return GroupedDigits(whole, locale.groupSeparator()) + locale.decimalPoint() + fraction + unit;
}

QString ProgramFamily(const QString& code) {
    // A code shorter than three characters is its own family.
    return code.left(3);
}

bool IsInstallerCode(const QString& code) {
    return ProgramFamily(code) == QLatin1String(InstallerFamily);
}

bool IsControlPanelCode(const QString& code) {
    return ProgramFamily(code) == QLatin1String(ControlPanelFamily);
}

TInstallType InstallTypeFromSetting(const QString& value) {
    bool ok = false;
    // " 3 " gives itServerClient; "-1", "0" or "abc" give itNone.
    const int number = value.trimmed().toInt(&ok);
    if (ok && number >= itServer && number <= itServerClient)
        return static_cast<TInstallType>(number);
    return itNone;
}
