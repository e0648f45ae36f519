/*
 * Turns a processing run into what the unattended update prints: the plan table before it, live
 * lines while it runs, and at the end either the JSON document or the outcome table.
 * TUpdateReporter owns a TConsoleLines and collects warnings for the document. Watch connects
 * lambdas to the run's signals, and they follow the product under way through one shared pointer
 * to its plan line, so ProductStarted must come before the step, retry, done and setup signals
 * that read it. ActionName and ResultName give fixed English names for the JSON; ActionText and
 * ResultText give translated texts for the tables.
 */
#include "installer/console/UpdateReporter.h"

#include <QHash>
#include <QJsonObject>
#include <algorithm>

#include "installer/base/PrintableText.h"
#include "installer/console/StatusReport.h"
#include "installer/console/UpdateReport.h"
#include "installer/list/InstallerClasses.h"
#include "installer/run/ProcessingRun.h"
#include "installer/session/InstallerSession.h"

// Fixed English names for the JSON "action" field; None, and any value outside the listed cases,
// give "none".
const char* ActionName(TPlanAction action) {
    switch (action) {
        case TPlanAction::Install:
            return "install";
        case TPlanAction::Update:
            return "update";
        case TPlanAction::Download:
            return "download";
        case TPlanAction::Current:
            return "current";
        case TPlanAction::None:
            break;
    }
    return "none";
}

// The same mapping as ActionName, but to texts translated for the tables; None and any other value
// show the "none" text.
QString ActionText(TPlanAction action, const TTranslate& translate) {
    const char* text = UpdateTexts::ActionNone;
    switch (action) {
        case TPlanAction::Install:
            text = UpdateTexts::ActionInstall;
            break;
        case TPlanAction::Update:
            text = UpdateTexts::ActionUpdate;
            break;
        case TPlanAction::Download:
            text = UpdateTexts::ActionDownload;
            break;
        case TPlanAction::Current:
            text = UpdateTexts::ActionCurrent;
            break;
        case TPlanAction::None:
            break;
    }
    return translate(QString::fromUtf8(text));
}

// Skipped three ways: not asked for, only planned (--dry-run), or the run stopped before it.
// Unattended, a cancel is only ever the run's stop: a failure.
const char* ResultName(TProductResult result) {
    // NotReached, and any value outside the switch, end as "notReached".
    switch (result) {
        case TProductResult::Done:
            return "done";
        case TProductResult::Failed:
        case TProductResult::Cancelled:
            return "failed";
        case TProductResult::Started:
            return "started";
        case TProductResult::NotChosen:
            return "notChosen";
        case TProductResult::DryRun:
            return "dryRun";
        case TProductResult::NotReached:
            break;
    }
    return "notReached";
}

// The same mapping as ResultName, translated for the tables; Cancelled also reads as failed here.
QString ResultText(TProductResult result, const TTranslate& translate) {
    const char* text = UpdateTexts::ResultNotReached;
    switch (result) {
        case TProductResult::Done:
            text = UpdateTexts::ResultDone;
            break;
        case TProductResult::Failed:
        case TProductResult::Cancelled:
            text = UpdateTexts::ResultFailed;
            break;
        case TProductResult::Started:
            text = UpdateTexts::ResultStarted;
            break;
        case TProductResult::NotChosen:
            text = UpdateTexts::ResultNotChosen;
            break;
        case TProductResult::DryRun:
            text = UpdateTexts::ResultDryRun;
            break;
        case TProductResult::NotReached:
            break;
    }
    return translate(QString::fromUtf8(text));
}

// One object per plan line, with or without a product; without one, the name and versions are
// null. versionAfter is filled only when `ran`, from the product's InstalledVersion after the run.
// An empty installed version is written as "", while an empty available version is null.
QJsonArray PlanJson(const QList<TPlanLine>& lines, bool ran) {
    QJsonArray products;
    for (const TPlanLine& line : lines) {
        const TInstallerObject* p = line.Product;
        products.append(QJsonObject{
            {"code", PrintableText(line.Code)},
            {"name", p ? QJsonValue(PrintableText(p->ProgramAdi)) : QJsonValue()},
            {"action", ActionName(line.Action)},
            {"result", ResultName(line.Result)},
            {"installedVersion",
             p ? QJsonValue(PrintableText(line.InstalledBefore)) : QJsonValue()},
            {"versionAfter",
             p && ran ? QJsonValue(PrintableText(p->InstalledVersion)) : QJsonValue()},
            {"availableVersion", p ? TextOrNull(p->WebVersion) : QJsonValue()},
            {"error", TextOrNull(line.Error)},
            {"note", TextOrNull(line.Note)},
        });
    }
    return products;
}

