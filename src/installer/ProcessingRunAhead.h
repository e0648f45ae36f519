#pragma once

#include <memory>

#include "installer/DownloadRunner.h"
#include "installer/ProcessingRun.h"

// The next product's package, transferred while the product before it is set up.
struct TProcessingRun::TAhead {
    enum class TState { Planned, Waiting, Transferring, Held, Failed, Cancelled };
    TInstallerObject* Product = nullptr;
    TState State = TState::Planned;
    std::unique_ptr<TDownloadRunner> Runner;  // from its start to its turn
    bool Counted = false;                     // the download counter heard of it
    // Its failure, held back for its turn.
    QString Text, Detail;
    // The free space it waits for: the bytes still to come and the whole package's.
    qint64 Needed = 0;
    qint64 Length = 0;
    bool SpaceShort = false;
    bool CancelAsked = false;  // the user's cancel or the run's stop
};
