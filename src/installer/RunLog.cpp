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
    line.replace(u'\n', u' ');
    file.write((line + u'\n').toUtf8());
}

}  // namespace RunLog
