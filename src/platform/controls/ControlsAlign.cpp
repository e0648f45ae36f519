#include "platform/controls/ControlsAlign.h"

#include <QWidgetItem>
#include <algorithm>

namespace qorvel {

void ApplyAlign(QWidget* control, TAlign align) {
    QWidget* parent = control->parentWidget();
    if (!parent || control->isWindow())
        return;
    if (TAlignLayout* layout = TAlignLayout::Of(parent, align != alNone))
        layout->SetAlign(control, align);
}

}  // namespace qorvel

using qorvel::TAlign;

TAlignLayout::TAlignLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    // Fixed-size windows keep the size their design gives them.
    setSizeConstraint(QLayout::SetNoConstraint);
    parent->installEventFilter(this);
}

TAlignLayout::~TAlignLayout() {
    for (Entry& e : entries_) {
        if (QWidget* w = e.item->widget())
            w->removeEventFilter(this);
        delete e.item;
    }
}

TAlignLayout* TAlignLayout::Of(QWidget* parent, bool create) {
    if (auto* layout = qobject_cast<TAlignLayout*>(parent->layout()))
        return layout;
    if (!create || parent->layout())
        return nullptr;
    return new TAlignLayout(parent);
}

int TAlignLayout::indexOf(const QWidget* control) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].item->widget() == control)
            return int(i);
    return -1;
}

void TAlignLayout::SetAlign(QWidget* control, TAlign align) {
    const int index = indexOf(control);
    if (align == qorvel::alNone) {
        if (index >= 0) {
            control->removeEventFilter(this);
            delete entries_[size_t(index)].item;
            entries_.erase(entries_.begin() + index);
        }
    } else if (index >= 0) {
        entries_[size_t(index)].align = align;
    } else {
        addChildWidget(control);
        entries_.push_back({new QWidgetItem(control), align, nextOrder_++, QRect()});
        control->installEventFilter(this);
    }
    invalidate();
    Realign();
}

TAlign TAlignLayout::AlignOf(const QWidget* control) const {
    const int index = indexOf(control);
    return index < 0 ? qorvel::alNone : entries_[size_t(index)].align;
}

void TAlignLayout::addItem(QLayoutItem* item) {
    // Items that come in through the plain layout interface fill the client area.
    entries_.push_back({item, qorvel::alClient, nextOrder_++, QRect()});
    if (QWidget* w = item->widget())
        w->installEventFilter(this);
}

QLayoutItem* TAlignLayout::itemAt(int index) const {
    return index >= 0 && index < int(entries_.size()) ? entries_[size_t(index)].item : nullptr;
}

QLayoutItem* TAlignLayout::takeAt(int index) {
    if (index < 0 || index >= int(entries_.size()))
        return nullptr;
    QLayoutItem* item = entries_[size_t(index)].item;
    if (QWidget* w = item->widget())
        w->removeEventFilter(this);
    entries_.erase(entries_.begin() + index);
    return item;
}

int TAlignLayout::count() const {
    return int(entries_.size());
}

QSize TAlignLayout::sizeHint() const {
    return minimumSize();
}

QSize TAlignLayout::minimumSize() const {
    int width = 0;
    int height = 0;
    for (const Entry& e : entries_) {
        const QWidget* w = e.item->widget();
        if (!w || w->isHidden())
            continue;
        if (e.align == qorvel::alTop || e.align == qorvel::alBottom)
            height += w->height();
        else if (e.align == qorvel::alLeft || e.align == qorvel::alRight)
            width += w->width();
    }
    return QSize(width, height);
}

Qt::Orientations TAlignLayout::expandingDirections() const {
    return Qt::Horizontal | Qt::Vertical;
}

void TAlignLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Realign();
}

void TAlignLayout::Realign() {
    QWidget* parent = parentWidget();
    if (!parent || aligning_)
        return;
    if (batches_ > 0) {
        pending_ = true;
        return;
    }
    pending_ = false;
    aligning_ = true;
    QRect rest = parent->contentsRect();

    auto placed = [&](TAlign align) {
        std::vector<Entry*> list;
        for (Entry& e : entries_) {
            QWidget* w = e.item->widget();
            if (e.align == align && w && !w->isHidden())
                list.push_back(&e);
        }
        auto key = [align](const Entry* e) {
            const QRect g = e->item->widget()->geometry();
            switch (align) {
                case qorvel::alTop:
                    return g.top();
                case qorvel::alBottom:
                    return -(g.top() + g.height());
                case qorvel::alLeft:
                    return g.left();
                case qorvel::alRight:
                    return -(g.left() + g.width());
                default:
                    return 0;
            }
        };
        std::stable_sort(list.begin(), list.end(), [&](const Entry* a, const Entry* b) {
            const int ka = key(a), kb = key(b);
            return ka != kb ? ka < kb : a->order < b->order;
        });
        return list;
    };
    // Long lists realign often; a control already in place is not moved again.
    auto place = [](Entry* e, const QRect& g) {
        e->assigned = g;
        if (e->item->widget()->geometry() != g)
            e->item->widget()->setGeometry(g);
    };

    for (Entry* e : placed(qorvel::alTop)) {
        const int h = e->item->widget()->height();
        place(e, QRect(rest.left(), rest.top(), rest.width(), h));
        rest.setTop(rest.top() + h);
    }
    for (Entry* e : placed(qorvel::alBottom)) {
        const int h = e->item->widget()->height();
        place(e, QRect(rest.left(), rest.bottom() + 1 - h, rest.width(), h));
        rest.setBottom(rest.bottom() - h);
    }
    for (Entry* e : placed(qorvel::alLeft)) {
        const int w = e->item->widget()->width();
        place(e, QRect(rest.left(), rest.top(), w, std::max(0, rest.height())));
        rest.setLeft(rest.left() + w);
    }
    for (Entry* e : placed(qorvel::alRight)) {
        const int w = e->item->widget()->width();
        place(e, QRect(rest.right() + 1 - w, rest.top(), w, std::max(0, rest.height())));
        rest.setRight(rest.right() - w);
    }
    for (Entry* e : placed(qorvel::alClient))
        place(e,
              QRect(rest.topLeft(), QSize(std::max(0, rest.width()), std::max(0, rest.height()))));
    aligning_ = false;

    const QSize minimum = minimumSize();
    if (minimum != lastMinimum_) {
        lastMinimum_ = minimum;
        emit MinimumChanged();
    }
}

bool TAlignLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            Realign();
        return false;
    }
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize: {
            const int index = indexOf(static_cast<QWidget*>(watched));
            if (index >= 0 && !aligning_ &&
                static_cast<QWidget*>(watched)->geometry() != entries_[size_t(index)].assigned)
                Realign();
            break;
        }
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            Realign();
            break;
        default:
            break;
    }
    return false;
}

TAlignBatch::TAlignBatch(QWidget* parent) : layout_(TAlignLayout::Of(parent, true)) {
    if (layout_)
        ++layout_->batches_;
}

TAlignBatch::~TAlignBatch() {
    if (layout_ && --layout_->batches_ == 0 && layout_->pending_)
        layout_->Realign();
}
