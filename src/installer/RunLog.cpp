#include "installer/RunLog.h"

#include <QDateTime>
#include <QDir>
#include <filesystem>

#include "installer/Genel.h"
#include "platform/PathText.h"
#include "platform/os/Files.h"
#include "platform/os/Process.h"

namespace RunLog {

QString FilePath() {
    return TempFolder() + QStringLiteral("installer.log");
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

void RecordShellFailures() {
    qorvel::os::setShellFailureSink([](const std::string& file, const std::string& why) {
        // May come from the opener's reaper thread; the log's folder may not be made yet.
        QDir().mkpath(TempFolder());
        Append(QString(), QStringLiteral("nothing opened %1: %2")
                              .arg(QString::fromStdString(file), QString::fromStdString(why)));
    });
}

}  // namespace RunLog
