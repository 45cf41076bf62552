/*
 * Keeps the launcher bar's items, stores them in an ini section and mirrors them as actions on a
 * toolbar. FItems owns the records; one without a FullPidl is a separator. CreateButtons rebuilds
 * FActions so that index i means the same item in both lists, and a change to the items shows only
 * after it or a matching removal. LocalIconID is an index into both the small and the large image
 * list, which therefore have to grow together. ID lists passed in are cloned, so the caller keeps
 * its own. LoadFromIni replaces the whole content and SaveToIni writes it back under numbered
 * keys.
 */
#include "launcher/uAppBar.h"

#include "launcher/uAppBarLaunch.h"
#include "launcher/uAppBarMenu.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellLink.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "platform/xdg/TLXdg.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLPathCompact.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QSet>
#include <QToolBar>

namespace {

constexpr uint32_t kSaveLockTimeoutMs = 5000;
// A tooltip's path and start folder are shortened to this width.
constexpr int kHintPathWidth = 500;
// Line breaks of a personal hint are stored as this one character.
constexpr QChar kStoredLineBreak(0x01);
// The form a personal hint has in memory. SaveToIni swaps it for the one-character form because an
// ini value has to stay on one line.
const QString kCRLF = QStringLiteral("\r\n");

// Key("PIDL", 3) gives PIDL3.
QString Key(const char *prefix, int i)
{
    return QLatin1String(prefix) + QString::number(i);
}

// The parsing name of an item.
QString ParsingName(const TShellFolderPtr &folder, PCItemIDList last)
{
    // A record that could not be bound has no folder; the empty answer lets the caller fall back
    // to another name.
    return folder ? GetDisplayName(folder, last, SHGDN_FORPARSING) : QString();
}

QString InFolderName(const TShellFolderPtr &folder, PCItemIDList last)
{
    return folder ? GetDisplayName(folder, last, SHGDN_INFOLDER) : QString();
}

// Binds a record to the parent of its list.
void BindRecord(TRecAppBar &rec)
{
    // Cleared first, so a separator ends up with neither folder nor last ID. SimplePIDL points
    // into FullPidl and is never freed by itself; replacing FullPidl means binding again.
    rec.ShellFolder.reset();
    rec.SimplePIDL = nullptr;
    if (!rec.FullPidl)
        return;
    TShellFolderPtr parent;
    PCItemIDList last = nullptr;
    if (SHBindToParent(rec.FullPidl, nullptr, &parent, &last) == S_OK) {
        rec.ShellFolder = parent;
        rec.SimplePIDL = last;
    } else {
        // Without a parent folder the last ID is still usable, but names asked of the folder come
        // back empty.
        rec.SimplePIDL = ILFindLastID(rec.FullPidl);
    }
}

QString ExpandEnvironment(const QString &text)
{
    // "$NAME" and "${NAME}", as a shell would (nothing else of a shell).
    if (!text.contains(QLatin1Char('$')))
        return text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A $ at the very end has no name after it and stays as text.
        if (c != QLatin1Char('$') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        qsizetype start = i + 1;
        const bool braced = text[start] == QLatin1Char('{');
        if (braced)
            ++start;
        qsizetype end = start;
        while (end < text.size() && (text[end].isLetterOrNumber() || text[end] == QLatin1Char('_')))
            ++end;
        // No name, or a brace that is not closed, as in "$-" or "${HOME": the $ is copied and the
        // rest follows as ordinary text.
        if (end == start || (braced && (end >= text.size() || text[end] != QLatin1Char('}')))) {
            out += c;
            continue;
        }
        const QString name = text.mid(start, end - start);
        const QByteArray value = qgetenv(name.toLocal8Bit().constData());
        // An unset variable leaves the text unchanged, so "$NAME/x" stays readable instead of
        // turning into "/x".
        if (value.isNull()) {
            out += c;
            continue;
        }
        out += QString::fromLocal8Bit(value);
        // Leaves i on the last character used, as the loop adds one. In "${HOME}/x" end is 6, the
        // closing brace, and reading goes on at 7; in "$HOME/x" end is 5, so i becomes 4 and
        // reading goes on at 5. The inserted value is not expanded again.
        i = braced ? end : end - 1;
    }
    return out;
}

} // namespace

