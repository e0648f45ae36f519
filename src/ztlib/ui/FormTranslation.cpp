/*
 * Translates the texts of a window's or frame's components through a TFileSearch and can record
 * each replaced text so that ReLoadOrginal can put it back. DilDosyasiYukle picks the path. For
 * the source-language file with no custom entries, only combo-box entries are looked up. Otherwise
 * a Walk visits the design components collected depth-first through containers. For each one it
 * sets the language font, then translates captions, hints, titles and the texts its kind carries.
 * When backing up a window, each change is appended as an RTranslatedObject to the window's
 * TFormTrsObject child. ReLoadOrginal replays those records in the order they were added.
 */
#include "ztlib/ui/FormTranslation.h"

#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWidget>

#include "platform/controls/ControlsButtons.h"
#include "platform/controls/ControlsEdits.h"
#include "platform/controls/ControlsLabels.h"
#include "platform/controls/ControlsMisc.h"
#include "platform/controls/ControlsPanels.h"
#include "ztlib/FileSearch.h"
#include "ztlib/LangCoding.h"
#include "ztlib/ui/ZTFormHeader.h"

namespace qorvel::trs {

namespace {

// CreateTranslatedObject and ReLoadOrginal both find the store among the window's direct children
// by this object name, so they must agree on it.
constexpr const char* kStoreName = "TranslatedObject1";

// Controls whose children are placed on them rather than owned by them.
bool isContainer(const QObject* o) {
    // A window is the walk's owner and a frame is walked by its own nested call, so neither counts
    // as a container here. Plain QWidget and QFrame count only when the exact class matches, not
    // their subclasses.
    const auto* w = qobject_cast<const QWidget*>(o);
    if (!w || w->isWindow() || qobject_cast<const TFrame*>(o))
        return false;
    const QMetaObject* mo = o->metaObject();
    return qobject_cast<const TsPanel*>(o) || qobject_cast<const TsScrollBox*>(o) ||
           qobject_cast<const QGroupBox*>(o) || mo == &QWidget::staticMetaObject ||
           mo == &QFrame::staticMetaObject;
}

QObjectList placedOn(const QObject* container) {
    // A scroll box's controls sit on its content widget, not directly on the box.
    if (const auto* box = qobject_cast<const TsScrollBox*>(container))
        return box->Content()->children();
    return container->children();
}

// Pre-order: each child is listed before the controls placed on it, so a panel comes ahead of its
// own controls.
void collectDesign(const QObject* owner, QList<QObject*>& out) {
    for (QObject* child : placedOn(owner)) {
        out << child;
        if (isContainer(child))
            collectDesign(child, out);
    }
}

QList<QObject*> designComponents(const QObject* owner) {
    QList<QObject*> list;
    collectDesign(owner, list);
    return list;
}

// The property `name` as published by `o`'s class, or an invalid one.
QMetaProperty publishedProperty(const QObject* o, const char* name) {
    if (!o)
        return {};
    // indexOfProperty finds only declared properties, inherited ones included; dynamic properties
    // set at run time are not found.
    const int index = o->metaObject()->indexOfProperty(name);
    return index < 0 ? QMetaProperty() : o->metaObject()->property(index);
}

void writeOrFail(const QMetaProperty& p, QObject* o, const QVariant& value) {
    // A read-only property and a rejected write both raise ETranslationError.
    if (!p.isWritable() || !p.write(o, value))
        throw ETranslationError(QStringLiteral("cannot set %1 of %2")
                                    .arg(QLatin1String(p.name()), o->objectName())
                                    .toStdString());
}

class Walk {
public:
    Walk(TFileSearch& search, TFormTrsObject* store) : search_(search), store_(store) {}

