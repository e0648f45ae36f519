/*
 * Walks a widget tree depth first and collects layout problems a person would see. For each
 * visible non-window child it checks that the child stays inside its parent and that its caption
 * fits its width. It then recurses into that child before comparing every pair of visible siblings
 * for overlap. Captions come from a "Caption" property, so a control without one gets only the
 * geometry checks.
 */
#include "support/qt/LayoutCheck.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QVariant>
#include <QWidget>

namespace qorvel::test {

namespace {

QString caption(const QWidget* w) {
    const QVariant value = w->property("Caption");
    return value.isValid() ? value.toString() : QString();
}

QString nameOf(const QWidget* w) {
    if (!w->objectName().isEmpty())
        return w->objectName();
    // An unnamed control is labelled by class and caption, e.g. QPushButton "OK"; an empty caption
    // still yields the quotes.
    return QStringLiteral("%1 \"%2\"").arg(w->metaObject()->className(), caption(w));
}

// Room a control needs besides its caption: a button's frame and icon, a box's mark.
int chrome(const QWidget* w) {
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    if (!button)
        return 0;
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    return icon + 8;
}

// Only a WordWrap property that exists and is true exempts a caption; a control lacking it is
// measured as one line.
bool wraps(const QWidget* w) {
    const QVariant value = w->property("WordWrap");
    return value.isValid() && value.toBool();
}

void check(const QWidget* parent, QStringList& problems) {
    QList<const QWidget*> shown;
    for (const QObject* child : parent->children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        // Separate windows are skipped because their geometry is not in the parent's coordinates.
        if (w && !w->isWindow() && w->isVisible())
            shown << w;
    }
    for (const QWidget* w : shown) {
        // Child geometry is in parent coordinates, so comparing with rect(), whose origin is 0,0,
        // tests that the whole child lies inside.
        if (!parent->rect().contains(w->geometry()))
            problems
                << QStringLiteral("%1 reaches past the edge of %2").arg(nameOf(w), nameOf(parent));
        const QString text = caption(w);
        // Multi-line or wrapping captions are not measured, since one horizontal advance would
        // overstate their width.
        if (!text.isEmpty() && !text.contains(u'\n') && !wraps(w)) {
            const int need = w->fontMetrics().horizontalAdvance(text) + chrome(w);
            if (need > w->width())
                problems << QStringLiteral("%1 clips its caption (%2 of %3 pixels)")
                                .arg(nameOf(w))
                                .arg(w->width())
                                .arg(need);
        }
        check(w, problems);
    }
    // Each unordered pair is tested once (j > i), so 4 siblings give 6 comparisons.
    for (qsizetype i = 0; i < shown.size(); ++i)
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                problems
                    << QStringLiteral("%1 overlaps %2").arg(nameOf(shown[i]), nameOf(shown[j]));
}

}  // namespace

QStringList LayoutProblems(const QWidget* window) {
    QStringList problems;
    check(window, problems);
    return problems;
}

}  // namespace qorvel::test
