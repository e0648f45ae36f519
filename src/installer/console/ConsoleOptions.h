#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <cstdio>
#include <initializer_list>
#include <utility>

// The options qorvel-status and qorvel-update share, each named here once; each program words
// its help for what the option does there.
struct TSharedOptions {
    enum TProgram { Status, Update };
    explicit TSharedOptions(TProgram program);

    QCommandLineOption AppFolder;
    QCommandLineOption Language;
    QCommandLineOption InstallType;
    QCommandLineOption Timeout;
    QCommandLineOption Json;
    QCommandLineOption Proxy;
    QCommandLineOption MirrorSource;
    QCommandLineOption Help;
};

// "--NAME needs a value" for the first of `options` given with an empty value; empty when
// there is none.
QString EmptyOptionValue(const QCommandLineParser& parser,
                         std::initializer_list<const QCommandLineOption*> options);

// The width of the terminal `stream` writes to; else COLUMNS from the environment, when it
// holds a number; else 0 (unknown).
int ConsoleColumns(std::FILE* stream);

// The help of a console program, wrapped at word boundaries to `columns` (80 when 0 or less):
// the usage line ("program [options] ..."), the description, the options with their
// descriptions and the arguments (name, description).
QString WrappedHelp(const QString& usage, const QString& description,
                    const QList<QCommandLineOption>& options,
                    const QList<std::pair<QString, QString>>& arguments, int columns);
