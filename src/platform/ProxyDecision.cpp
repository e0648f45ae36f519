#include "platform/ProxyDecision.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace {

QStringList entries(const QString& list) {
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    return list.split(separators, Qt::SkipEmptyParts);
}

bool isHostChar(QChar c, bool wildcards) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'.' || c == u'-' || c == u'_' || (wildcards && (c == u'*' || c == u'?'));
}

// The inside of an IPv6 address ("fe80::1", "::ffff:10.0.0.1"), with "*" in a pattern.
bool isV6Text(QStringView text, bool wildcards) {
    if (text.count(u':') < 2)
        return false;
    for (QChar c : text)
        if (!(c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f') || c == u':' ||
              c == u'.' || (wildcards && c == u'*')))
            return false;
    return true;
}

// A host name, an IPv4 address or a bracketed IPv6 one; `bareV6`: an IPv6 address without
// brackets too, as bypass lists and no_proxy write it ("::1").
bool isHostText(const QString& host, bool wildcards, bool bareV6 = false) {
    if (host.startsWith(u'[') && host.endsWith(u']') && host.size() > 2)
        return isV6Text(QStringView(host).mid(1, host.size() - 2), wildcards);
    if (host.isEmpty())
        return false;
    if (bareV6 && isV6Text(host, wildcards))
        return true;
    for (QChar c : host)
        if (!isHostChar(c, wildcards))
            return false;
    return true;
}

// "host" and ":port" of "host:port" or "[v6]:port"; the port part empty when there is none.
void splitPort(const QString& text, QString& host, QString& port) {
    const qsizetype close = text.startsWith(u'[') ? text.indexOf(u']') : -1;
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon > close && (close >= 0 || text.count(u':') == 1)) {
        host = text.left(colon);
        port = text.mid(colon + 1);
    } else {
        host = text;
        port.clear();
    }
}

bool isPort(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n >= 1 && n <= 65535 && !text.startsWith(u'+');
}

// "http://host:port" for one proxy address, or the reason in `error`.
QString proxyAddress(QString text, QString& error) {
    // The text may hold a password: it is shown only masked.
    const QString original = WithoutUserInfo(text);
    if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        text = text.mid(7);
    else if (text.contains(QLatin1String("://"))) {
        error = QStringLiteral("\"%1\": only http proxies are supported").arg(original);
        return {};
    }
    if (text.endsWith(u'/'))
        text.chop(1);
    if (text.contains(u'@')) {
        error = QStringLiteral(
                    "\"%1\": credentials do not belong in the proxy's address; give them in "
                    "QORVEL_PROXY_USER and QORVEL_PROXY_PASSWORD or when the proxy asks")
                    .arg(original);
        return {};
    }
    QString host;
    QString port;
    splitPort(text, host, port);
    if (!isHostText(host, false)) {
        error = QStringLiteral("\"%1\" is no proxy address (host:port)").arg(original);
        return {};
    }
    if (text.contains(u':') && !text.startsWith(u'[') && port.isEmpty() && text.endsWith(u':'))
        port = QStringLiteral("x");  // "host:" has an empty port
    if (!port.isEmpty() && !isPort(port)) {
        error = QStringLiteral("\"%1\": the port must be a number from 1 to 65535").arg(original);
        return {};
    }
    return QStringLiteral("http://%1:%2")
        .arg(host.toLower(), port.isEmpty() ? QStringLiteral("80") : port);
}

struct ServerEntries {
    QMap<QString, QString> proxies;  // by scheme; "" holds the one for every scheme
    QString socks;                   // the SOCKS entry, which is never used
};

ServerEntries parseServer(const QString& server, QString& error) {
    ServerEntries parsed;
    // Blanks separate entries too, so those around "=" belong to the entry.
    static const QRegularExpression blanksAroundEquals(QStringLiteral("\\s*=\\s*"));
    for (const QString& entry : entries(QString(server).replace(blanksAroundEquals, "="))) {
        const qsizetype eq = entry.indexOf(u'=');
        const QString scheme = eq < 0 ? QString() : entry.left(eq).trimmed().toLower();
        const QString address = eq < 0 ? entry : entry.mid(eq + 1).trimmed();
        if (eq >= 0 && scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
            scheme != QLatin1String("ftp") && scheme != QLatin1String("socks")) {
            error =
                QStringLiteral("\"%1\": unknown scheme \"%2\"").arg(WithoutUserInfo(entry), scheme);
            return {};
        }
        if (scheme == QLatin1String("socks")) {
            if (parsed.socks.isEmpty())
                parsed.socks = WithoutUserInfo(entry);
            continue;
        }
        if (scheme == QLatin1String("ftp"))
            continue;  // never used for http or https
        const QString url = proxyAddress(address, error);
        if (!error.isEmpty())
            return {};
        if (!parsed.proxies.contains(scheme))
            parsed.proxies.insert(scheme, url);
    }
    return parsed;
}

