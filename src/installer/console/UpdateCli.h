#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "installer/console/ConsoleExit.h"
#include "installer/console/StatusReport.h"
#include "installer/console/UpdateConsole.h"
#include "installer/console/UpdateReport.h"
#include "installer/console/UpdateReporter.h"
#include "installer/run/ProcessingRun.h"
#include "installer/run/RunPlan.h"
#include "installer/session/InstallerSession.h"

class QJsonArray;

// `qorvel-update`: the main window's processing run without a window and without a person,
// for scheduled updates of many machines. The list load and the runner are the window's.

// The texts `qorvel-update` shows besides the runner's, before translation.
namespace UpdateTexts {
inline constexpr const auto& NotInList = SessionTexts::NotInList;
inline constexpr const auto& NothingOffered = SessionTexts::NothingOffered;
inline constexpr const auto& Stopped = RunTexts::Stopped;
inline constexpr const auto& DeadlinePassed = SessionTexts::DeadlinePassed;
inline constexpr const auto& SelfUpdateStarted = SessionTexts::SelfUpdateStarted;
inline constexpr const auto& Retrying = RunTexts::Retrying;
inline constexpr const auto& SetupTimedOut = SessionTexts::SetupTimedOut;
inline constexpr char NoInstallType[] =
    "Kurulum tipi seçilmemiş. Bir kez --install-type N ile belirtiniz (1 sunucu, 2 istemci, 3 "
    "sunucu - istemci); istemci için --kp-ip ve --kp-port ile Kontrol Panel adresini de veriniz.";
inline constexpr char NeedKontrolPanel[] =
    "İstemci kurulumu için --kp-ip ile Kontrol Panel sunucusunun adresini veriniz.";
inline constexpr char SettingsNotSaved[] = "Ayarlar kaydedilemedi.";
}  // namespace UpdateTexts

struct TUpdateOptions {
    TStatusOptions List;  // app folder, language file, time limit of every network wait
    bool All = false;
    QStringList Codes;
    bool DryRun = false;
    QString DownloadDirectory;  // empty: install and update
    QString MirrorDirectory;    // not empty: make or bring up to date this mirror folder
    bool Quick = false;
    // The next package is transferred while a setup runs ("--no-overlap" turns it off).
    bool Overlap = true;
    bool Json = false;
    int SetupTimeoutSeconds = 3600;
    int Retries = 3;
    // A transfer slower than MinSpeed bytes a second over this window fails; 0: no floor.
    int MinSpeed = 1024;
    int MinSpeedWindowSeconds = 60;
    int DeadlineSeconds = 0;  // the whole run's limit; 0: none
    // Stored before the run, as the window's first run stores its dialogs' answers.
    QString Drive;
    QString KpIp;
    std::optional<int> KpPort;
};

enum class TUpdateParse { Run, Help, Error };

// Reads the arguments (the program name first). On Error, `error` says why.
TUpdateParse ParseUpdateArguments(const QStringList& arguments, TUpdateOptions& options,
                                  QString& error);
// The help, wrapped to `columns` (80 when 0).
QString UpdateUsage(int columns = 0);

// The run's policy from the options: every product tried, the installer's own package last,
// retries, time limits and the speed floor as given.
TRunPolicy UpdateRunPolicy(const TUpdateOptions& options);
// The exit code of a run; `planFailed` when a product asked for had nothing to do.
int UpdateExitCode(const TRunOutcome& outcome, bool planFailed);

// The whole run; returns the exit code. Catch stop requests (qorvel::os) before.
int RunUpdate(const TUpdateOptions& options, const TUpdateConsole& console);
