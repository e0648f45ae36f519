#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class TZtGenelCmp;

// The about box as a component: the window carrying it sets the program's particulars, and
// Execute shows them in a fresh TAboutF (AboutU.h), modally, translated through ZtGenel.
class TZTAbout : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TZTAbout)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString ProgramName READ ProgramName WRITE SetProgramName)
    Q_PROPERTY(QString ProgramVersion READ ProgramVersion WRITE SetProgramVersion)
    Q_PROPERTY(QString UyariMetni READ UyariMetni WRITE SetUyariMetni)
    Q_PROPERTY(QStringList Team READ Team WRITE SetTeam)
    Q_PROPERTY(QString About READ About WRITE SetAbout)

public:
    explicit TZTAbout(QObject* AOwner = nullptr);
    ~TZTAbout() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value) { FCaption = value; }
    QString ProgramName() const { return FProgramName; }
    void SetProgramName(const QString& value) { FProgramName = value; }
    QString ProgramVersion() const { return FProgramVersion; }
    void SetProgramVersion(const QString& value) { FProgramVersion = value; }
    // The notice for the bar at the bottom; empty leaves the bar empty.
    QString UyariMetni() const { return FUyariMetni; }
    void SetUyariMetni(const QString& value) { FUyariMetni = value; }
    // Lines appended to the window's credits list.
    QStringList Team() const { return FTeam; }
    void SetTeam(const QStringList& value) { FTeam = value; }
    QString About() const { return QStringLiteral("s1.04"); }
    void SetAbout(const QString&) {}

    // Not owned. Its translation component translates the window; without one (or without
    // this link) the window keeps its own texts.
    QPointer<TZtGenelCmp> ZtGenel;

    // Shows the about box modally; returns when it is closed (OK, Escape or the close box).
    void Execute();

private:
    QString FCaption;
    QString FProgramName;
    QString FProgramVersion;
    QString FUyariMetni;
    QStringList FTeam;
};
