// The settings file read, changed and saved back. In memory: every value the input's own
// sections and keys name reads the same after saving, and the changed values read as set.
// One input in four also goes through the settings store and a real file.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "FuzzCheck.h"
#include "ztlib/ZtStorage.h"

namespace {

using qorvel::IniDocument;

const QString kStored = QString::fromLatin1(TZtStorage::SectionName);
// Names the program stores; values come from the input.
const QStringList kNames{"KPIP", "KPGUNCELLEMEPORT", "INSTALLTYPE", "WebAddress", "Parola"};

// What a value reads as once written: one line, without surrounding blanks.
QString asRead(QString value) {
    return value.replace(u'\r', u' ').replace(u'\n', u' ').trimmed();
}

struct Named {
    QStringList sections;
    QStringList keys;
};
Named namedIn(const QString& text) {
    Named n;
    for (QString line : QString(text).replace(u'\r', u'\n').split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']') && n.sections.size() < 16)
            n.sections << line.mid(1, line.size() - 2).trimmed();
        else if (line.contains(u'=') && n.keys.size() < 32)
            n.keys << line.left(line.indexOf(u'=')).trimmed();
    }
    n.sections << kStored;
    return n;
}

QStringList valuesFrom(const QString& text) {
    QStringList values = text.split(u'\n');
    values.resize(kNames.size());
    return values;
}

void checkInMemory(const QByteArray& bytes) {
    const IniDocument before = IniDocument::parseUtf8(bytes);
    IniDocument doc = before;
    const QString text = QString::fromUtf8(bytes);
    const QStringList values = valuesFrom(text);
    for (qsizetype i = 0; i < kNames.size(); ++i)
        doc.setValue(kStored, kNames[i], values[i]);

    const QByteArray saved = doc.serialize();
    const IniDocument after = IniDocument::parseUtf8(saved);
    // Once read, a file saves as it was read (the first save may still carry blanks that a
    // read trims).
    const QByteArray resaved = after.serialize();
    FUZZ_CHECK(IniDocument::parseUtf8(resaved).serialize() == resaved);
    for (qsizetype i = 0; i < kNames.size(); ++i)
        FUZZ_CHECK(after.value(kStored, kNames[i]) == asRead(values[i]));
    const Named named = namedIn(text);
    for (const QString& section : named.sections)
        for (const QString& key : named.keys)
            if (section.compare(kStored, Qt::CaseInsensitive) != 0 ||
                !kNames.contains(key, Qt::CaseInsensitive))
                FUZZ_CHECK(after.value(section, key) == before.value(section, key));
}

// The store over a real file: what it saved, a second store reads back.
void checkThroughTheStore(const QByteArray& bytes) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    const QStringList values = valuesFrom(QString::fromUtf8(bytes));
    auto configure = [](TZtStorage& store) {
        for (const QString& name : kNames)
            store.StoredValues().Add(name, QStringLiteral("-1"), name == QLatin1String("Parola"));
    };
    TZtStorage store;
    configure(store);
    FUZZ_CHECK(store.SetFileName(path));
    for (qsizetype i = 0; i < kNames.size(); ++i)
        store.SetValue(kNames[i], values[i]);
    bool fits = true;
    for (qsizetype i = 0; i < kNames.size(); ++i)
        fits = fits && qorvel::fitsUtf8(store.StoredValues().FindItem(kNames[i])->Value);
    // A value the file cannot hold is refused, and the file stays as it was.
    FUZZ_CHECK(store.SaveValues() == fits);
    if (!fits) {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::ReadOnly) && file.readAll() == bytes);
        return;
    }

    TZtStorage again;
    configure(again);
    FUZZ_CHECK(again.SetFileName(path));
    for (qsizetype i = 0; i < kNames.size(); ++i) {
        // An encoded value is stored scrambled; the scrambled form is what reading trims.
        const TStoredValue* item = store.StoredValues().FindItem(kNames[i]);
        const QString stored = asRead(item->Value);
        const QString expected = item->Encode ? TStoredValue::EnDeCrypt(stored) : stored;
        FUZZ_CHECK(again.GetValue(kNames[i]).toString() == expected);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    checkInMemory(bytes);
    if ((data[0] & 3) == 0)
        checkThroughTheStore(bytes);
    return 0;
}