QString AppBarExpandEnvironment(const QString &text)
{
    return ExpandEnvironment(text);
}

// The plain copy shares the ID list pointer, so it is replaced by a clone; otherwise both records
// would free the same memory. SimplePIDL must then be found anew, since it still points into the
// original's list.
PRecAppBar CopyRecAppBar(const TRecAppBar &rec)
{
    auto *copy = new TRecAppBar(rec);
    copy->FullPidl = ILClone(rec.FullPidl);
    copy->SimplePIDL = copy->FullPidl ? ILFindLastID(copy->FullPidl) : nullptr;
    return copy;
}

// SimplePIDL is not freed, because it lies inside FullPidl. Null is accepted.
void FreeRecAppBar(PRecAppBar rec)
{
    if (!rec)
        return;
    ILFree(rec->FullPidl);
    delete rec;
}

// The drag source owns the ID lists in PIDLs, so they go with it.
TAppBarDragSource::~TAppBarDragSource()
{
    Clear();
}

void TAppBarDragSource::Clear()
{
    ILFreeArray(PIDLs);
}

// Items without a path are left out, so the result can be shorter than PIDLs and its positions
// need not match.
QStringList TAppBarDragSource::FileNames() const
{
    QStringList names;
    for (PCItemIDList pidl : PIDLs) {
        const QString path = GetPathNameFromAbsoluteID(pidl);
        if (!path.isEmpty())
            names << path;
    }
    return names;
}

QString AppBarSendToFolder()
{
    return XdgDataHome() + QStringLiteral("/trovelander/SendTo/");
}

// ---- Construction ------------------------------------------------------------

TAppBar::TAppBar(QToolBar *TBXBar) : QObject(TBXBar), FTBXBar(TBXBar)
{
    // The model also works without a toolbar; the items are then kept but no buttons are made.
    if (FTBXBar) {
        FTBXBar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(FTBXBar, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &pos) { TBXBarContextPopup(pos); });
    }
    ClearAppBar(false);
    // Image 0 of both lists is what an item without an icon of its own shows.
    const QIcon fallback = AppBarFallbackIcon();
    // Both lists get the image, so their indexes start out in step.
    FImageList << fallback;
    FImageListLarge << fallback;
    SetLargeIcons(false);
}

TAppBar::~TAppBar()
{
    // The toolbar may be going itself (the model is its child): its actions
    // and the menu go with it, only the items are ours to free.
    for (PRecAppBar rec : std::as_const(FItems))
        FreeRecAppBar(rec);
    FItems.clear();
    FActions.clear();
    delete FPopupAppBar.data();
    delete FDummyDragSource;
}

// ---- Ini ------------------------------------------------------------------------