QByteArray PlanTable(const QList<TPlanLine>& lines, const TTranslate& translate, int columns) {
    using namespace ConsoleTexts;
    QList<QStringList> rows{Headings(translate, {Code, Name, Installed, Current, Action})};
    for (const TPlanLine& line : lines) {
        // Lines without a product are left out of the plan table.
        if (!line.Product)
            continue;
        rows.append({Dash(line.Code), Dash(line.Product->ProgramAdi), Dash(line.InstalledBefore),
                     Dash(line.Product->WebVersion),
                     ActionText(line.Chosen ? line.Action : TPlanAction::None, translate)});
    }
    return TextTable(rows, columns, {1});
}

// INSTALLED is the version before the run, as in the plan.
QByteArray OutcomeTable(const QList<TPlanLine>& lines, const TTranslate& translate, int columns) {
    using namespace ConsoleTexts;
    QList<QStringList> rows{
        Headings(translate, {Code, Name, Installed, Current, Action, Result, Error})};
    for (const TPlanLine& line : lines) {
        // Only chosen lines appear, with or without a product; the last column shows the error, or
        // the note when there is no error.
        if (!line.Chosen)
            continue;
        const TInstallerObject* p = line.Product;
        rows.append({Dash(line.Code), Dash(p ? p->ProgramAdi : QString()),
                     Dash(line.InstalledBefore), Dash(p ? p->WebVersion : QString()),
                     ActionText(line.Action, translate), ResultText(line.Result, translate),
                     Dash(!line.Error.isEmpty() ? line.Error : line.Note)});
    }
    return TextTable(rows, columns, {6, 1});
}

TUpdateReporter::TUpdateReporter(const TUpdateConsole& console, const TInstallerSession& session,
                                 const QString& program, bool json)
    : console_(console), lines_(console), session_(session), program_(program), json_(json) {}

// The reporter's own messages carry the program name; the per-product lines printed by Watch carry
// the product code instead.
void TUpdateReporter::Say(const QString& text) {
    lines_.Line(program_ + ": " + text);
}

// Warnings are both kept for the JSON document and printed at once, each behind the translated
// warning word.
void TUpdateReporter::Warn(const QStringList& warnings) {
    warnings_ += warnings;
    for (const QString& warning : warnings)
        Say(session_.Say(UpdateTexts::Warning) + ": " + PrintableText(warning));
}

// Proxy and mirror source are read from the session when the document is built, so they are the
// ones known at that moment.
QByteArray TUpdateReporter::Document(int code, const QString& error,
                                     const QJsonArray& products) const {
    return UpdateJson(code, error, products, warnings_, session_.ProxyInUse(),
                      session_.MirrorSourceInUse());
}

// For failures before any plan exists: the message goes to the error stream, and with JSON a
// document with an empty products array goes to Out. Without JSON, Out gets nothing.
int TUpdateReporter::Early(int code, const QString& error) {
    Say(error);
    if (json_)
        Write(console_.Out, Document(code, error, QJsonArray()));
    return code;
}

// A run-wide error is printed first. JSON then gets the document with every plan line; plain
// output gets the outcome table only when `ran` is true, so otherwise Out gets nothing more.
int TUpdateReporter::Finish(int code, const QList<TPlanLine>& lines, bool ran,
                            const QString& error) {
    if (!error.isEmpty())
        Say(error);
    if (json_)
        Write(console_.Out, Document(code, error, PlanJson(lines, ran)));
    else if (ran)
        Write(console_.Out, OutcomeTable(lines, session_.Translation(), console_.TableColumns));
    return code;
}

// Plain output only; with JSON the plan is part of the final document instead.
void TUpdateReporter::Plan(const TRunPlan& plan) {
    if (!json_)
        Write(console_.Out, PlanTable(plan.Lines, session_.Translation(), console_.TableColumns));
}

