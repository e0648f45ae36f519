#include "installer/RunLog.h"

#include <QDateTime>
#include <QFile>

#include "installer/Genel.h"

namespace RunLog {

QString FilePath() {
    return TempFolder() + QStringLiteral("installer.log");
}

void Append(const QString& code, const QString& text) {
    QFile file(FilePath());
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly)) {
        return;
    }
    QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    line += u'\t' + code + u'\t' + text;
    // Names and addresses from the server cannot start a line of their own.
    line.replace(u'\n', u' ');
    line.replace(u'\r', u' ');
    // A NUL would end the line early for many readers of the log.
    line.replace(QChar(u'\0'), u' ');
    file.write((line + u'\n').toUtf8());
}

}  // namespace RunLog
