#include "ui/TLLanguageController.h"

#include "platform/lang/TLLanguage.h"

#include <QVariant>

TTLLanguageManager &TTLLanguageManager::Instance()
{
    static TTLLanguageManager *manager = new TTLLanguageManager;
    return *manager;
}

bool TTLLanguageManager::SetLanguage(int languageID, const QString &langFolder)
{
    const bool ok = TLSetLanguage(languageID, langFolder);
    emit LanguageChanged();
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
    FBindings.removeIf([](const TBinding &b) { return b.Target.isNull(); });
    for (const TBinding &b : std::as_const(FBindings))
        b.Target->setProperty(b.Property.constData(), TLText(b.ConstantName));
}

void TTLLanguageController::LanguageChanged()
{
    ApplyTexts();
    emit DKLangLanguageChanged();
}
