#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "installer/console/UpdateConsole.h"
#include "installer/run/RunPlan.h"
#include "platform/Translate.h"

class TInstallerSession;
class TProcessingRun;

// The texts of the console programs' runs besides the session's, before translation.
namespace UpdateTexts {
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
inline constexpr char SelfUpdate[] = "Qorvel Installer programı kendisini güncelliyor.";
inline constexpr char Warning[] = "uyarı";
inline constexpr char Proxy[] = "vekil sunucu";
inline constexpr char SettingsUnreadable[] = "Ayarlar dosyası okunamadı: %1";
inline constexpr char UnknownCodes[] = "Listede olmayan ürün kodu: %1";
inline constexpr char NoSuchFolder[] = "--download-only: böyle bir klasör yok: %1";
}  // namespace UpdateTexts

// The JSON's names of an action and a result; they are keys, never translated.
const char* ActionName(TPlanAction action);
const char* ResultName(TProductResult result);
// The same as a person reads them, in the run's language.
QString ActionText(TPlanAction action, const TTranslate& translate);
QString ResultText(TProductResult result, const TTranslate& translate);

// The products array of the JSON document; `ran`: what the products hold now was read back
// after the run.
QJsonArray PlanJson(const QList<TPlanLine>& lines, bool ran);
// The plan (--dry-run) and, after the run, the outcome of the chosen lines.
QByteArray PlanTable(const QList<TPlanLine>& lines, const TTranslate& translate, int columns);
QByteArray OutcomeTable(const QList<TPlanLine>& lines, const TTranslate& translate, int columns);

// One console face of a session's run: its lines on standard error, and at its end the JSON
// document or the table on standard output.
class TUpdateReporter {
public:
    TUpdateReporter(const TUpdateConsole& console, const TInstallerSession& session,
                    const QString& program, bool json);

    TConsoleLines& Lines() { return lines_; }
    // "<program>: text".
    void Say(const QString& text);
    // The list load's warnings, also in the JSON document.
    void Warn(const QStringList& warnings);
    // An end before the plan: the line, and with JSON the document without products.
    int Early(int code, const QString& error);
    // An end with these lines (a code not in the list, the plan, the outcome).
    int Finish(int code, const QList<TPlanLine>& lines, bool ran, const QString& error = {});
    // The plan's table, for a run that only plans.
    void Plan(const TRunPlan& plan);
    // The run's lines: each product's start and steps, its transfer's progress (redrawn on a
    // terminal), the transfer ahead, retries and failures.
    void Watch(TProcessingRun& run, TRunPlan& plan);

private:
    QByteArray Document(int code, const QString& error, const QJsonArray& products) const;

    TUpdateConsole console_;
    TConsoleLines lines_;
    const TInstallerSession& session_;
    QString program_;
    bool json_;
    QStringList warnings_;
};
