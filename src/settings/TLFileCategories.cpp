/*
 * Maintains the list of file categories (named sets of masks) and a history of typed filters,
 * keeps both in the ini file and offers them in combo boxes. TMaskComboBoxHelper::TakeOverComboBox
 * loads them through TFileCategoryManager::LoadFromIni, then UpdateFilterStringsItem fills the box
 * with "[Name] masks" entries followed by the history. When the user picks a bracketed entry,
 * MaskComboBoxSelect replaces it with the bare masks. Categories, history and the last ini path
 * are static, so all helpers share them. Changes to the ini go through TLockedIniUpdate, which
 * needs Commit to reach the disk.
 */
#include "settings/TLFileCategories.h"

#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLPathMatch.h"


#include <algorithm>

namespace {

// The section in use. SectionOld is only searched for a history to carry over and then erased.
const QString SectionEx = QStringLiteral("DefaultMaskCategoriesEx");
const QString SectionOld = QStringLiteral("DefaultMaskCategories");
const QString KeyCount = QStringLiteral("Count");
const QString KeyUserFilter = QStringLiteral("UserFilterString");
// A history entry can itself be a ";" list, so entries need another separator: "*.jpg;*.png%*.txt"
// holds two.
constexpr QChar HistoryDelimiter = u'%';
constexpr qsizetype MaxFilterStrings = 40;
// Writers of the shared main ini wait this long for another process's
// read-modify-write before giving up.
constexpr int LockTimeoutMs = 5000;

// InternalName is the fixed identity that goes into the ini; LangConst is looked up through TLText
// for the visible name, so the two must stay paired.
struct TBuiltInCategory
{
    const char *LangConst;
    const char *InternalName;
    const char *Masks;
};

// Order matters, because FindCategoryForFile returns the first match: "*.ts" is listed under both
// videomask and codemask, and a .ts file gets videomask. "*.*" stands last so that it does not
// hide the specific categories.
const TBuiltInCategory BuiltInCategories[] = {
    {"TLMaskCatImages", "imagesmask", "*.jpg;*.jpeg;*.png;*.gif;*.bmp;*.tif;*.tiff;*.ico;*.webp;*.heic;*.raw"},
    {"TLMaskCatVideo", "videomask", "*.mp4;*.mkv;*.avi;*.mov;*.flv;*.wmv;*.mpeg;*.mpg;*.m4v;*.ts;*.webm"},
    {"TLMaskCatAudio", "audiomask", "*.mp3;*.wav;*.flac;*.aac;*.ogg;*.wma;*.m4a;*.aiff"},
    {"TLMaskCatDocuments", "documentsmask",
     "*.doc;*.docx;*.dot;*.xls;*.xlsx;*.ppt;*.pptx;*.pdf;*.txt;*.rtf;*.odt;*.ods;*.odp"},
    {"TLMaskCatArchives", "archivesmask", "*.zip;*.rar;*.7z;*.tar;*.gz;*.bz2;*.iso;*.dmg"},
    {"TLMaskCatDatabases", "databasesmask", "*.mdb;*.accdb;*.sqlite;*.db;*.db3;*.sql;*.fdb;*.ldf;*.ibd"},
    {"TLMaskCat3DCAD", "cadmask", "*.3ds;*.obj;*.stl;*.fbx;*.dae;*.max;*.blend;*.dxf;*.dwg;*.iges;*.step;*.stp"},
    {"TLMaskCatCode", "codemask",
     "*.pas;*.cpp;*.c;*.h;*.cs;*.js;*.ts;*.java;*.py;*.rb;*.php;*.html;*.css;*.json;*.xml;*.bat;*.sh;*.ps1"},
    {"TLMaskCatFonts", "fontsmask", "*.ttf;*.otf;*.woff;*.woff2;*.fon"},
    {"TLMaskCatConfigSys", "configmask", "*.ini;*.cfg;*.conf;*.log;*.dat;*.bak;*.tmp;*.reg"},
    {"TLMaskCatAll", "allmask", "*.*"},
};

// This exact text is also what UpdateFilterStringsItem compares a typed filter with to recognise a
// category.
QString JoinedMasks(const TFileCategory &c)
{
    return c.Masks().join(u';');
}

// Adds every non-blank piece of a ";" list as a mask.
void AddMaskList(TFileCategory &c, const QString &masks)
{
    for (const QString &piece : masks.split(u';'))
        if (!piece.trimmed().isEmpty())
            c.AddMask(piece);
}

// Fills the history from its stored text: newest first, no duplicates
// (compared without regard to case), no empty entries.
void FillHistory(QStringList &list, const QString &text)
{
    // Of two entries that differ only in case, the earlier and thus newer one stays. The length is
    // not limited here; TakeOverComboBox trims the list afterwards.
    for (const QString &item : DelimitedTextToList(text, HistoryDelimiter)) {
        if (item.isEmpty())
            continue;
        if (!list.contains(item, Qt::CaseInsensitive))
            list << item;
    }
}

// One read-modify-write of the shared main ini, under its advisory lock.
// Another process holds the lock only for the moment of its own write, so a
// short bounded wait is enough; past it the change is not written.
class TLockedIniUpdate
{
public:
    explicit TLockedIniUpdate(const QString &path) : FLock(path)
    {
        // The lock is taken before the file is read, so that no other holder of it can write
        // between this read and Commit. When the wait runs out, Ini() still delivers the values
        // for reading, but Commit writes nothing.
        FLock.TryLockFor(LockTimeoutMs);
        try {
            FIni = std::make_unique<TMemIniFile>(path);
            // Kept as the ini object's own text rather than the file's bytes, so mere formatting
            // differences do not count as a change in Commit.
            FOriginal = FIni->ToText();
        } catch (const Exception &) {
            // A failed read leaves Ini() null; callers must test it.
            FIni.reset();
        }
    }
    TMemIniFile *Ini() const { return FIni.get(); }
    // Writes the copy back when it changed; failures are not reported, as
    // nothing of the user's work depends on these values reaching the disk.
    void Commit()
    {
        if (!FIni || !FLock.IsLocked() || FIni->ToText() == FOriginal)
            return;
        try {
            FIni->UpdateFile();
        } catch (const Exception &) {
        }
    }

private:
    // Declared before FIni and so destroyed after it: the lock object outlives the ini copy it
    // protects.
    TIniFileLock FLock;
    std::unique_ptr<TMemIniFile> FIni;
    QByteArray FOriginal;
};

} // namespace

