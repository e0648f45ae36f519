#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <filesystem>

#include "support/PathString.h"

namespace qorvel::test {

struct ProgramRun {
    int exitCode = -1;  // -1: did not end normally
    QByteArray out, err;
};

// Runs one of the built programs on a stand-in machine: the prefix's registry, Windows-1254
// as the ANSI code page. A run that has not ended after a minute is killed and fails the test.
inline ProgramRun RunProgram(const QString& program, const QStringList& args,
                             const std::filesystem::path& prefix) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QORVEL_PREFIX", Q(prefix));
    env.remove("QORVEL_REGISTRY");
    env.insert("QORVEL_ANSI_CODEPAGE", "1254");
    process.setProcessEnvironment(env);
    process.start(program, args);
    ProgramRun r;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return r;
    }
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

}  // namespace qorvel::test
