// File-mask categories: named groups of masks ("Images", "Code", ...) shared
// by every mask combo box of the program and by the folder statistics, kept
// in [DefaultMaskCategoriesEx] of the main ini together with the user's
// recent mask texts.
#pragma once

#include "platform/core/TLExceptions.h"

#include <QComboBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TMemIniFile;

class TFileCategory
{
public:
    // A blank internal name falls back to the display name.
    TFileCategory(const QString &AName, const QString &AInternalName);

    const QString &InternalName() const { return FInternalName; }
    const QString &Name() const { return FName; }
    const QStringList &Masks() const { return FMasks; }
    int32_t IndexInList() const { return FIndexInList; }
    void SetIndexInList(int32_t value) { FIndexInList = value; }

    // Masks are kept trimmed and in lower case.
    void AddMask(const QString &AMask);
    // Case-insensitive, any mask of the list; no masks match nothing.
    bool MatchesFile(const QString &AFileName) const;

private:
    QString FInternalName;
    QString FName;
    QStringList FMasks;
    int32_t FIndexInList = -1;
};

class TFileCategoryManager
{
public:
    // The one manager of the process, made with the eleven built-in
    // categories on first use.
    static TFileCategoryManager *Instance();

    // Raises EArgumentOutOfRangeException outside 0 .. Count() - 1.
    TFileCategory *GetCategory(int32_t index) const;
    TFileCategory *Categories(int32_t index) const { return GetCategory(index); }
    int32_t GetCount() const;
    int32_t Count() const { return GetCount(); }

    TFileCategory *AddCategory(const QString &AName, const QString &AInternalName);
    void AddDefaultCategories();
    // The first category in list order that takes the name; nullptr when none.
    TFileCategory *FindCategoryForFile(const QString &AFileName) const;

    // Both work on the in-memory copy only (the caller writes it back) and
    // do nothing without a file object.
    void LoadFromIni(TMemIniFile *AIniFile);
    void SaveToIni(TMemIniFile *AIniFile);

    // The current language's text for a built-in internal name (any case),
    // otherwise AName.
    static QString LocalizedName(const QString &AInternalName, const QString &AName);

private:
    TFileCategoryManager() = default;
    void AddDefaultCategory(const char *langConst, const QString &AInternalName, const QString &masks);

    static std::unique_ptr<TFileCategoryManager> FInstance;
    static std::vector<std::unique_ptr<TFileCategory>> FCategories;
};

// A combo box that reports when its list is about to open, so the mask
// helper can put the category entries back first.
class TMaskComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TMaskComboBox(QWidget *parent = nullptr);
    void showPopup() override;

signals:
    void DropDown();
};

// Turns a combo box into a mask chooser: one entry per category, then the
// user's recent mask texts. The helper lives as a child of its combo box
// (object name "MaskComboBoxHelper"); the history and the ini it is written
// to are shared by all combo boxes of the process.
class TMaskComboBoxHelper : public QObject
{
    Q_OBJECT
public:
    // The helper of a combo box, made on first use.
    static TMaskComboBoxHelper *For(QComboBox *combo);

    QComboBox *Combo() const { return FCombo; }

    void TakeOverComboBox(const QString &AIniPath, bool ForceUpdateFromIni);
    void UpdateFilterStringsItem(const QString &NewItem);
    QString ReturnFilterStringsFromSelection(const QString &SelectedString) const;
    static QString CreateDefaultFilterStringCategory(const QString &AInternalName, const QString &AName,
                                                     const QStringList &Values);
    void MaskComboBoxSelect(QObject *Sender);
    void MaskComboBoxDropDown(QObject *Sender);

    // Recent mask texts, newest first, compared without regard to case;
    // made by the first take-over.
    static std::unique_ptr<QStringList> FilterStrings;
    // The ini given to the last take-over; the history is written there.
    static QString LastUsedIni;

private:
    explicit TMaskComboBoxHelper(QComboBox *combo);
    QComboBox *FCombo;
    bool FEventsInstalled = false;
};