// ---------------------------------------------------------------------------
// TFileCategory

TFileCategory::TFileCategory(const QString &AName, const QString &AInternalName)
    : FInternalName(AInternalName.trimmed().isEmpty() ? AName : AInternalName), FName(AName)
{
}

// Stores " *.JPG " as "*.jpg". Blank masks are not filtered out here; AddMaskList does that before
// calling.
void TFileCategory::AddMask(const QString &AMask)
{
    FMasks << AMask.trimmed().toLower();
}

// Without masks a category matches nothing; otherwise one call tests the whole joined list.
bool TFileCategory::MatchesFile(const QString &AFileName) const
{
    if (FMasks.isEmpty())
        return false;
    return PathMatchSpec(AFileName, FMasks.join(u';'));
}

// ---------------------------------------------------------------------------
// TFileCategoryManager

std::unique_ptr<TFileCategoryManager> TFileCategoryManager::FInstance;
// Holding pointers keeps each category at its address while the vector grows; only clearing the
// list, as LoadFromIni does, ends their life.
std::vector<std::unique_ptr<TFileCategory>> TFileCategoryManager::FCategories;

// The first call creates the manager with the built-in categories, so there is a usable list even
// before an ini is loaded.
TFileCategoryManager *TFileCategoryManager::Instance()
{
    if (!FInstance) {
        FInstance.reset(new TFileCategoryManager());
        FInstance->AddDefaultCategories();
    }
    return FInstance.get();
}

