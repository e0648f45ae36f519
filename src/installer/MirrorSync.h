#pragma once

#include "installer/UpdateCli.h"

// `qorvel-update --mirror DIR`: makes or brings up to date a mirror folder (MirrorLayout.h)
// from the maker's server, so that an office downloads each package once.
//
// Both documents are fetched and verified as the window verifies them (keys and issue time
// included). Only the packages whose published hash changed or that are missing are
// fetched, each through the runner's resumable, hash-checked download; the maker's counter
// hears of each. A package without a published hash cannot be verified from a mirror and is
// refused. When every package is there, the documents are put in place last, each by a
// rename, and then the packages the list no longer names are removed. A sync that failed
// leaves the documents as they were, so no reader sees a list whose packages are missing.
//
// The exit codes are qorvel-update's: 0 the mirror is up to date; 1 a package failed or was
// refused, or the sync was stopped; 2 the documents could not be fetched or were refused;
// 3 usage; 4 another sync holds the mirror's lock; 5 the lock cannot be made. The lock is
// "mirror.lock" in the mirror folder, not the machine's run lock: a nightly sync does not
// keep the server PC from updating its own programs.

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
}  // namespace MirrorTexts

// The whole sync into options.MirrorDirectory; returns the exit code. Catch stop requests
// (qorvel::os) before.
int RunMirrorSync(const TUpdateOptions& options, const TUpdateConsole& console);
