#pragma once

#include <QList>
#include <QString>

class TInstallerObject;

// How a processing run goes about its products. The window and `qorvel-update` run the same
// code; they differ in these values only.
struct TRunPolicy {
    // The window stops at the first product that fails; an unattended run goes on with the rest.
    bool StopAtFirstError = true;
    // The installer's own package runs last, wherever the list has it (its setup replaces this
    // program); otherwise in list order. Either way its package being ready ends the run and
    // starts its setup.
    bool InstallerLast = false;
    // A transfer that did not complete is tried this many times more, after 2, 4, 8 ...
    // times RetryWaitSeconds; a package that arrived and failed its check is never tried again.
    int Retries = 0;
    int RetryWaitSeconds = 1;
    int SetupTimeoutSeconds = 0;  // a setup still running after this fails the product; 0: none
    int SilenceLimitSeconds = 0;  // of the package's transfer; 0: the client's default
    // A transfer slower than MinSpeed bytes a second over the window fails; 0: no floor.
    int MinSpeed = 0;
    int MinSpeedWindowSeconds = 60;
    // The pause between the counter and the package's transfer (the window's first paint).
    int TransferDelayMs = 0;
    bool QuickInstall = false;  // "/NOCANCEL /SILENT" (or "/VERYSILENT") for every setup
    // While a product's setup runs, the next product's package is transferred into its own
    // part file (one at a time, never the installer's own); setups still run one by one.
    bool LookAhead = false;
};

// How one product of a run ended.
enum class TProductResult {
    NotReached,  // the run ended before it
    Done,        // installed, updated or downloaded
    Failed,
    Cancelled,  // the user's cancel or the run's stop took effect during its transfer
    Started,    // the installer's own setup was started; it replaces this program
    // Never from a run: a product `qorvel-update` was not asked for, or only planned.
    NotChosen,
    DryRun,
};

// What a product's line of the plan offers to do.
enum class TPlanAction { Install, Update, Download, Current, None };

// One line of the plan and, after the run, of its outcome: every product of the list, and a
// code that was asked for and is not in it (no product then).
struct TPlanLine {
    TInstallerObject* Product = nullptr;
    QString Code;
    QString InstalledBefore;  // as the list load found it; the run reads the product anew
    TPlanAction Action = TPlanAction::None;
    bool Chosen = false;
    TProductResult Result = TProductResult::NotChosen;
    QString Error;  // translated
    QString Note;   // what a person should know besides the result
};

// The chosen products of a run, in list order, and what to do with them.
struct TRunPlan {
    QList<TInstallerObject*> Products;
    bool DownloadOnly = false;
    // The download-only folder; empty: the run asks for one (TRunSettings::SelectDirectory).
    QString DownloadDirectory;
    TRunPolicy Policy;
    // Every product of the list in list order, with what the selection made of it.
    QList<TPlanLine> Lines;
    // The codes asked for that the list does not know: nothing runs then.
    QList<TPlanLine> Unknown;

    TPlanLine* LineOf(const TInstallerObject* product) {
        for (TPlanLine& line : Lines)
            if (line.Product == product)
                return &line;
        return nullptr;
    }
    // A line asked for failed (before the run: nothing offered for it).
    bool AnyLineFailed() const {
        for (const TPlanLine& line : Lines)
            if (line.Result == TProductResult::Failed)
                return true;
        return false;
    }
};

struct TProductRecord {
    TInstallerObject* Product = nullptr;
    TProductResult Result = TProductResult::NotReached;
    // The failure's message as the user reads it (translated, with its detail on a line of its
    // own), and its text before translation (one of DownloadTexts); empty when none.
    QString Message;
    QString FailedText;
    bool SetupNotApplied = false;  // the window shows no box for it
    bool SetupTimedOut = false;
    bool SetupLeftRunning = false;  // its setup may still run: nothing after it started
    bool Stopped = false;           // the run was stopped (signal, deadline) while it ran
    int Attempts = 0;

    bool Failed() const { return Result == TProductResult::Failed; }
};

enum class TRunEnd {
    Busy,              // another run holds the machine's lock
    CannotLock,        // the lock file cannot be made
    NotStarted,        // no download folder: the dialog was cancelled or the folder is gone
    NothingToDo,       // no product chosen; the user was told
    Completed,         // every product ran
    Stopped,           // a product failed or was cancelled and the policy stops there
    InstallerStarted,  // the installer's own setup was started: the program ends
    Interrupted,       // the run's stop (a signal, a deadline) ended it
};

struct TRunOutcome {
    TRunEnd End = TRunEnd::NotStarted;
    // Every product of the plan, in the order the run took them; NotReached when it did not.
    QList<TProductRecord> Records;
    QString LockError;  // CannotLock: why

    bool AnyFailed() const;
    bool AnyCancelled() const;
};