void TAppBar::LoadFromIni()
{
    // Every cached icon is a candidate for deletion until an item claims it.
    QSet<QString> candidates;
    for (const QString &folder : {AppBarIconsSmallFolder(), AppBarIconsLargeFolder()})
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.ico")}, QDir::Files))
            candidates.insert(name.toUpper());

    // Cached icons are kept here, since the items about to be read will look for them.
    ClearAppBar(false);
    try {
        const TMemIniFile ini(FIniPath);
        const QString &s = FIniSection;
        // Reads PIDL0, PIDL1 and so on up to the first empty one, so a gap in the numbers ends the
        // list.
        for (int i = 0;; ++i) {
            const QString text = ini.ReadLongString(s, Key("PIDL", i));
            if (text.isEmpty())
                break;
            if (text == QLatin1String("#")) {
                // Two separators in a row become one, because AppendAppToBar refuses a second.
                // Buttons are left for the single rebuild at the end.
                AppendAppToBar(nullptr, false);
                continue;
            }
            PItemIDList pidl = StringToPIDL(text.toLatin1());
            if (!pidl)
                continue; // a damaged list; the items after it still count
            // The record is filled from the stored values instead of through CreateNewItem, which
            // would ask the shell again and overwrite what the user has edited.
            auto *rec = new TRecAppBar;
            rec->FullPidl = pidl;
            BindRecord(*rec);
            rec->IconFilePath = ExpandEnvironment(ini.ReadString(s, Key("IconFilePath", i), QString()));
            rec->SysIconID = ini.ReadInteger(s, Key("SysIconID", i), -1);
            rec->ShowCmd = ini.ReadInteger(s, Key("ShowCmd", i), 1);
            rec->FileOp = ini.ReadString(s, Key("FileOp", i), QString());
            rec->Parameters = ini.ReadString(s, Key("Parameters", i), QString());
            rec->Hint = ini.ReadString(s, Key("Hint", i), QString());
            rec->StartDir = ini.ReadString(s, Key("StartDir", i), QString());
            rec->Path = ini.ReadString(s, Key("Path", i), QString());
            rec->PersonalHint = ini.ReadString(s, Key("PersonalHint", i), QString()).replace(kStoredLineBreak, kCRLF);
            rec->Clickable = ini.ReadBool(s, Key("Clickable", i), true);
            rec->RunAs = ini.ReadBool(s, Key("RunAs", i), false);
            rec->IsExecutable = ini.ReadBool(s, Key("IsExecutable", i), false);
            // Without a cached icon the item shows image 0, the fallback.
            if (!LoadIconFromDiskAndApply(rec))
                rec->LocalIconID = 0;
            // Cached icons carry this key as their file name. The candidates are upper-case names
            // without a folder, so one removal keeps both the small and the large file.
            const QString key = GetMD5_Unicode(*rec);
            if (!key.isEmpty())
                candidates.remove(key + QStringLiteral(".ICO"));
            AddNewItemToList(rec, Count());
        }
    } catch (const std::exception &) {
        // An unreadable file reads as an empty bar.
    }

    // Whatever is still a candidate is used by no loaded item and is deleted from either folder.
    for (const QString &folder : {AppBarIconsSmallFolder(), AppBarIconsLargeFolder()})
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.ico")}, QDir::Files))
            if (candidates.contains(name.toUpper()))
                QFile::remove(folder + name);

    // A bar that comes out empty is filled from the Send To folder.
    if (FItems.isEmpty())
        FillSendToDefaults();
    // Needed because the loading above added items without touching the toolbar.
    CreateButtons();
}

void TAppBar::FillSendToDefaults()
{
    const QString folder = AppBarSendToFolder();
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    // Returns before the separator at the end, so an empty folder leaves the bar empty too.
    if (entries.isEmpty())
        return;
    // The text is made for a menu, where & marks the shortcut letter; in a tooltip it would show.
    const QString label = TLText("frmAppBarSendTo").remove(QLatin1Char('&'));
    for (const QFileInfo &entry : entries) {
        PItemIDList pidl = GetPIDLFromPath(entry.absoluteFilePath());
        if (!pidl)
            continue;
        // Guards the use of last() below: if nothing was appended, it would be some other item.
        const int before = Count();
        AppendAppToBar(pidl, false);
        // The item holds a clone, so this list is still ours to free.
        ILFree(pidl);
        if (Count() == before)
            continue;
        PRecAppBar rec = FItems.last();
        const QString name = entry.fileName();
        const QString ext = entry.suffix().isEmpty() ? QString() : QLatin1Char('.') + entry.suffix();
        // Desktop entries are our shortcuts: they run when clicked; anything
        // else there (a folder, a script taking files) waits for a drop.
        rec->Clickable = ext.compare(QLatin1String(".desktop"), Qt::CaseInsensitive) == 0;
        rec->Path = entry.absoluteFilePath();
        QString base = name;
        if (!ext.isEmpty())
            base.remove(ext, Qt::CaseInsensitive);
        // For Mail.desktop the extension is ".desktop" and base is "Mail", so the hint reads as
        // the label, a space and "Mail".
        rec->Hint = label + QLatin1Char(' ') + base;
        rec->PersonalHint = TLText("frmAppBarSendToHint");
    }
    // Sets the Send To entries apart from what is added later.
    AppendAppToBar(nullptr, false);
}

