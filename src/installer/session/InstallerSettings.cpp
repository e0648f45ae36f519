/*
 * Backs the installer's typed settings with three sources: a stored-values store read from the
 * settings file, a server config loaded from the same file, and a translator opened from the
 * language file. The constructor registers the stored defaults before any load, so keys the file
 * lacks still answer, and Load then reads the file over them. Getters and setters go straight to
 * the store, and Save writes it back. LoadLanguage settles on absent, loaded or unreadable and
 * records why.
 */
#include "installer/session/InstallerSettings.h"

#include <QFileInfo>

#include "installer/list/ListLoad.h"
#include "ztlib/FileSearch.h"
#include "ztlib/ZtStorage.h"

QString SettingsFilePath() {
    return AppFolder() + "settings.ini";
}

QString LanguageFilePath() {
    return AppFolder() + "language.lng";
}

void AddInstallerSettings(TZtStorage& settings) {
    // A new file lists them in this order.
    settings.StoredValues().Add(SettingKeys::InstallType, "-1");
    settings.StoredValues().Add(SettingKeys::ControlPanelPort, "3056");
    settings.StoredValues().Add(SettingKeys::ControlPanelIp, "192.168.0.1");
    settings.StoredValues().Add(SettingKeys::Drive, "C");
    settings.StoredValues().Add(SettingKeys::Overlap, "0");
}

InstallerSettings::InstallerSettings(QObject* owner)
    : QObject(owner),
      FStore(new TZtStorage(this)),
      FTranslator(new TFileSearch(this)),
      FServer(qorvel::ServerConfig::defaults()),
      FProxyState(std::make_shared<TProxyState>()) {
    FStore->setObjectName("FsAyar");
    FTranslator->setObjectName("FileSearch1");
    FTranslator->SetAyirac(u'=');
    AddInstallerSettings(*FStore);
}

InstallerSettings::~InstallerSettings() = default;

bool InstallerSettings::Load(const QString& file) {
    const QString path = file.isEmpty() ? SettingsFilePath() : file;
    FLoadError.clear();
    // Both reads run even when the store failed. The store's error wins; the server's error shows
    // only when the store read cleanly.
    if (!FStore->SetFileName(path))
        FLoadError = FStore->ErrorString();
    QString serverError;
    FServer = qorvel::ServerConfig::load(path, &serverError);
    if (FLoadError.isEmpty())
        FLoadError = serverError;
    (void)ReportUnusableKeys(FServer);
    return FLoadError.isEmpty();
}

QString InstallerSettings::FileName() const {
    return FStore->FileName();
}

TInstallType InstallerSettings::InstallType() const {
    return InstallTypeFromSetting(FStore->GetValue(SettingKeys::InstallType).toString());
}

void InstallerSettings::SetInstallType(int type) {
    FStore->SetValue(SettingKeys::InstallType, type);
}

QString InstallerSettings::Drive() const {
    return FStore->GetValue(SettingKeys::Drive).toString();
}

bool InstallerSettings::Overlap() const {
    // Only "1" after trimming counts as on; "true", "2" or an empty value read as off.
    return FStore->GetValue(SettingKeys::Overlap).toString().trimmed() == QLatin1String("1");
}

void InstallerSettings::SetDrive(const QString& drive) {
    FStore->SetValue(SettingKeys::Drive, drive);
}

QString InstallerSettings::ControlPanelIp() const {
    return FStore->GetValue(SettingKeys::ControlPanelIp).toString();
}

void InstallerSettings::SetControlPanelIp(const QString& address) {
    FStore->SetValue(SettingKeys::ControlPanelIp, address);
}

QString InstallerSettings::ControlPanelPort() const {
    return FStore->GetValue(SettingKeys::ControlPanelPort).toString();
}

void InstallerSettings::SetControlPanelPort(int port) {
    FStore->SetValue(SettingKeys::ControlPanelPort, port);
}

