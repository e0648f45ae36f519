#pragma once

#include <QList>
#include <QMetaProperty>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

class QWidget;
class TFileSearch;

// One text that a translation replaced.
struct RTranslatedObject {
    // What was changed: a component, an object held by one (a bound label, a status panel),
    // or, for a tree node, the tree.
    QPointer<QObject> RefObject;
    // The property changed (for a list entry, the list property); invalid for a tree node.
    QMetaProperty RefPropInfo;
    QString RefPropValue;  // the text before translation
    QString RefNewValue;   // the text put in its place; list entries only
    bool RefIsStrings = false;
    // The tree node, for a record of one; it goes invalid when the node is removed.
    QPersistentModelIndex RefNode;
};

// The store of a window's replaced texts, owned by the window as "TranslatedObject1".
class TFormTrsObject : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TFormTrsObject)

public:
    explicit TFormTrsObject(QObject* AOwner = nullptr);
    ~TFormTrsObject() override;

    const std::vector<std::unique_ptr<RTranslatedObject>>& TranslatedList() const {
        return FTranslatedList;
    }
    // Frees every record, last first.
    void Clear();
    // Appends a record; it becomes TrsObject.
    RTranslatedObject* Add(RTranslatedObject record);

    std::vector<std::unique_ptr<RTranslatedObject>> FTranslatedList;
    RTranslatedObject* TrsObject = nullptr;  // the record handled last
};

// The window translation over a language component (TFileSearch).
//
// Which components a window owns. A window's design owns every control in it, however deep:
// a label on the header bar or a button on a panel is as much the window's as the panel is.
// Qt makes such a control the child of its container, so the walk takes, in creation order,
// the window's (or frame's) children and, right after each panel, header bar, scroll box or
// plain container, the controls placed on it (and so on down); that is the order a design
// lists them in, and without it the texts on panels would stay untranslated. A frame's own
// controls belong to the frame and are walked by the frame's nested call. Any other control
// owns its child objects (the "components that K owns" of the caption and hint groups).
namespace qorvel::trs {

// A text property the walk must change cannot be changed (read-only, or not a text).
class ETranslationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Translates every text of the components `Control` owns (see the rules in the .cpp), sets
// the language font on them, and with BackupOriginal (for a window) records what it replaced
// in the window's "TranslatedObject1". An error in a component's caption or hint texts is
// passed over; an error in a kind's own texts ends the walk (as ETranslationError).
void DilDosyasiYukle(TFileSearch& search, QWidget* Control, bool BackupOriginal);

// Puts back the texts the last backed-up translation of `Form` recorded; the records stay.
void ReLoadOrginal(QWidget* Form);

// Sets the language's font name on every font property of `o` (not for the source language).
void SetFontsNameCharset(const TFileSearch& search, QObject* o);

// The window's store "TranslatedObject1", emptied; made (owned by the window) when missing.
TFormTrsObject* CreateTranslatedObject(QWidget* Form);

// True for the source language's own file: its name (after the last "/" or "\"), with ASCII
// letters lowered, is "türkçe.lng".
bool IsSourceLanguageFile(const QString& filename);

// The components `owner` owns, in order (see above).
QList<QObject*> OwnedComponents(QObject* owner);

}  // namespace qorvel::trs
