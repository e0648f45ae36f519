#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <optional>

#include "installer/ConsoleExit.h"
#include "installer/ProcessingRun.h"
#include "installer/RunPlan.h"
#include "installer/StatusReport.h"
#include "installer/UpdateReport.h"

class QJsonArray;

// `qorvel-update`: the main window's processing run without a window and without a person,
// for scheduled updates of many machines. The list load and the runner are the window's.

// The texts `qorvel-update` shows besides the runner's, before translation.
namespace UpdateTexts {
inline constexpr char NotInList[] = "Bu kod listede yok.";
inline constexpr char NothingOffered[] = "Bu program için yapılacak bir işlem yok.";
inline constexpr char SelfUpdate[] = "Qorvel Installer programı kendisini güncelliyor.";
inline constexpr const auto& Stopped = RunTexts::Stopped;
inline constexpr char DeadlinePassed[] = "İşlem için verilen süre doldu.";
inline constexpr char SelfUpdateStarted[] =
    "Qorvel Installer programının yeni kurulumu başlatıldı; yeni sürümü bir sonraki "
    "çalıştırmada görünür.";
inline constexpr const auto& Retrying = RunTexts::Retrying;
inline constexpr char SetupTimedOut[] = "Kurulum programı süresi içinde bitmedi.";
inline constexpr char NoInstallType[] =
    "Kurulum tipi seçilmemiş. Bir kez --install-type N ile belirtiniz (1 sunucu, 2 istemci, 3 "
    "sunucu - istemci); istemci için --kp-ip ve --kp-port ile Kontrol Panel adresini de veriniz.";
inline constexpr char NeedKontrolPanel[] =
    "İstemci kurulumu için --kp-ip ile Kontrol Panel sunucusunun adresini veriniz.";
inline constexpr char SettingsNotSaved[] = "Ayarlar kaydedilemedi.";
// The actions and results as the table and the lines name them.
inline constexpr char ActionInstall[] = "kurulum";
inline constexpr char ActionUpdate[] = "güncelleme";
inline constexpr char ActionDownload[] = "indirme";
inline constexpr char ActionCurrent[] = "zaten güncel";
inline constexpr char ActionNone[] = "yok";
inline constexpr char ResultDone[] = "tamam";
inline constexpr char ResultFailed[] = "başarısız";
inline constexpr char ResultStarted[] = "başlatıldı";
inline constexpr char ResultNotChosen[] = "seçilmedi";
inline constexpr char ResultDryRun[] = "yalnızca plan";
inline constexpr char ResultNotReached[] = "sıra gelmedi";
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

// Where the run writes: `out` gets the JSON document (or the plan and the summary), `err`
// the human-readable lines; `terminal` redraws one progress line per product in place.
struct TUpdateConsole {
    std::FILE* Out = stdout;
    std::FILE* Err = stderr;
    bool Terminal = false;
    // Not on a terminal and no JSON: the current transfer's percent as a line now and then.
    bool ProgressLines = false;
    std::function<int()> Columns;  // the terminal's width now; 0 or none: unknown
    int TableColumns = 0;          // the width the table on `Out` fits into; 0: any
};

// The run's policy from the options: every product tried, the installer's own package last,
// retries, time limits and the speed floor as given.
TRunPolicy UpdateRunPolicy(const TUpdateOptions& options);
// The exit code of a run; `planFailed` when a product asked for had nothing to do.
int UpdateExitCode(const TRunOutcome& outcome, bool planFailed);

// The whole run; returns the exit code. Catch stop requests (qorvel::os) before.
int RunUpdate(const TUpdateOptions& options, const TUpdateConsole& console);