bool InstallerSettings::WebAddressFromSettings() const {
    // Compared with a fresh defaults() each time, so a settings file that names exactly the
    // default address counts as not from settings.
    return FServer.WebAddress != qorvel::ServerConfig::defaults().WebAddress;
}

bool InstallerSettings::Save() {
    return FStore->SaveValues();
}

bool InstallerSettings::Save(const QStringList& keys) {
    return FStore->SaveValues(keys);
}

QString InstallerSettings::ErrorString() const {
    return FStore->ErrorString();
}

QDateTime InstallerSettings::ListIssued() const {
    return NewestListIssued(FileName());
}

bool InstallerSettings::KeepListIssued(const QDateTime& issued) {
    return ::KeepListIssued(*FStore, issued);
}

TCatalogueSettings InstallerSettings::CatalogueSettings(
    std::optional<TInstallType> installType) const {
    TCatalogueSettings settings;
    // A given install type overrides the stored one.
    settings.InstallType = installType.value_or(InstallType());
    settings.KPIP = ControlPanelIp();
    settings.KPGUNCELLEMEPORT = ControlPanelPort();
    settings.TurkishTexts = TurkishTexts();
    return settings;
}

TLanguageState InstallerSettings::LoadLanguage(const QString& file) {
    FLanguageFile = file.isEmpty() ? LanguageFilePath() : file;
    FLanguageError.clear();
    FLanguageDetail.clear();
    // Every language field is reset and the translator unloaded first, so a failed attempt never
    // leaves an earlier file's translations active.
    FTranslator->SetFilename(QString());
    auto unreadable = [this](const QString& why) {
        FLanguageError = QStringLiteral("Dil dosyası okunamadı: %1\r\n%2").arg(FLanguageFile, why);
        return FLanguageState = TLanguageState::Unreadable;
    };
    // Only a regular file that can be read is a language file; anything else in its place is
    // said, not taken for none.
    QString why;
    const std::optional<bool> present = LanguageFilePresent(FLanguageFile, why);
    // No answer means the path cannot be used as a language file. A path that exists but is not a
    // file gets its own reason; any other case keeps the checker's reason.
    if (!present) {
        FLanguageDetail = why;
        const QFileInfo info(FLanguageFile);
        return unreadable(
            info.exists() && !info.isFile() ? QStringLiteral("Normal bir dosya değil.") : why);
    }
    if (!*present) {
        // Only the default file may be missing without complaint; a missing file the caller named
        // is an error.
        if (file.isEmpty())
            return FLanguageState = TLanguageState::Absent;
        FLanguageDetail = FLanguageFile + ": no such file";
        return unreadable(QStringLiteral("no such file"));
    }
    QString error;
    if (!FTranslator->SetFilename(FLanguageFile, &error)) {
        // Unloaded again on failure so a half-opened file gives no translations. The detail turns
        // the two-line error into one console line.
        FTranslator->SetFilename(QString());
        FLanguageError = error;
        FLanguageDetail = QString(error).replace(QLatin1String("\r\n"), QLatin1String(": "));
        return FLanguageState = TLanguageState::Unreadable;
    }
    // Lookups become case-sensitive only once a file has loaded.
    FTranslator->SetCaseSensitive(true);
    return FLanguageState = TLanguageState::Loaded;
}

QString InstallerSettings::Translate(const QString& text) const {
    return qorvel::lang::TranslateText(FTranslator, text);
}

TTranslate InstallerSettings::Translation() const {
    // The lambda captures `this`, so a TTranslate must not be called after these settings are
    // destroyed.
    return [this](const QString& text) { return Translate(text); };
}

TProxyConfig InstallerSettings::Proxy() const {
    // Each call builds a new config around the shared proxy state pointer, so every config sees
    // the same state.
    return {FProxyOverride, FServer.Proxy, FServer.ProxyBypass, FProxyState};
}
