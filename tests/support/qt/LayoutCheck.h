#pragma once

#include <QStringList>

class QWidget;

namespace qorvel::test {

// What a person would see wrong in a shown window: a visible control that covers a visible
// sibling, one that reaches past its parent's edge, or a caption wider than its control.
// Each problem is one line naming the controls (object name, else class and caption).
QStringList LayoutProblems(const QWidget* window);

}  // namespace qorvel::test
