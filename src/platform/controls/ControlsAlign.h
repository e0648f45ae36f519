#pragma once

#include <QLayout>
#include <QPointer>
#include <QRect>
#include <vector>

#include "platform/controls/Controls.h"

// Lays out the aligned children of one widget the way the window designs expect: aligning a
// child, showing or hiding one, and every size or position change of a child or of the parent
// that Qt reports places them again (Qt reports those of a hidden window when it is shown).
// Children that are not aligned keep the geometry they were given. Made on demand by
// ApplyAlign.
class TAlignLayout : public QLayout {
    Q_OBJECT
    Q_DISABLE_COPY(TAlignLayout)

public:
    explicit TAlignLayout(QWidget* parent);
    ~TAlignLayout() override;

    // The parent's alignment layout; made when `create` is set and the parent has no other
    // layout. Null when the parent uses another layout.
    static TAlignLayout* Of(QWidget* parent, bool create);

    void SetAlign(QWidget* control, qorvel::TAlign align);
    qorvel::TAlign AlignOf(const QWidget* control) const;
    // Places the aligned children in the parent's contents rectangle now, or when the last
    // batch ends.
    void Realign();

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override;

signals:
    // The room the aligned children need changed (a scroll box resizes its contents).
    void MinimumChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QLayoutItem* item;
        qorvel::TAlign align;
        int order;  // registration order, the tie-break between equal edges
        QRect assigned;
    };
    // QLayout's own: Qt asks it where a widget sits among itemAt's items.
    int indexOf(const QWidget* control) const override;

    friend class TAlignBatch;

    std::vector<Entry> entries_;
    int nextOrder_ = 0;
    bool aligning_ = false;
    int batches_ = 0;
    bool pending_ = false;
    QSize lastMinimum_;
};

// Holds back the placing of one widget's aligned children while many are added or removed, and
// places them once when it ends: placing after each of n rows costs n times the whole list.
class TAlignBatch {
    Q_DISABLE_COPY(TAlignBatch)

public:
    explicit TAlignBatch(QWidget* parent);
    ~TAlignBatch();

private:
    QPointer<TAlignLayout> layout_;
};
