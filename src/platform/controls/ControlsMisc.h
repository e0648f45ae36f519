#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTreeWidget>
#include <vector>

#include "platform/controls/Controls.h"

// The skinned progress bar: Position is kept within Min..Max, so a value below the range
// shows no progress and one above it a full bar.
class TsProgressBar : public qorvel::TControl<QProgressBar> {
    Q_OBJECT
    Q_DISABLE_COPY(TsProgressBar)
    QORVEL_CONTROL_PROPERTIES
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Max READ Max WRITE SetMax)

public:
    explicit TsProgressBar(QWidget* parent = nullptr);
    ~TsProgressBar() override;

    int Position() const { return value(); }
    void SetPosition(int value);
    int Min() const { return minimum(); }
    void SetMin(int value) { setMinimum(value); }
    int Max() const { return maximum(); }
    void SetMax(int value) { setMaximum(value); }
};

// A tree of text nodes (one column, no header).
class TsTreeView : public qorvel::TControl<QTreeWidget> {
    Q_OBJECT
    Q_DISABLE_COPY(TsTreeView)
    QORVEL_CONTROL_PROPERTIES

public:
    explicit TsTreeView(QWidget* parent = nullptr);
    ~TsTreeView() override;

    // Every node, parents before their children, in the order the tree shows them.
    QList<QTreeWidgetItem*> AllNodes() const;
};

// One field of a status bar.
class TStatusPanel : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY(TStatusPanel)
    Q_PROPERTY(QString Text READ Text WRITE SetText)

public:
    explicit TStatusPanel(QWidget* parent = nullptr);
    ~TStatusPanel() override;

    QString Text() const { return text(); }
    void SetText(const QString& value) { setText(value); }
};

// The skinned status bar: SimpleText while SimplePanel is on, else its panels.
class TsStatusBar : public qorvel::TControl<QStatusBar> {
    Q_OBJECT
    Q_DISABLE_COPY(TsStatusBar)
    QORVEL_CONTROL_PROPERTIES
    Q_PROPERTY(QString SimpleText READ SimpleText WRITE SetSimpleText)

public:
    explicit TsStatusBar(QWidget* parent = nullptr);
    ~TsStatusBar() override;

    QString SimpleText() const { return FSimpleText; }
    void SetSimpleText(const QString& value);
    bool SimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool value);

    TStatusPanel* AddPanel(int width);
    const std::vector<TStatusPanel*>& Panels() const { return FPanels; }

private:
    void updateView();

    QString FSimpleText;
    bool FSimplePanel = false;
    std::vector<TStatusPanel*> FPanels;
};