    void run(QWidget* control) {
        // The components are held as QPointer so that one destroyed while earlier ones are being
        // translated is skipped instead of dereferenced.
        QList<QPointer<QObject>> components;
        for (QObject* o : designComponents(control))
            components << o;
        for (const QPointer<QObject>& k : components) {
            if (!k)
                continue;
            SetFontsNameCharset(search_, k);
            kindRule(k);
            // A throw abandons only the rest of this caption group; texts already written stay.
            // Hints have their own group, so a caption failure does not stop them. kindRule sits
            // outside both groups, so its errors end the walk.
            try {
                strProp(k, "Caption");
                strProp(k, "TextHint");
                for (QObject* owned : OwnedComponents(k))
                    strProp(owned, "Caption");
                if (const QMetaProperty bound = publishedProperty(k, "BoundLabel"); bound.isValid())
                    strProp(bound.read(k).value<QObject*>(), "Caption");
                strProp(k, "Title");
            } catch (...) {
                // A component whose captions cannot all be set keeps the rest as they are.
            }
            try {
                strProp(k, "Hint");
                for (QObject* owned : OwnedComponents(k))
                    strProp(owned, "Hint");
            } catch (...) {
            }
            // A fixed-size label may cut its translated caption, so it gets an end ellipsis and
            // shows the full caption as its hint. This replaces any hint translated just above.
            if (auto* label = qobject_cast<TsLabel*>(k); label && !label->AutoSize()) {
                label->SetEllipsisPosition(epEndEllipsis);
                label->SetShowHint(true);
                label->SetHint(label->Caption());
            }
            if (auto* box = qobject_cast<TsCheckBox*>(k); box && !box->AutoSize()) {
                box->SetShowHint(true);
                box->SetHint(box->Caption());
            }
        }
    }

private:
    void kindRule(QObject* k) {
        // The combo named ComboLANG keeps its entries untouched.
        if (qobject_cast<QComboBox*>(k) && k->objectName() != QLatin1String("ComboLANG")) {
            strings(k, "Items");
        } else if (auto* header = qobject_cast<TZTFormHeader*>(k);
                   header && !header->Title().isEmpty()) {
            strProp(k, "Title");
        } else if (auto* tree = qobject_cast<QTreeWidget*>(k)) {
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                QTreeWidgetItem* node = *it;
                const QString text = node->text(0);
                if (text.isEmpty())
                    continue;
                // Tree node texts are looked up as they stand, without EncodeKey, and written back
                // even when unchanged.
                const QString result = search_.Find(text, true);
                if (store_) {
                    RTranslatedObject record;
                    // The record names the tree and leaves RefPropInfo invalid; ReLoadOrginal
                    // tells node records apart by that.
                    record.RefObject = tree;
                    record.RefNode = tree->indexFromItem(node);
                    record.RefPropValue = text;
                    store_->Add(std::move(record));
                }
                node->setText(0, result);
            }
        } else if (qobject_cast<TsMemo*>(k)) {
            strProp(k, "Text");
        } else if (auto* bar = qobject_cast<TsStatusBar*>(k)) {
            if (!bar->SimpleText().isEmpty())
                strProp(k, "SimpleText");
            const std::vector<TStatusPanel*> panels = bar->Panels();
            for (TStatusPanel* panel : panels)
                if (!panel->Text().isEmpty())
                    strProp(panel, "Text");
        } else if (auto* frame = qobject_cast<TFrame*>(k)) {
            // The nested call runs with BackupOriginal false, so a frame's texts are never
            // recorded in the window's store.
            DilDosyasiYukle(search_, frame, false);
        }
    }

    // TranslateStrProp: one text property of one object; skipped when the object lacks it.
    void strProp(QObject* o, const char* name) {
        const QMetaProperty p = publishedProperty(o, name);
        if (!p.isValid())
            return;
        // A published property of another type is an error, not a skip.
        if (p.metaType().id() != QMetaType::QString)
            throw ETranslationError(std::string(name) + " is not a text");
        const QString before = p.read(o).toString();
        QString result = search_.Find(lang::EncodeKey(before), true);
        // An unchanged result leaves the property unwritten and unrecorded.
        if (result == before)
            return;
        const int maxLen = search_.ActCapMaxLen();
        // Only tool-button captions are capped. With maxLen 10, a 14-character result becomes its
        // first 8 characters plus "..", 10 in all. With maxLen 1, max(0, -1) gives 0, so the
        // caption is just "..".
        if (qstrcmp(name, "Caption") == 0 && qobject_cast<QToolButton*>(o) && maxLen > 0 &&
            result.size() > maxLen)
            result = result.left(std::max(0, maxLen - 2)) + QStringLiteral("..");
        // The record is added before the write, so a write that throws still leaves a record
        // behind.
        if (store_) {
            RTranslatedObject record;
            record.RefObject = o;
            record.RefPropInfo = p;
            record.RefPropValue = before;
            store_->Add(std::move(record));
        }
        writeOrFail(p, o, lang::DecodeValue(result));
    }

