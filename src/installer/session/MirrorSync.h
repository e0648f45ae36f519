#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "installer/list/MirrorLayout.h"

class InstallerSettings;

// A mirror sync: makes or brings up to date a mirror folder (MirrorLayout.h)
// from the maker's server, so that an office downloads each package once.
//
// Both documents are fetched and verified as the window verifies them (keys and issue time
// included). Every package the mirror keeps is hashed; only those missing or not the
// published build are fetched, each through the runner's resumable, hash-checked download
// into staging/; the maker's counter hears of each. A package that cannot be mirrored (no
// published hash, no safe file name, a name another package's file already takes) is left
// out and named, and the others are published without it. When every other package has
// arrived, one quick step of renames publishes them: the packages into packages/, then the
// documents, the list last; only then do the packages the list no longer names go. A sync
// that stops before that step leaves the mirror as it was.
//
// The lock is "mirror.lock" in the mirror folder, not the machine's run lock: a nightly sync
// does not keep the server PC from updating its own programs.

namespace MirrorTexts {
inline constexpr char NoHash[] =
    "Sürüm listesinde bu paketin SHA-256 değeri yok; yansıdan doğrulanamayacağı için yansıya "
    "alınmadı.";
inline constexpr char UnsafeName[] = "Paketin adresindeki dosya adı geçersiz; yansıya alınmadı.";
inline constexpr char NameTaken[] =
    "Bu dosya adını başka bir paket kullanıyor; paket yansıya alınmadı.";
inline constexpr char Busy[] =
    "Bu yansı klasörünü başka bir eşitleme kullanıyor. O işlem bittikten sonra tekrar deneyiniz.";
inline constexpr char ListsKept[] =
    "Bazı paketler yansıya alınamadı; yansıdaki listeler değiştirilmedi.";
inline constexpr char Synced[] = "Yansı güncel.";
inline constexpr char LeftOut[] =
    "Yansı güncellendi; şu ürünler yansıya alınamadığı için dışında bırakıldı: %1";
}  // namespace MirrorTexts

enum class TMirrorAction { Download, Current, Remove, LeaveOut };
enum class TMirrorResult { Done, Failed, NotReached, Refused };

// One package of the sync, and after it one file the sync removed.
struct TMirrorItem {
    TMirrorPackage Package;
    QString Name;  // in packages/
    TMirrorAction Action = TMirrorAction::Download;
    TMirrorResult Result = TMirrorResult::NotReached;
    qint64 Bytes = 0;  // what this sync transferred
    qint64 Size = 0;   // of the verified file, once there is one
    QString Error;
};

struct TMirrorSyncSettings {
    QString Directory;        // the mirror folder
    int TimeoutSeconds = 30;  // the limit on silence of every transfer
    int Retries = 3;          // for a package transfer that did not complete
    // A transfer slower than MinSpeed bytes a second over this window fails; 0: no floor.
    int MinSpeed = 1024;
    int MinSpeedWindowSeconds = 60;
    int DeadlineSeconds = 0;  // the whole sync's limit; 0: none
};

// What the sync tells whoever shows it; every member may be left empty.
struct TMirrorSyncHost {
    std::function<void(const QString& text)> Line;  // a step or a failure, translated
    std::function<void(const QString& warning)> Warning;
    std::function<void(const QString& code, const QString& step)> Step;
    std::function<void(qint64 kept)> TransferBegins;  // `kept`: bytes a resumed file had
    std::function<void(int percent, qint64 received, qint64 total)> Progress;
    std::function<void()> TransferEnds;
};

enum class TMirrorSyncEnd {
    Synced,           // the mirror holds the list and every package it names
    Failed,           // a package failed or was left out, or the sync was stopped
    ListUnavailable,  // the documents could not be fetched or were refused
    Usage,            // the folder cannot be the mirror
    Busy,             // another sync holds the mirror's lock
    CannotLock,       // the mirror's lock cannot be made
};

struct TMirrorSyncOutcome {
    TMirrorSyncEnd End = TMirrorSyncEnd::Synced;
    QString Error;  // why the sync failed as a whole, translated; empty: it did not
    QList<TMirrorItem> Items;
    QStringList Warnings;
};

// A stop-aware document fetch (the session's): nullopt with the reason when nothing came.
using TMirrorSyncFetch = std::function<std::optional<QByteArray>(
    const QString& url, int timeoutSeconds, QString& error)>;

// The whole sync from the maker's server that `settings` names (its keys and proxy too) into
// options.Directory. Documents come through `fetch`; `stopRequested` (a signal, the deadline)
// ends the sync at its next check.
TMirrorSyncOutcome SyncMirror(const TMirrorSyncSettings& options, InstallerSettings& settings,
                              const TMirrorSyncHost& host, TMirrorSyncFetch fetch,
                              std::function<bool()> stopRequested);