QString socksOnly(const QString& socks) {
    return QStringLiteral("\"%1\": SOCKS proxies are not supported, and no http proxy is given")
        .arg(socks);
}

// "*" and "?" without regard to letter case. Backs up only to the last star, so a pattern
// full of stars costs at most pattern times text steps.
bool wildcardMatch(QStringView pattern, QStringView text) {
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype star = -1;
    qsizetype resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' || pattern[p].toLower() == text[t].toLower())) {
            ++p;
            ++t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool isLoopback(const QString& host) {
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    if (host == QLatin1String("::1") || host == QLatin1String("0:0:0:0:0:0:0:1"))
        return true;
    static const QRegularExpression v4(QStringLiteral("^127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    return v4.match(host).hasMatch();
}

struct Target {
    QString scheme;
    QString host;  // lower case; an IPv6 address in brackets
    int port = 0;
};

// Whether one bypass entry holds the target; the reason in `error` for one that is no pattern.
bool bypassed(QString pattern, const Target& target, QString& error) {
    const QString original = pattern;
    QString scheme;
    if (const qsizetype sep = pattern.indexOf(QLatin1String("://")); sep >= 0) {
        scheme = pattern.left(sep).toLower();
        pattern = pattern.mid(sep + 3);
    }
    QString host;
    QString port;
    splitPort(pattern, host, port);
    if (!isHostText(host, true, true) ||
        (!port.isEmpty() && port != QLatin1String("*") && !isPort(port)) ||
        (!scheme.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
         scheme != QLatin1String("*"))) {
        error = QStringLiteral("the bypass entry \"%1\" is no address pattern")
                    .arg(WithoutUserInfo(original));
        return false;
    }
    if (!scheme.isEmpty() && scheme != QLatin1String("*") && scheme != target.scheme)
        return false;
    if (!port.isEmpty() && port != QLatin1String("*") && port.toInt() != target.port)
        return false;
    const QString bare = host.startsWith(u'[') ? host.mid(1, host.size() - 2) : host;
    const QString targetBare =
        target.host.startsWith(u'[') ? target.host.mid(1, target.host.size() - 2) : target.host;
    return wildcardMatch(bare, targetBare);
}

}  // namespace

QString WithoutUserInfo(const QString& text) {
    // "scheme://user:password@": up to the last "@" of the address, since a password may
    // hold "/" or "@"; then "user:password@" without a scheme.
    static const QRegularExpression withScheme(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^\\s\"'<>]*@"));
    static const QRegularExpression bare(QStringLiteral("[^\\s\"'<>=;,()/@]+@"));
    QString masked = text;
    masked.replace(withScheme, QStringLiteral("\\1***@"));
    masked.replace(bare, QStringLiteral("***@"));
    return masked;
}

QString ProxyServerProblem(const QString& server) {
    QString error;
    const ServerEntries parsed = parseServer(server, error);
    if (error.isEmpty() && parsed.proxies.isEmpty() && !parsed.socks.isEmpty())
        return socksOnly(parsed.socks);
    return error;
}

TProxyChoice DecideProxy(const QString& url, const TProxyRules& rules) {
    TProxyChoice choice;
    const ServerEntries server = parseServer(rules.Server, choice.Error);
    const QMap<QString, QString>& proxies = server.proxies;
    if (!choice.Error.isEmpty())
        return choice;
    const QUrl parsed(url);
    Target target;
    target.scheme = parsed.scheme().toLower();
    target.host = parsed.host().toLower();
    if (target.host.contains(u':'))
        target.host = u'[' + target.host + u']';
    target.port = parsed.port(target.scheme == QLatin1String("https") ? 443 : 80);
    const QString proxy = proxies.value(target.scheme, proxies.value(QString()));
    // Windows would send this request through the SOCKS proxy; going direct instead would
    // pass by the proxy the user configured.
    if (proxy.isEmpty() && !server.socks.isEmpty()) {
        choice.Error = socksOnly(server.socks);
        return choice;
    }

    bool throughLoopback = false;
    bool inList = false;
    for (const QString& entry : entries(rules.Bypass)) {
        if (entry.compare(QLatin1String("<local>"), Qt::CaseInsensitive) == 0) {
            inList = inList || (!target.host.contains(u'.') && !target.host.contains(u':'));
        } else if (entry.compare(QLatin1String("<-loopback>"), Qt::CaseInsensitive) == 0) {
            throughLoopback = true;
        } else if (entry.startsWith(u'<')) {
            choice.Error = QStringLiteral("the bypass entry \"%1\" is not known").arg(entry);
            return choice;
        } else {
            inList = bypassed(entry, target, choice.Error) || inList;
            if (!choice.Error.isEmpty())
                return choice;
        }
    }
    if (proxy.isEmpty() || inList || target.host.isEmpty())
        return choice;
    const QString bareHost =
        target.host.startsWith(u'[') ? target.host.mid(1, target.host.size() - 2) : target.host;
    if (!throughLoopback && isLoopback(bareHost))
        return choice;
    choice.Proxy = proxy;
    return choice;
}