    // TranslateStrings: every entry of one list property, keeping the selected entry.
    void strings(QObject* o, const char* name) {
        const QMetaProperty p = publishedProperty(o, name);
        if (!p.isValid())
            return;
        // Writing Items may move the selection, so the ItemIndex read here is written back after
        // the list.
        const QMetaProperty index = publishedProperty(o, "ItemIndex");
        const QVariant selected = index.isValid() ? index.read(o) : QVariant();
        QStringList list = p.read(o).toStringList();
        for (QString& entry : list) {
            const QString result = search_.Find(lang::EncodeKey(entry), true);
            // An empty result keeps the entry as it is and adds no record for it.
            if (result.isEmpty())
                continue;
            const QString text = lang::DecodeValue(result);
            if (store_) {
                RTranslatedObject record;
                record.RefObject = o;
                record.RefPropInfo = p;
                record.RefPropValue = entry;
                // The translated text is kept so that ReLoadOrginal can find this entry in the
                // list again.
                record.RefNewValue = text;
                record.RefIsStrings = true;
                store_->Add(std::move(record));
            }
            entry = text;
        }
        writeOrFail(p, o, list);
        if (index.isValid())
            writeOrFail(index, o, selected);
    }

    TFileSearch& search_;
    TFormTrsObject* store_;
};

// The source-language file changes nothing but the combo boxes' entries, looked up as they
// stand.
void sourceLanguagePass(TFileSearch& search, QWidget* control) {
    for (QObject* k : designComponents(control)) {
        if (!qobject_cast<QComboBox*>(k))
            continue;
        const QMetaProperty items = publishedProperty(k, "Items");
        if (!items.isValid())
            continue;
        const QMetaProperty index = publishedProperty(k, "ItemIndex");
        const QVariant selected = index.isValid() ? index.read(k) : QVariant();
        QStringList list = items.read(k).toStringList();
        // Each entry is written back as Find returns it, with no encoding, no empty check and no
        // record.
        for (QString& entry : list)
            entry = search.Find(entry, true);
        writeOrFail(items, k, list);
        if (index.isValid())
            writeOrFail(index, k, selected);
    }
}

}  // namespace

bool IsSourceLanguageFile(const QString& filename) {
    // With no separator both searches give -1, and mid(0) is the whole name. For example,
    // "lang/Türkçe.LNG" lowers its ASCII letters to "türkçe.lng" and matches. "TÜRKÇE.lng" becomes
    // "tÜrkÇe.lng" and does not, because Ü and Ç are not ASCII.
    const qsizetype slash = std::max(filename.lastIndexOf(u'/'), filename.lastIndexOf(u'\\'));
    QString name = filename.mid(slash + 1);
    for (QChar& c : name)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return name == QStringLiteral("türkçe.lng");
}

QList<QObject*> OwnedComponents(QObject* owner) {
    if (!owner)
        return {};
    const auto* w = qobject_cast<const QWidget*>(owner);
    // A container owns nothing, since its controls are design components of its window or frame.
    // Any other control owns its direct child objects.
    if ((w && w->isWindow()) || qobject_cast<const TFrame*>(owner))
        return designComponents(owner);
    if (isContainer(owner))
        return {};
    return owner->children();
}

