// Language changes at run time. The manager makes a language current and tells
// the whole process; each window keeps a controller that re-reads the texts of
// its controls by constant name and then raises the window's own
// language-changed event for whatever a window composes itself.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class TTLLanguageManager : public QObject
{
    Q_OBJECT
public:
    static TTLLanguageManager &Instance();

    // Makes a language current (see TLSetLanguage) and announces it. The
    // announcement goes out whatever the outcome: a failed change falls back to
    // English, which changes the texts just as well.
    bool SetLanguage(int languageID, const QString &langFolder);

signals:
    // Raised in the thread that changed the language; controllers living in the
    // user-interface thread receive it there.
    void LanguageChanged();

private:
    TTLLanguageManager() = default;
};

class TTLLanguageController : public QObject
{
    Q_OBJECT
public:
    // Attached to (and owned by) the window it serves.
    explicit TTLLanguageController(QObject *window);

    // Binds a property of an object of the window ("text", "windowTitle",
    // "toolTip", "title", "placeholderText" ...) to a localisation constant and
    // sets the current text at once.
    void AddProperty(QObject *target, const char *property, const QString &constantName);
    // Re-reads every bound text; objects destroyed since are dropped.
    void ApplyTexts();

signals:
    // The window's language-changed event, after the bound texts were re-read.
    void DKLangLanguageChanged();

private slots:
    void LanguageChanged();

private:
    struct TBinding
    {
        QPointer<QObject> Target;
        QByteArray Property;
        QString ConstantName;
    };
    QList<TBinding> FBindings;
};
