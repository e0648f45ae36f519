#include "installer/base/RunLog.h"

#include <QDateTime>
#include <QDir>
#include <filesystem>
#include <mutex>

#include "installer/base/Genel.h"
#include "platform/PathText.h"
#include "platform/os/Files.h"
#include "platform/os/Process.h"

namespace RunLog {

namespace {

struct TLogLanguage {
    std::mutex Lock;
    TTranslate Translate;
};

TLogLanguage& Language() {
    static TLogLanguage language;
    return language;
}

QString Fill(const QString& text, const QStringList& args) {
    QString filled;
    filled.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%' && i + 1 < text.size() && text[i + 1].isDigit()) {
            const int n = text[i + 1].digitValue();
            if (n >= 1 && n <= args.size()) {
                filled += args[n - 1];
                ++i;
                continue;
            }
        }
        filled += c;
    }
    return filled;
}

}  // namespace

QString FilePath() {
    return TempFolder() + QStringLiteral("installer.log");
}

void SetTranslate(TTranslate translate) {
    TLogLanguage& language = Language();
    const std::lock_guard<std::mutex> hold(language.Lock);
    language.Translate = std::move(translate);
}

TTranslate CurrentTranslate() {
    TLogLanguage& language = Language();
    const std::lock_guard<std::mutex> hold(language.Lock);
    return language.Translate;
}

QString Text(const char* turkish, const QStringList& args) {
    return Fill(Translated(CurrentTranslate(), turkish), args);
}

void Append(const QString& code, const QString& text) {
    QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    line += u'\t' + code + u'\t' + text;
    // Names and addresses from the server cannot start a line of their own.
    line.replace(u'\n', u' ');
    line.replace(u'\r', u' ');
    // A NUL would end the line early for many readers of the log.
    line.replace(QChar(u'\0'), u' ');
    // Never through a link planted in Temp: the log is not appended to someone else's file.
    const QByteArray bytes = (line + u'\n').toUtf8();
    qorvel::os::appendToFile(qorvel::ToPath(FilePath()),
                             std::string_view(bytes.constData(), size_t(bytes.size())));
}

void Append(const QString& code, const char* turkish, const QStringList& args) {
    Append(code, Text(turkish, args));
}

void RecordShellFailures() {
    qorvel::os::setShellFailureSink([](const std::string& file, const std::string& why) {
        // May come from the opener's reaper thread; the log's folder may not be made yet.
        QDir().mkpath(TempFolder());
        Append(QString(), QStringLiteral("nothing opened %1: %2")
                              .arg(QString::fromStdString(file), QString::fromStdString(why)));
    });
}

}  // namespace RunLog
