#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "installer/base/Genel.h"
#include "installer/base/HttpReason.h"
#include "installer/base/ServerConfig.h"
#include "installer/base/SettingKeys.h"
#include "installer/list/Catalogue.h"
#include "installer/site/ProxySetup.h"

class TFileSearch;
class TZtStorage;

// AppFolder + "settings.ini" and AppFolder + "language.lng".
QString SettingsFilePath();
QString LanguageFilePath();

// What the language file gave.
enum class TLanguageState { Absent, Loaded, Unreadable };

// The installer's typed settings: settings.ini's stored values with their defaults, its
// [Server] part (web address, home page, trusted keys), the newest accepted list time, and
// the language file with the translation it gives. The window, its dialogs, qorvel-status
// and qorvel-update read and write the settings through this.
class InstallerSettings : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(InstallerSettings)

public:
    explicit InstallerSettings(QObject* owner = nullptr);
    ~InstallerSettings() override;

    // Reads `file` (SettingsFilePath() when empty) over the defaults, and its [Server] part.
    // False with the reason in LoadError() when it cannot be read; the defaults stay then.
    // The configured keys that are unusable are written to the run log once here.
    bool Load(const QString& file = {});
    QString FileName() const;
    QString LoadError() const { return FLoadError; }

    TInstallType InstallType() const;
    void SetInstallType(int type);
    QString Drive() const;
    void SetDrive(const QString& drive);
    QString ControlPanelIp() const;
    void SetControlPanelIp(const QString& address);
    QString ControlPanelPort() const;  // as stored
    void SetControlPanelPort(int port);
    bool Overlap() const;

    // The maker's web server; the built-in defaults until loaded.
    const qorvel::ServerConfig& Server() const { return FServer; }
    void SetServer(const qorvel::ServerConfig& server) { FServer = server; }
    // The proxy of every request: settings.ini's, unless --proxy overrides it for this run
    // (never stored), with the run's proxy state (credentials, what a proxy asked).
    TProxyConfig Proxy() const;
    TProxyState& ProxyState() const { return *FProxyState; }
    // The session hands its own state in; until then the settings hold one of their own.
    void SetProxyState(std::shared_ptr<TProxyState> state) { FProxyState = std::move(state); }
    void SetProxyOverride(const QString& value) { FProxyOverride = value; }
    // The server's address came from settings.ini, not from the build's default.
    bool WebAddressFromSettings() const;

    // Writes every value back (the file read afresh, replaced atomically). False with the
    // reason in ErrorString().
    [[nodiscard]] bool Save();
    // Writes only the values of these keys (SettingKeys); the file keeps the rest as it is.
    [[nodiscard]] bool Save(const QStringList& keys);
    // Why the last save failed.
    QString ErrorString() const;

    // The newest accepted list time, read afresh from the file; invalid when none.
    QDateTime ListIssued() const;
    // Keeps an accepted list's time under the file's lock, never moving it back. False with
    // the reason in ErrorString(); the time still counts for the rest of this run.
    [[nodiscard]] bool KeepListIssued(const QDateTime& issued);

    // What turning catalogue lines into products needs: the install type (the stored one
    // unless given), the control panel's address and whether the texts stay Turkish.
    TCatalogueSettings CatalogueSettings(std::optional<TInstallType> installType = {}) const;

    // Opens `file` (LanguageFilePath() when empty) into Translator(). A file named by the
    // caller that is not there is Unreadable too.
    TLanguageState LoadLanguage(const QString& file = {});
    TLanguageState LanguageState() const { return FLanguageState; }
    QString LanguageFile() const { return FLanguageFile; }
    // For the user: "Dil dosyası okunamadı: <file>" and why on the next line.
    QString LanguageError() const { return FLanguageError; }
    // One line for the console: the file and why.
    QString LanguageDetail() const { return FLanguageDetail; }
    bool TurkishTexts() const { return FLanguageState != TLanguageState::Loaded; }
    TFileSearch* Translator() const { return FTranslator; }
    // A fixed text through the language file, loaded or not.
    QString Translate(const QString& text) const;
    TTranslate Translation() const;

    // The store underneath, for the list time's tests.
    TZtStorage& Storage() { return *FStore; }

private:
    TZtStorage* FStore;
    TFileSearch* FTranslator;
    qorvel::ServerConfig FServer;
    QString FProxyOverride;
    std::shared_ptr<TProxyState> FProxyState;
    QString FLoadError;
    TLanguageState FLanguageState = TLanguageState::Absent;
    QString FLanguageFile;
    QString FLanguageError;
    QString FLanguageDetail;
};

// The stored values with their defaults, in the order a new file lists them.
void AddInstallerSettings(TZtStorage& settings);
