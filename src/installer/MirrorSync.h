#pragma once

#include "installer/UpdateCli.h"

// `qorvel-update --mirror DIR`: makes or brings up to date a mirror folder (MirrorLayout.h)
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
// The exit codes are qorvel-update's: 0 the mirror is up to date; 1 a package failed or was
// left out, or the sync was stopped; 2 the documents could not be fetched or were refused;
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
inline constexpr char LeftOut[] =
    "Yansı güncellendi; şu ürünler yansıya alınamadığı için dışında bırakıldı: %1";
}  // namespace MirrorTexts

// The whole sync into options.MirrorDirectory; returns the exit code. Catch stop requests
// (qorvel::os) before.
int RunMirrorSync(const TUpdateOptions& options, const TUpdateConsole& console);
