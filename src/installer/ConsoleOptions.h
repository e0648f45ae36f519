#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <initializer_list>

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