// The category stays owned by the list, so don't keep the pointer across a LoadFromIni.
TFileCategory *TFileCategoryManager::GetCategory(int32_t index) const
{
    if (index < 0 || size_t(index) >= FCategories.size())
        throw EArgumentOutOfRangeException(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FCategories[size_t(index)].get();
}

int32_t TFileCategoryManager::GetCount() const
{
    return int32_t(FCategories.size());
}

TFileCategory *TFileCategoryManager::AddCategory(const QString &AName, const QString &AInternalName)
{
    FCategories.push_back(std::make_unique<TFileCategory>(AName, AInternalName));
    TFileCategory *c = FCategories.back().get();
    // Set after the push, so the first category gets index 0.
    c->SetIndexInList(GetCount() - 1);
    return c;
}

void TFileCategoryManager::AddDefaultCategory(const char *langConst, const QString &AInternalName, const QString &masks)
{
    TFileCategory *c = AddCategory(TLText(langConst), AInternalName);
    AddMaskList(*c, masks);
}

void TFileCategoryManager::AddDefaultCategories()
{
    for (const TBuiltInCategory &b : BuiltInCategories)
        AddDefaultCategory(b.LangConst, QString::fromLatin1(b.InternalName), QString::fromLatin1(b.Masks));
}

TFileCategory *TFileCategoryManager::FindCategoryForFile(const QString &AFileName) const
{
    for (const auto &c : FCategories)
        if (c->MatchesFile(AFileName))
            return c.get();
    return nullptr;
}

// Replaces the whole category list and may also change AIniFile: the old section goes, and a
// missing list is written with the defaults. These changes stay in memory until the caller commits
// them.
void TFileCategoryManager::LoadFromIni(TMemIniFile *AIniFile)
{
    if (!AIniFile)
        return;
    FCategories.clear();

    bool hadOldSection = false;
    QString oldHistory;
    if (AIniFile->SectionExists(SectionOld)) {
        hadOldSection = true;
        // Read before the section is erased, as the history would go with it.
        oldHistory = AIniFile->ReadString(SectionOld, KeyUserFilter, QString());
        AIniFile->EraseSection(SectionOld);
    }

    // The count comes from a file anyone can edit: a negative one counts as
    // none (the built-in list comes back), and one larger than the keys the
    // section holds cannot describe real entries, so the loop stays bounded.
    int32_t n = AIniFile->ReadInteger(SectionEx, KeyCount, 0);
    // A list written by SaveToIni is never cut by this: it has three keys per category plus the
    // count and the history, so 11 categories make 35 keys.
    n = std::clamp<int32_t>(n, 0, int32_t(AIniFile->ReadSection(SectionEx).size()));

    if (n != 0) {
        for (int32_t i = 0; i < n; ++i) {
            const QString idx = QString::number(i);
            const QString name = AIniFile->ReadString(SectionEx, QStringLiteral("Name_") + idx, QString());
            QString internal = AIniFile->ReadString(SectionEx, QStringLiteral("InternalName_") + idx, QString());
            if (internal.trimmed().isEmpty())
                internal = name;
            TFileCategory *c = AddCategory(name, internal);
            AddMaskList(*c, AIniFile->ReadString(SectionEx, QStringLiteral("Extensions_") + idx, QString()));
        }
        // With categories present, the history in SectionEx counts and the one from the old
        // section is not used.
        return;
    }

    AddDefaultCategories();
    SaveToIni(AIniFile);
    // A history written before the categories ever were (an ini made after
    // the first take-over) is kept; only the older section's one replaces it.
    if (hadOldSection)
        AIniFile->WriteString(SectionEx, KeyUserFilter, oldHistory);
}

// Rewrites the section from the category list, in memory only; the history shares the section and
// has to be carried across the erase.
void TFileCategoryManager::SaveToIni(TMemIniFile *AIniFile)
{
    if (!AIniFile)
        return;
    const QString history = AIniFile->ReadString(SectionEx, KeyUserFilter, QString());
    // Erasing first removes leftovers of a longer list: going from 12 categories to 11 would
    // otherwise leave Name_11 and its companions behind.
    AIniFile->EraseSection(SectionEx);
    AIniFile->WriteInteger(SectionEx, KeyCount, GetCount());
    for (int32_t i = 0; i < GetCount(); ++i) {
        const TFileCategory &c = *FCategories[size_t(i)];
        const QString idx = QString::number(i);
        AIniFile->WriteString(SectionEx, QStringLiteral("Name_") + idx, c.Name());
        AIniFile->WriteString(SectionEx, QStringLiteral("InternalName_") + idx, c.InternalName());
        AIniFile->WriteString(SectionEx, QStringLiteral("Extensions_") + idx, JoinedMasks(c));
    }
    AIniFile->WriteString(SectionEx, KeyUserFilter, history);
}

// The name in the ini is in the language that was active when it was saved. Looking up the
// internal name gives built-in categories their current translation; others keep the stored name.
QString TFileCategoryManager::LocalizedName(const QString &AInternalName, const QString &AName)
{
    for (const TBuiltInCategory &b : BuiltInCategories)
        if (AInternalName.compare(QLatin1String(b.InternalName), Qt::CaseInsensitive) == 0)
            return TLText(b.LangConst);
    return AName;
}

// ---------------------------------------------------------------------------
// TMaskComboBox

TMaskComboBox::TMaskComboBox(QWidget *parent) : QComboBox(parent) {}

void TMaskComboBox::showPopup()
{
    // Emitted before the base call, so a directly connected slot can refill the list before it is
    // shown.
    emit DropDown();
    QComboBox::showPopup();
}

// ---------------------------------------------------------------------------
// TMaskComboBoxHelper

std::unique_ptr<QStringList> TMaskComboBoxHelper::FilterStrings;
// Set by the latest TakeOverComboBox of any helper; new history entries are written to this file,
// whichever combo box they come from.
QString TMaskComboBoxHelper::LastUsedIni;

// The combo box is the parent and deletes the helper with itself. The object name is what For
// searches by, so both places must use the same one.
TMaskComboBoxHelper::TMaskComboBoxHelper(QComboBox *combo) : QObject(combo), FCombo(combo)
{
    setObjectName(QStringLiteral("MaskComboBoxHelper"));
}

// Gives each combo box a single helper: a second call finds the first one, and with it the
// FEventsInstalled flag that prevents double connections.
TMaskComboBoxHelper *TMaskComboBoxHelper::For(QComboBox *combo)
{
    if (!combo)
        return nullptr;
    auto *helper =
        combo->findChild<TMaskComboBoxHelper *>(QStringLiteral("MaskComboBoxHelper"), Qt::FindDirectChildrenOnly);
    return helper ? helper : new TMaskComboBoxHelper(combo);
}

// Loads the shared data if needed, connects the combo box once and fills it. Once FilterStrings
// exists, even empty, only ForceUpdateFromIni makes a later call read the file again.
void TMaskComboBoxHelper::TakeOverComboBox(const QString &AIniPath, bool ForceUpdateFromIni)
{
    const QString iniPath = AIniPath.trimmed();
    LastUsedIni = iniPath;

    if ((ForceUpdateFromIni || !FilterStrings) && NativeFileExists(iniPath)) {
        TLockedIniUpdate update(iniPath);
        if (TMemIniFile *ini = update.Ini()) {
            // The old history is dropped only now that the ini has been read; after a failed read
            // it stays as it was.
            if (FilterStrings)
                FilterStrings->clear();
            else
                FilterStrings = std::make_unique<QStringList>();
            TFileCategoryManager::Instance()->LoadFromIni(ini);
            FillHistory(*FilterStrings, ini->ReadString(SectionEx, KeyUserFilter, QString()));
            const QString oldFiles = QStringLiteral("Files");
            const QString oldKey = QStringLiteral("FilterString");
            // Moves a history from its former place, but only when the current one is empty.
            // Deleting the old key makes this a one-time step; if Commit cannot write, the old key
            // remains in the file and the next load tries again.
            if (FilterStrings->isEmpty() && ini->ValueExists(oldFiles, oldKey)) {
                const QString text = ini->ReadString(oldFiles, oldKey, QString());
                FillHistory(*FilterStrings, text);
                ini->WriteString(SectionEx, KeyUserFilter, text);
                ini->DeleteKey(oldFiles, oldKey);
            }
            update.Commit();
        }
    }
    if (!FilterStrings)
        FilterStrings = std::make_unique<QStringList>();
    // The newest entries come first, so the oldest are cut: of 45 entries, the last five go.
    if (FilterStrings->size() > MaxFilterStrings)
        FilterStrings->erase(FilterStrings->begin() + MaxFilterStrings, FilterStrings->end());

    // A combo box may be taken over repeatedly; connecting again would run the handlers several
    // times per event.
    if (!FEventsInstalled) {
        FEventsInstalled = true;
        // The history decides what the list holds: the combo box must not
        // add typed texts on its own.
        FCombo->setInsertPolicy(QComboBox::NoInsert);
        // Qt emits activated only for a choice by the user, so the setCurrentIndex calls in this
        // helper do not trigger the handler again.
        connect(FCombo, &QComboBox::activated, this, [this] { MaskComboBoxSelect(FCombo); });
        // A plain QComboBox has no DropDown signal; its list is refreshed only when
        // UpdateFilterStringsItem is called.
        if (auto *mask = qobject_cast<TMaskComboBox *>(FCombo))
            connect(mask, &TMaskComboBox::DropDown, this, [this] { MaskComboBoxDropDown(FCombo); });
    }
    UpdateFilterStringsItem(QString());
}

// Puts a non-blank NewItem at the front of the history and stores it, then rebuilds the list in
// either case. An empty string therefore means "just refill".
void TMaskComboBoxHelper::UpdateFilterStringsItem(const QString &NewItem)
{
    if (!FilterStrings)
        FilterStrings = std::make_unique<QStringList>();
    TFileCategoryManager *manager = TFileCategoryManager::Instance();

    const QString item = NewItem.trimmed();
    if (!item.isEmpty()) {
        // Choosing a category leaves its bare masks in the edit field. Without this check they
        // would enter the history and repeat what the category entry already offers.
        bool isCategory = false;
        for (int32_t i = 0; i < manager->Count() && !isCategory; ++i)
            isCategory = JoinedMasks(*manager->Categories(i)) == item;
        if (!isCategory) {
            // Removing before prepending moves a known filter to the front in its new spelling:
            // *.txt, *.pdf plus "*.PDF" becomes *.PDF, *.txt.
            FilterStrings->removeIf([&](const QString &s) { return s.compare(item, Qt::CaseInsensitive) == 0; });
            FilterStrings->prepend(item);
            if (FilterStrings->size() > MaxFilterStrings)
                FilterStrings->erase(FilterStrings->begin() + MaxFilterStrings, FilterStrings->end());
            // No ini is created for the history: without an existing file the entry lives only in
            // memory.
            if (NativeFileExists(LastUsedIni)) {
                TLockedIniUpdate update(LastUsedIni);
                if (TMemIniFile *ini = update.Ini()) {
                    ini->WriteString(SectionEx, KeyUserFilter, ListToDelimitedText(*FilterStrings, HistoryDelimiter));
                    update.Commit();
                }
            }
        }
    }

    // Refilling the list must not take away what the edit field shows.
    const QString text = FCombo->currentText();
    // Clearing and refilling changes the current index several times; listeners of the combo box
    // should not see these as changes.
    const QSignalBlocker block(FCombo);
    // The rebuild also brings back category entries that MaskComboBoxSelect had turned into bare
    // masks.
    FCombo->clear();
    for (int32_t i = 0; i < manager->Count(); ++i) {
        const TFileCategory &c = *manager->Categories(i);
        FCombo->addItem(CreateDefaultFilterStringCategory(c.InternalName(), c.Name(), c.Masks()));
    }
    FCombo->addItems(*FilterStrings);
    // Without a match findText gives -1, which empties an editable field; that is why the text is
    // put back after this line, not before.
    FCombo->setCurrentIndex(FCombo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (FCombo->isEditable())
        FCombo->setEditText(text);
}

// Rebuilds each category's list entry and compares it with the selection, so "[Mine] *.a;*.b"
// yields "*.a;*.b". Text that starts with "[" but fits no category comes back unchanged.
QString TMaskComboBoxHelper::ReturnFilterStringsFromSelection(const QString &SelectedString) const
{
    if (!SelectedString.startsWith(u'['))
        return SelectedString;
    TFileCategoryManager *manager = TFileCategoryManager::Instance();
    for (int32_t i = 0; i < manager->Count(); ++i) {
        const TFileCategory &c = *manager->Categories(i);
        const QString entry = CreateDefaultFilterStringCategory(c.InternalName(), c.Name(), c.Masks());
        if (entry.compare(SelectedString, Qt::CaseInsensitive) == 0)
            return JoinedMasks(c);
    }
    return SelectedString;
}

// Both the filling of the list and the lookup of a selection use this format; building it in one
// place keeps the two comparable.
QString TMaskComboBoxHelper::CreateDefaultFilterStringCategory(const QString &AInternalName, const QString &AName,
                                                               const QStringList &Values)
{
    return QStringLiteral("[") + TFileCategoryManager::LocalizedName(AInternalName, AName) + QStringLiteral("] ") +
           Values.join(u';');
}

void TMaskComboBoxHelper::MaskComboBoxSelect(QObject *Sender)
{
    if (Sender != FCombo)
        return;
    const int index = FCombo->currentIndex();
    // History entries are already plain masks and need no conversion.
    if (index < 0 || !FCombo->itemText(index).startsWith(u'['))
        return;
    const QString masks = ReturnFilterStringsFromSelection(FCombo->currentText());
    // Changes only the shown item, not the category; the next refill restores the bracketed entry.
    FCombo->setItemText(index, masks);
    FCombo->setCurrentIndex(index);
    if (FCombo->isEditable())
        FCombo->setEditText(masks);
}

void TMaskComboBoxHelper::MaskComboBoxDropDown(QObject *Sender)
{
    if (Sender != FCombo)
        return;
    // Picks up categories and history entries that changed through another combo box since the
    // last refill.
    UpdateFilterStringsItem(QString());
}
