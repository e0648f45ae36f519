#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The folder selection dialog: Title, the chosen Directory, Execute shows it modally.
class TSelectDirectory : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TSelectDirectory)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)

public:
    explicit TSelectDirectory(QObject* owner = nullptr);
    ~TSelectDirectory() override;

    QString Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    QString Directory;

    // True when the user chose a folder (then in Directory).
    bool Execute();
    // Where the dialog opens: Directory, else the user's download folder, else home.
    QString StartFolder() const;

    // Tests answer the dialog here instead of on the screen: nullopt is a cancel.
    using Answerer = std::function<std::optional<QString>(const TSelectDirectory&)>;
    static Answerer SetAnswerer(Answerer answerer);  // returns the previous one

private:
    QString FTitle;
};