void DilDosyasiYukle(TFileSearch& search, QWidget* Control, bool BackupOriginal) {
    if (!Control)
        return;
    // A non-empty SList_LangCust sends even the source-language file through the full walk.
    const bool overrides = search.SList_LangCust && !search.SList_LangCust->isEmpty();
    if (IsSourceLanguageFile(search.Filename()) && !overrides) {
        sourceLanguagePass(search, Control);
        return;
    }
    // Backup happens only for a top-level window. CreateTranslatedObject empties an existing
    // store, so only the latest backed-up translation can be undone.
    TFormTrsObject* store =
        BackupOriginal && Control->isWindow() ? CreateTranslatedObject(Control) : nullptr;
    Walk(search, store).run(Control);
}

void ReLoadOrginal(QWidget* Form) {
    if (!Form)
        return;
    auto* store = qobject_cast<TFormTrsObject*>(
        Form->findChild<QObject*>(QLatin1String(kStoreName), Qt::FindDirectChildrenOnly));
    if (!store)
        return;
    // TrsObject follows the record being restored, in the order the records were added.
    for (const auto& record : store->FTranslatedList) {
        store->TrsObject = record.get();
        QObject* o = record->RefObject;
        if (!o)
            continue;
        try {
            if (record->RefIsStrings) {
                const QMetaProperty index = publishedProperty(o, "ItemIndex");
                const QVariant selected = index.isValid() ? index.read(o) : QVariant();
                QStringList list = record->RefPropInfo.read(o).toStringList();
                // Only the first entry equal to the translated text goes back. If that text is no
                // longer in the list, the list is written back unchanged.
                const qsizetype at = list.indexOf(record->RefNewValue);
                if (at >= 0)
                    list[at] = record->RefPropValue;
                writeOrFail(record->RefPropInfo, o, list);
                if (index.isValid())
                    writeOrFail(index, o, selected);
            } else if (!record->RefPropInfo.isValid()) {
                auto* tree = qobject_cast<QTreeWidget*>(o);
                if (QTreeWidgetItem* node = tree ? tree->itemFromIndex(record->RefNode) : nullptr)
                    node->setText(0, record->RefPropValue);
            } else {
                writeOrFail(record->RefPropInfo, o, record->RefPropValue);
            }
        } catch (...) {
            // One text that cannot go back does not keep the others from it.
        }
    }
}

void SetFontsNameCharset(const TFileSearch& search, QObject* o) {
    if (!o || IsSourceLanguageFile(search.Filename()))
        return;
    const QString name = search.LngFontName().trimmed();
    if (name.isEmpty())
        return;
    try {
        const QMetaObject* mo = o->metaObject();
        for (int i = 0; i < mo->propertyCount(); ++i) {
            const QMetaProperty p = mo->property(i);
            // Only writable QFont properties are changed. The family is replaced while size and
            // style stay.
            if (p.metaType().id() != QMetaType::QFont || !p.isWritable())
                continue;
            // Fonts here carry no character set, so LngFontCharSet has nothing to change.
            QFont font = p.read(o).value<QFont>();
            font.setFamilies({search.LngFontName()});
            p.write(o, font);
        }
    } catch (...) {
    }
}

TFormTrsObject* CreateTranslatedObject(QWidget* Form) {
    if (auto* existing = qobject_cast<TFormTrsObject*>(
            Form->findChild<QObject*>(QLatin1String(kStoreName), Qt::FindDirectChildrenOnly))) {
        // Reusing the store keeps a single store per window and drops the records of any earlier
        // translation.
        existing->Clear();
        return existing;
    }
    auto* store = new TFormTrsObject(Form);
    store->setObjectName(QLatin1String(kStoreName));
    return store;
}

}  // namespace qorvel::trs

TFormTrsObject::TFormTrsObject(QObject* AOwner) : QObject(AOwner) {}

TFormTrsObject::~TFormTrsObject() {
    Clear();
}

void TFormTrsObject::Clear() {
    // Popping from the back frees the records last first.
    while (!FTranslatedList.empty())
        FTranslatedList.pop_back();
    TrsObject = nullptr;
}

RTranslatedObject* TFormTrsObject::Add(RTranslatedObject record) {
    FTranslatedList.push_back(std::make_unique<RTranslatedObject>(std::move(record)));
    // The unique_ptr owns the record on the heap, so this pointer stays valid when the vector
    // reallocates.
    TrsObject = FTranslatedList.back().get();
    return TrsObject;
}