// Returns true only once the file has been updated. A lock that can't be had and an exception both
// end in the warning and false, with the items in memory unchanged.
bool TAppBar::SaveToIni()
{
    QString error;
    try {
        TrovelanderSetting::TLockedIniFile ini = TrovelanderSetting::SafeCreateIni(FIniPath, kSaveLockTimeoutMs);
        if (!ini) {
            error = ini.Error.isEmpty() ? QStringLiteral("the file is locked by another process") : ini.Error;
        } else {
            const QString &s = FIniSection;
            // Old keys have to go first. After shrinking from five items to three, PIDL3 and PIDL4
            // would otherwise remain and be loaded as items again.
            ini->EraseSection(s);
            for (int i = 0; i < Count(); ++i) {
                const TRecAppBar &rec = *FItems[i];
                if (!rec.FullPidl) {
                    // Separators use up a number like any other item, so the sequence has no gap
                    // for LoadFromIni to stop at. Item 3 is written as PIDL3-1 with the value #,
                    // and the loader asks ReadLongString for PIDL3.
                    ini->WriteString(s, Key("PIDL", i) + QStringLiteral("-1"), QStringLiteral("#"));
                    continue;
                }
                ini->WriteLongString(s, Key("PIDL", i), QString::fromLatin1(PIDLToString(rec.FullPidl)));
                ini->WriteString(s, Key("IconFilePath", i), rec.IconFilePath);
                ini->WriteInteger(s, Key("SysIconID", i), rec.SysIconID);
                ini->WriteInteger(s, Key("ShowCmd", i), rec.ShowCmd);
                ini->WriteString(s, Key("FileOp", i), rec.FileOp);
                ini->WriteString(s, Key("Parameters", i), rec.Parameters);
                ini->WriteString(s, Key("Hint", i), rec.Hint);
                ini->WriteString(s, Key("StartDir", i), rec.StartDir);
                ini->WriteString(s, Key("Path", i), rec.Path);
                // Works on a copy because replace() changes the string in place, and the record
                // has to keep its CR LF form.
                QString personal = rec.PersonalHint;
                ini->WriteString(s, Key("PersonalHint", i), personal.replace(kCRLF, QString(kStoredLineBreak)));
                ini->WriteBool(s, Key("Clickable", i), rec.Clickable);
                ini->WriteBool(s, Key("RunAs", i), rec.RunAs);
                ini->WriteBool(s, Key("IsExecutable", i), rec.IsExecutable);
            }
            ini->UpdateFile();
            return true;
        }
    } catch (const Exception &e) {
        error = e.Message();
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
    // The launcher's edits are lost on disk: say so where write failures of
    // the settings are said.
    qWarning().noquote() << QStringLiteral("Launcher bar not written to \"%1\": %2").arg(FIniPath, error);
    return false;
}

// ---- Toolbar ------------------------------------------------------------------------

void TAppBar::SetLargeIcons(bool large)
{
    FLargeIcons = large;
    if (!FTBXBar)
        return;
    // The large side is twice the small one: 16 would give 32.
    const int side = AppBarSmallIconSide() * (large ? 2 : 1);
    FTBXBar->setIconSize(QSize(side, side));
    // Both limits are needed, as there can be fewer actions than items until CreateButtons has
    // run. Separators have no icon to set.
    for (int i = 0; i < FActions.size() && i < Count(); ++i) {
        const PRecAppBar rec = FItems[i];
        if (rec->FullPidl)
            FActions[i]->setIcon(ImageOf(rec->LocalIconID));
    }
}

QIcon TAppBar::ImageOf(int localIconID) const
{
    const QList<QIcon> &list = FLargeIcons ? FImageListLarge : FImageList;
    // A negative or too large index gives image 0, and an empty list gives a null icon.
    return list.value(localIconID < 0 ? 0 : localIconID, list.value(0));
}

QAction *TAppBar::ActionOf(int index) const
{
    // An index out of range gives null, which callers have to test.
    return FActions.value(index);
}

int TAppBar::IndexOfAction(const QAction *action) const
{
    for (int i = 0; i < FActions.size(); ++i)
        if (FActions[i] == action)
            return i;
    return -1;
}

// Leaves the items alone, so until CreateButtons runs again ActionOf answers null for them.
void TAppBar::ClearActions()
{
    for (QAction *a : std::as_const(FActions)) {
        if (FTBXBar)
            FTBXBar->removeAction(a);
        delete a;
    }
    FActions.clear();
}

// Throws all actions away and makes one for each item, separators included, which keeps
// FActions[i] the button of FItems[i].
void TAppBar::CreateButtons()
{
    // While FIsUpdating is set nothing is rebuilt, so the buttons need a call to this method after
    // it has been cleared.
    if (!FTBXBar || FIsUpdating)
        return;
    // Holds back repainting, so the half-built bar isn't drawn; it must be turned on again at the
    // end.
    FTBXBar->setUpdatesEnabled(false);
    ClearActions();
    for (int i = 0; i < Count(); ++i) {
        const PRecAppBar rec = FItems[i];
        auto *a = new QAction(FTBXBar);
        if (!rec->FullPidl) {
            a->setSeparator(true);
            a->setObjectName(QStringLiteral("AppBarSeparator%1").arg(i));
        } else {
            a->setObjectName(QStringLiteral("AppBarItem%1").arg(i));
            // A path that ends in a slash has no file name, so the full path is shown: "/usr/bin/"
            // stays "/usr/bin/".
            a->setText(QFileInfo(rec->Path).fileName().isEmpty() ? rec->Path : QFileInfo(rec->Path).fileName());
            a->setIcon(ImageOf(rec->LocalIconID));
            // Judged again at each rebuild, which overrides the value read from the ini. An item
            // that is not executable also loses RunAs.
            rec->IsExecutable = IsExecutableTarget(rec->Path);
            if (!rec->IsExecutable)
                rec->RunAs = false;
            // Captures the action, not its index, because indexes shift when an item before it is
            // removed.
            connect(a, &QAction::triggered, this, [this, a] { OnAppBarItemClick(a); });
        }
        FActions << a;
        FTBXBar->addAction(a);
        rec->PositionInBar = uint32_t(i);
        if (rec->FullPidl)
            CreateHints(i, a);
    }
    FTBXBar->setUpdatesEnabled(true);
}

// Puts together the hint or shell name, the personal hint, the path details and the RunAs line,
// separated by CR LF. The caller changes the breaks to what Qt needs.
QString TAppBar::HintText(const TRecAppBar &rec) const
{
    QString text = rec.Hint;
    if (text.isEmpty())
        text = InFolderName(rec.ShellFolder, rec.SimplePIDL);
    if (!rec.PersonalHint.isEmpty())
        text += kCRLF + rec.PersonalHint;
    // A path that starts with "::{" names a shell object by class ID and not a file, so it has no
    // folder or parameters worth showing.
    if (!rec.Path.startsWith(QLatin1String("::{"))) {
        const QFontMetrics fm(FTBXBar ? FTBXBar->font() : QFont());
        text += kCRLF + kCRLF + TLText("frmAppBarPath") + QLatin1Char(' ') +
                PathCompactPath(fm, rec.Path, kHintPathWidth, false);
        text += kCRLF + TLText("frmAppBarParams") + QLatin1Char(' ') + rec.Parameters;
        text += kCRLF + TLText("frmAppBarStartDir") + QLatin1Char(' ') +
                PathCompactPath(fm, rec.StartDir, kHintPathWidth, false);
    }
    if (rec.RunAs)
        text += kCRLF + TLText("frmAppBarRunAs");
    return text;
}

// A negative index renews the tooltips of all items. Without an action passed in, the one at that
// index is looked up; separators and items that have no button yet are skipped.
void TAppBar::CreateHints(int ItemIndex, QAction *Item)
{
    if (ItemIndex < 0) {
        for (int i = 0; i < Count(); ++i)
            CreateHints(i, nullptr);
        return;
    }
    if (!Item)
        Item = ActionOf(ItemIndex);
    const PRecAppBar rec = Items(ItemIndex);
    if (!Item || !rec || !rec->FullPidl)
        return;
    // Qt's tooltips break lines at "\n"; the stored form keeps CR LF.
    Item->setToolTip(HintText(*rec).replace(kCRLF, QStringLiteral("\n")));
}

// ---- Items ----------------------------------------------------------------------------

PRecAppBar TAppBar::CreateNewItem(PCItemIDList FullPidl)
{
    auto *rec = new TRecAppBar;
    // No ID list means a separator: a record with no FullPidl and a ShowCmd of -1.
    if (!FullPidl) {
        rec->ShowCmd = -1;
        return rec;
    }
    // Cloned, so the record owns its list whatever the caller does with the one passed in.
    rec->FullPidl = ILClone(FullPidl);
    BindRecord(*rec);
    rec->Path = ParsingName(rec->ShellFolder, rec->SimplePIDL);
    if (rec->Path.isEmpty())
        rec->Path = GetPathNameFromAbsoluteID(rec->FullPidl);
    const QFileInfo fi(rec->Path);
    if (!rec->Path.isEmpty() && fi.isFile())
        rec->Hint = AppBarFileDescription(rec->Path);
    // Folders, and files that have no description, are named as their folder shows them.
    if (rec->Hint.isEmpty())
        rec->Hint = InFolderName(rec->ShellFolder, rec->SimplePIDL);

    QImage small, large;
    TShellLinkInfo link;
    if (fi.isSymLink() || IsDesktopLinkFile(rec->Path)) {
        // A link brings its own folder, description and icon. An empty description is acceptable,
        // since HintText then falls back to the name in the folder.
        if (GetShellLinkInfo(rec->Path, link)) {
            rec->StartDir = link.WorkingDirectory;
            rec->Hint = link.Description;
            rec->SysIconID = link.IconIndex;
            rec->IconFilePath = ExpandEnvironment(link.IconLocation);
            if (!rec->IconFilePath.isEmpty())
                RenderIconLocation(rec->IconFilePath, rec->SysIconID, small, large);
            // The link's ID list is not needed, so it is freed here.
            ILFree(link.PIDL);
        }
    }
    // Reached when the item is no link, or when the link gave no usable icon: the item's own icon
    // and its location are taken instead.
    if (small.isNull()) {
        QString iconPath;
        int32_t iconIndex = 0;
        CreateIcon(rec->FullPidl, rec->ShellFolder, iconPath, iconIndex, small, large);
        rec->IconFilePath = ExpandEnvironment(iconPath);
        rec->SysIconID = iconIndex;
        rec->StartDir = fi.absolutePath();
    }
    rec->Clickable = true;
    rec->ShowCmd = 1;
    rec->RunAs = false;
    rec->IsExecutable = false;
    if (!small.isNull()) {
        // Both lists grow by one even if there is no large image, with the small one taking its
        // place. That keeps one LocalIconID valid for both: the first image after the fallback
        // gets index 1.
        FImageList << QIcon(QPixmap::fromImage(small));
        FImageListLarge << QIcon(QPixmap::fromImage(large.isNull() ? small : large));
        rec->LocalIconID = int32_t(FImageList.size() - 1);
        ExtractAndSaveIcon(rec, small, large);
    } else {
        rec->LocalIconID = 0;
    }
    return rec;
}

PRecAppBar TAppBar::CreateNewItem(const QString &FullPath)
{
    const QFileInfo fi(FullPath);
    // A path that doesn't exist gives a separator record, not null. The cast selects the overload
    // that takes an ID list.
    if (FullPath.isEmpty() || !fi.exists())
        return CreateNewItem(PCItemIDList(nullptr));
    PItemIDList pidl = GetPIDLFromPath(FullPath);
    PRecAppBar rec = CreateNewItem(pidl);
    ILFree(pidl);
    return rec;
}

// The list takes ownership of the record. The index is clamped, so with four items 9 becomes 4 and
// -1 becomes 0. PositionInBar and the buttons are not brought up to date until CreateButtons runs.
void TAppBar::AddNewItemToList(PRecAppBar rec, int index)
{
    index = qBound(0, index, Count());
    FItems.insert(index, rec);
}

void TAppBar::AppendAppToBar(PCItemIDList FullPidl, bool UpdateButtons)
{
    // Refuses a second separator directly after another one. Callers that go on to use the last
    // item have to compare Count() before and after.
    if (!FullPidl && !FItems.isEmpty() && !FItems.last()->FullPidl)
        return;
    AddNewItemToList(CreateNewItem(FullPidl), Count());
    if (UpdateButtons)
        CreateButtons();
}

// For a program picked in the chooser. Unlike CreateNewItem it keeps the path it is given and does
// not follow a desktop entry to its link data, so the item stands for the entry itself. Without an
// ID list nothing is added, as a null would mean a separator.
void TAppBar::AppendChosenApp(PCItemIDList FullPIDL, const QString &AppPath)
{
    if (!FullPIDL)
        return;
    auto *rec = new TRecAppBar;
    rec->FullPidl = ILClone(FullPIDL);
    BindRecord(*rec);
    rec->Path = AppPath;
    rec->Hint = InFolderName(rec->ShellFolder, rec->SimplePIDL);
    QImage small, large;
    QString iconPath;
    int32_t iconIndex = 0;
    CreateIcon(rec->FullPidl, rec->ShellFolder, iconPath, iconIndex, small, large);
    rec->IconFilePath = ExpandEnvironment(iconPath);
    rec->SysIconID = iconIndex;
    rec->StartDir = QFileInfo(AppPath).absolutePath();
    if (!small.isNull()) {
        FImageList << QIcon(QPixmap::fromImage(small));
        FImageListLarge << QIcon(QPixmap::fromImage(large.isNull() ? small : large));
        rec->LocalIconID = int32_t(FImageList.size() - 1);
        ExtractAndSaveIcon(rec, small, large);
    }
    AddNewItemToList(rec, Count());
    CreateButtons();
}

void TAppBar::InsertIntoBar(PCItemIDList FullPidl, int Index)
{
    Index = qBound(0, Index, Count());
    // A separator is refused if the item just before the position is one; at position 0 there is
    // no item before it.
    if (!FullPidl && Index > 0 && !FItems[Index - 1]->FullPidl)
        return;
    AddNewItemToList(CreateNewItem(FullPidl), Index);
    CreateButtons();
}

void TAppBar::RemoveAppFromBar(int Index, bool ClearCache)
{
    const PRecAppBar rec = Items(Index);
    if (!rec)
        return;
    // Must happen before the record is deleted, because the key that names the icon files is
    // computed from it.
    if (ClearCache && rec->FullPidl) {
        const QString key = GetMD5_Unicode(*rec);
        if (!key.isEmpty()) {
            QFile::remove(AppBarIconsLargeFolder() + key + QStringLiteral(".ico"));
            QFile::remove(AppBarIconsSmallFolder() + key + QStringLiteral(".ico"));
        }
    }
    DeletePRecAppBar(Index);
    // Takes out just the one button at the same index, so both lists stay in step without a full
    // rebuild. There may be no such button if the toolbar has not been built yet.
    if (Index < FActions.size()) {
        QAction *a = FActions.takeAt(Index);
        if (FTBXBar)
            FTBXBar->removeAction(a);
        delete a;
    }
}

void TAppBar::ClearAppBar(bool ClearCache)
{
    // Goes from last to first, so removing an item doesn't shift the ones still to come.
    for (int i = Count() - 1; i >= 0; --i)
        RemoveAppFromBar(i, ClearCache);
    ClearActions();
    FItems.clear();
}

// Frees the record only; its button is left to the caller. Later items move down one: with 0 to 4
// on the bar, removing 2 turns positions 3 and 4 into 2 and 3.
void TAppBar::DeletePRecAppBar(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    for (int i = Index + 1; i < Count(); ++i)
        --FItems[i]->PositionInBar;
    FreeRecAppBar(FItems.takeAt(Index));
}

// Compares complete ID lists and neither names nor paths. Separators never match, and a null list
// is never on the bar.
bool TAppBar::IsAlrearyInAppBar(PCItemIDList FullPidl) const
{
    if (!FullPidl)
        return false;
    for (const PRecAppBar rec : FItems)
        if (rec->FullPidl && ILIsEqual(rec->FullPidl, FullPidl))
            return true;
    return false;
}