// `run` and `plan` are captured by reference, and every lambda captures this, so the reporter, the
// run and the plan must outlive these connections.
void TUpdateReporter::Watch(TProcessingRun& run, TRunPlan& plan) {
    const TTranslate translate = session_.Translation();
    auto say = [this](const char* text) { return session_.Say(text); };
    // The line of the product under way; the session has brought it up to date first.
    auto current = std::make_shared<TPlanLine*>(nullptr);
    QObject::connect(
        &run, &TProcessingRun::ProductStarted,
        [this, &plan, current, translate, say](TInstallerObject* p) {
            *current = plan.LineOf(p);
            // An empty installed version shows the translated not-installed text instead.
            const QString installed = p->InstalledVersion.isEmpty()
                                          ? say(ConsoleTexts::NotInstalled)
                                          : PrintableText(p->InstalledVersion);
            lines_.Line(QString("%1: %2 %3 -> %4 (%5)")
                            .arg((*current)->Code, p->ProgramAdi, installed, p->WebVersion,
                                 ActionText((*current)->Action, translate)));
        });
    QObject::connect(&run, &TProcessingRun::StepChanged,
                     [this, current, translate](TRunStep step, const QString& text, bool) {
                         lines_.Step((*current)->Code, translate(text));
                         // What the setup prints starts on a line of its own.
                         if (step == TRunStep::Setup)
                             lines_.EndRedraw();
                     });
    // Only the kept bytes are passed on; the first argument is ignored.
    QObject::connect(&run, &TProcessingRun::TransferBegins,
                     [this](qint64, qint64 kept) { lines_.TransferBegins(kept); });
    QObject::connect(&run, &TProcessingRun::ProgressChanged,
                     [this](int percent, qint64 received, qint64 total) {
                         lines_.Progress(percent, received, total);
                     });
    QObject::connect(&run, &TProcessingRun::TransferEnded,
                     [this](qint64 received) { lines_.TransferEnded(received); });
    // The transfer ahead gets lines of its own: the setup's output may run meanwhile.
    auto aheadShown = std::make_shared<QHash<TInstallerObject*, int>>();  // the last quarter
    QObject::connect(
        &run, &TProcessingRun::LookAheadChanged,
        [this, &plan, aheadShown, say](TInstallerObject* p, TLookAheadState state, int percent) {
            const TPlanLine* line = plan.LineOf(p);
            // A product without a plan line is named by its ProgramKodu.
            const QString code = (line ? line->Code : p->ProgramKodu) + ": ";
            if (state == TLookAheadState::Waiting) {
                lines_.Line(code + say(RunTexts::NextPackageWaiting));
                return;
            }
            if (state != TLookAheadState::Transferring && state != TLookAheadState::Held)
                return;  // a failure is told at its turn
            // One line per quarter per product: the hash keeps the last quarter shown. Example: 0%
            // prints (first report), 30% prints (quarter 1), 45% is skipped, 50% prints. The
            // printed figure is the clamped percent, not the quarter.
            const int shown = std::clamp(percent, 0, 100);
            if (aheadShown->contains(p) && aheadShown->value(p) == shown / 25)
                return;
            aheadShown->insert(p, shown / 25);
            lines_.Line(code + say(RunTexts::NextPackage).arg(shown));
        });
    QObject::connect(
        &run, &TProcessingRun::Retrying,
        [this, current, say](const TProductRecord& failed, int attempt, int attempts, int wait) {
            // Closes the redrawn line, then prints the failure and the attempt, e.g. "(2/3, 4 s)"
            // for attempt 2 of 3 after a 4 second wait.
            lines_.EndRedraw();
            lines_.Line((*current)->Code + ": " + session_.FailureText(failed));
            lines_.Line(QString("%1: %2 (%3/%4, %5 s)")
                            .arg((*current)->Code, say(RunTexts::Retrying))
                            .arg(attempt)
                            .arg(attempts)
                            .arg(wait));
        });
    QObject::connect(&run, &TProcessingRun::ProductDone, [this, current](const TProductRecord&) {
        // Only an error is printed here; the result itself appears in the final table or document.
        lines_.EndRedraw();
        if (!(*current)->Error.isEmpty())
            lines_.Line((*current)->Code + ": " + (*current)->Error);
    });
    QObject::connect(&run, &TProcessingRun::InstallerSetupStarted,
                     [this, current](const TProductRecord&) {
                         // The line's note is printed as it stands when the installer's own setup
                         // starts.
                         lines_.Line((*current)->Code + ": " + (*current)->Note);
                     });
    // Records whose product has no plan line are skipped.
    QObject::connect(&run, &TProcessingRun::Finished, [this, &plan](const TRunOutcome& outcome) {
        // Why a product was not reached, when the run says (a setup left running).
        for (const TProductRecord& record : outcome.Records)
            if (record.Result == TProductResult::NotReached && !record.Message.isEmpty())
                if (const TPlanLine* line = plan.LineOf(record.Product))
                    lines_.Line(line->Code + ": " + record.Message);
    });
}
