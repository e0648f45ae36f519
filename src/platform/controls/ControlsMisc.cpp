/*
 * Wraps Qt's progress bar, tree and status bar in the control base with their default sizes.
 * TsStatusBar keeps its panels in FPanels, and updateView shows either them or SimpleText after
 * each change of panels or settings.
 */
#include "platform/controls/ControlsMisc.h"

#include <algorithm>

TsProgressBar::TsProgressBar(QWidget* parent) : TControl(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
    resize(150, 17);
}

TsProgressBar::~TsProgressBar() = default;

void TsProgressBar::SetPosition(int value) {
    // std::max keeps the upper bound at or above the minimum; e.g. Min 10 with Max 5 clamps to
    // 10..10 rather than to an inverted range.
    setValue(std::clamp(value, minimum(), std::max(minimum(), maximum())));
}

TsTreeView::TsTreeView(QWidget* parent) : TControl(parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    resize(121, 97);
}

TsTreeView::~TsTreeView() = default;

QList<QTreeWidgetItem*> TsTreeView::AllNodes() const {
    QList<QTreeWidgetItem*> nodes;
    // The iterator needs a non-const tree; it walks depth first, so parents come before their
    // children.
    for (QTreeWidgetItemIterator it(const_cast<TsTreeView*>(this)); *it; ++it)
        nodes << *it;
    return nodes;
}

TStatusPanel::TStatusPanel(QWidget* parent) : QLabel(parent) {}

TStatusPanel::~TStatusPanel() = default;

TsStatusBar::TsStatusBar(QWidget* parent) : TControl(parent) {
    setSizeGripEnabled(false);
    resize(200, 19);
}

TsStatusBar::~TsStatusBar() {
    // The panels are deleted with the bar's children, after FPanels is gone.
    for (TStatusPanel* panel : FPanels)
        disconnect(panel, nullptr, this, nullptr);
}

void TsStatusBar::SetSimpleText(const QString& value) {
    FSimpleText = value;
    updateView();
}

void TsStatusBar::SetSimplePanel(bool value) {
    FSimplePanel = value;
    updateView();
}

TStatusPanel* TsStatusBar::AddPanel(int width) {
    auto* panel = new TStatusPanel(this);
    panel->setFixedWidth(width);
    addWidget(panel);
    FPanels.push_back(panel);
    // Keeps FPanels free of panels that are deleted elsewhere.
    connect(panel, &QObject::destroyed, this, [this, panel] {
        FPanels.erase(std::remove(FPanels.begin(), FPanels.end(), panel), FPanels.end());
    });
    updateView();
    return panel;
}

void TsStatusBar::updateView() {
    // With no panels the bar shows SimpleText even while SimplePanel is off.
    const bool simple = FSimplePanel || FPanels.empty();
    for (TStatusPanel* panel : FPanels)
        panel->setVisible(!simple);
    if (simple)
        showMessage(FSimpleText);
    else
        clearMessage();
}
