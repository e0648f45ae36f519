#pragma once

#include <QString>

#include "platform/Translate.h"

class THttpCli;

// The reasons a request failed, before translation; %1 takes the technical detail (address,
// status, limit, the HTTP library's own words), which no language file can know.
namespace HttpReasonTexts {
inline constexpr char Address[] = "Adres: %1";
inline constexpr char Status[] = "Sunucu %1 yanıtını verdi.";
inline constexpr char Silence[] = "%1 saniye boyunca sunucudan hiçbir veri gelmedi.";
inline constexpr char TooSlow[] =
    "Aktarım çok yavaş: %1 saniye boyunca saniyede ortalama %2 bayttan az veri geldi.";
inline constexpr char TooLarge[] = "Gelen belge %1 sınırından büyük.";
inline constexpr char Redirections[] = "Yönlendirme sınırı aşıldı (en çok %1).";
inline constexpr char Write[] = "Gelen veri kaydedilemedi: %1";
inline constexpr char Aborted[] = "İstek yarıda kesildi.";
// By kind, without the HTTP library's own words: those go to the run log only.
inline constexpr char Refused[] = "Sunucu bağlantıyı kabul etmedi.";
inline constexpr char UnknownHost[] = "Sunucunun adı bulunamadı.";
inline constexpr char ClosedEarly[] = "Sunucu aktarım bitmeden bağlantıyı kapattı.";
inline constexpr char RanPast[] = "Sunucu bildirdiğinden fazla veri gönderdi.";
inline constexpr char TimedOut[] = "Sunucu zamanında yanıt vermedi.";
inline constexpr char BadAddress[] = "Adres geçersiz ya da desteklenmiyor.";
inline constexpr char Tls[] = "Sunucuyla güvenli bağlantı kurulamadı.";
inline constexpr char Connection[] = "Aktarım başarısız oldu.";
// Through a proxy; %1 is the proxy's address.
inline constexpr char Proxy[] = "Vekil sunucu: %1";
inline constexpr char ProxyUnreachable[] = "Vekil sunucuya bağlanılamadı (%1).";
inline constexpr char ProxyNeedsLogin[] = "Vekil sunucu kullanıcı adı ve şifre istiyor (%1).";
inline constexpr char ProxyLoginRefused[] =
    "Vekil sunucu kullanıcı adını veya şifreyi kabul etmedi (%1).";
inline constexpr char ProxyGateway[] = "Vekil sunucu (%1) sunucuya ulaşamadı: %2";
inline constexpr char ProxySetting[] = "Vekil sunucu ayarı kullanılamıyor: %1";
}  // namespace HttpReasonTexts

// Why the last request of `http` did not end with status 200, in the user's language: a
// fixed text through `translate` (none: as it is) with the detail as its value.
QString HttpFailureReason(const THttpCli& http, const TTranslate& translate = {});
// The address tried and the reason, one per line.
QString HttpFailureDetail(const QString& url, const THttpCli& http,
                          const TTranslate& translate = {});
// The same for a reason of the caller's own (one of HttpReasonTexts, without a value).
QString HttpFailureDetail(const QString& url, const char* reason, const TTranslate& translate = {});
