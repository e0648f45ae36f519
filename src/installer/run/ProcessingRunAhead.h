#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "installer/run/DownloadRunner.h"

class TInstallerObject;

// Where the look-ahead of one product stands.
enum class TLookAheadState {
    Planned,       // nothing asked for yet
    Waiting,       // the drive lacks room for it: it starts when there is, or at its turn
    Transferring,  // the percent as Changed gives it
    Held,          // complete and checked, in its part file until its turn
    Failed,        // reported at its product's turn
    Cancelled,     // the user's cancel or the run's stop reached it before its turn
};

// The look-ahead: the next product's package comes in while the product before it is set up.
// It runs inside the setup's wait (the event loop turns there), touches only its own part
// file, and hands its runner over at its product's turn. It never changes that runner's
// outcome: its own state says how it ended.
class TLookAhead : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TLookAhead)

public:
    struct TDeps {
        // The settings of a runner for the product; `count`: whether it tells the download
        // counter.
        std::function<TRunnerSettings(TInstallerObject* product, bool count)> RunnerSettings;
        // Whether it may start now (the product before it is being set up, no stop).
        std::function<bool()> MayStart;
        // The bytes free where the part file goes, -1 when unknown.
        std::function<qint64()> FreeSpace;
    };

    TLookAhead(TInstallerObject* product, TDeps deps, QObject* owner = nullptr);
    ~TLookAhead() override;

    TInstallerObject* Product() const { return product_; }
    TLookAheadState State() const { return state_; }
    // The download counter heard of the product already.
    bool Counted() const { return counted_; }
    // Its end is known: Held, Failed or Cancelled.
    bool Ended() const;
    // Its failure, held back for its turn (before translation, and its detail).
    QString FailureText() const { return text_; }
    QString FailureDetail() const { return detail_; }

    // Starts the transfer (or again once there is room); does nothing when it may not.
    void Start();
    bool Cancellable() const;
    // The user's cancel or the run's stop.
    void Cancel();
    // Its runner at its product's turn (Held, Failed, or cancelled while it ran); null when
    // it has none.
    std::unique_ptr<TDownloadRunner> TakeRunner();
    // The run ends before its turn: what its package leaves, in the log.
    void Drop(const QString& why);
    // The runner whose transfer it is, while there is one.
    const TDownloadRunner* Runner() const { return runner_.get(); }

signals:
    // Never with Planned.
    void Changed(TInstallerObject* product, TLookAheadState state, int percent);

private:
    void enter(TLookAheadState state, int percent);

    TInstallerObject* product_;
    TDeps deps_;
    TLookAheadState state_ = TLookAheadState::Planned;
    std::unique_ptr<TDownloadRunner> runner_;  // from its start to its turn
    bool counted_ = false;
    QString text_, detail_;
    // The free space it waits for: the bytes still to come and the whole package's.
    qint64 needed_ = 0;
    qint64 length_ = 0;
    bool spaceShort_ = false;
    bool cancelAsked_ = false;
    QTimer wait_;  // rechecks the free space while it waits
};
