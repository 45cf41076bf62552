/*
 * Switches the current language and passes the change on in two steps. The LanguageChanged signal
 * goes out first: each controller re-reads its bound properties and then raises
 * DKLangLanguageChanged. After that, if the application is a QApplication, a LanguageChange event
 * is sent to every widget.
 */
#include "ui/TLLanguageController.h"

#include "platform/lang/TLLanguage.h"

#include <QApplication>
#include <QEvent>
#include <QVariant>
#include <QWidget>

// Created on first use and never deleted, so the reference stays valid even for objects destroyed
// late at exit.
TTLLanguageManager &TTLLanguageManager::Instance()
{
    static TTLLanguageManager *manager = new TTLLanguageManager;
    return *manager;
}

bool TTLLanguageManager::SetLanguage(int languageID, const QString &langFolder)
{
    const bool ok = TLSetLanguage(languageID, langFolder);
    emit LanguageChanged();
    // Dialogs that read their captions themselves do so on Qt's own
    // language-change event.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget *w : widgets) {
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(w, &change);
        }
    }
    return ok;
}

TTLLanguageController::TTLLanguageController(QObject *window) : QObject(window)
{
    connect(&TTLLanguageManager::Instance(), &TTLLanguageManager::LanguageChanged, this,
            &TTLLanguageController::LanguageChanged);
}

void TTLLanguageController::AddProperty(QObject *target, const char *property, const QString &constantName)
{
    if (!target || !property)
        return;
    FBindings.append(TBinding{target, QByteArray(property), constantName});
    target->setProperty(property, TLText(constantName));
}

void TTLLanguageController::ApplyTexts()
{
    // Dropping destroyed targets first is what lets the loop below use each target without a null
    // check.
    FBindings.removeIf([](const TBinding &b) { return b.Target.isNull(); });
    for (const TBinding &b : std::as_const(FBindings))
        b.Target->setProperty(b.Property.constData(), TLText(b.ConstantName));
}

void TTLLanguageController::LanguageChanged()
{
    ApplyTexts();
    emit DKLangLanguageChanged();
}
