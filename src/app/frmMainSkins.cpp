// Skins and the window title: what a skin change does to the main window and
// its panes, the Themes menu with its skin list and the skin loaded from disk,
// the immersive-theme switch, and the caption with its portable and elevated
// marks.
#include "app/frmMain.h"

#include "fileops/TLSafeFileWriter.h"
#include "foundation/CEVersionInfo.h"
#include "foundation/libFileFolderFcts.h"
#include "navigation/TLCrumbBar.h"
#include "navigation/frmShellTree.h"
#include "panel/frmLVSyncs.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLAppIcon.h"
#include "ui/TLAppTitle.h"
#include "ui/TLSkins.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QTabWidget>
#include <QTreeView>

using namespace TrovelanderSetting;

namespace {

const QString kDarkSkin = QStringLiteral("Dark");
const QString kSkinItemPrefix = QStringLiteral("SkinItem_");

// The per-user skins folder, without a trailing delimiter.
QString UserSkinsFolder()
{
    return TLAppDataPath + QStringLiteral("Skins");
}

// "Description|patterns|Description|patterns" as Qt's name filters: each
// description keeps its words, and its parenthesis lists the patterns the
// way Qt reads them (blank-separated).
QStringList NameFiltersOf(const QString &dialogFilter)
{
    const QStringList parts = dialogFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        if (const qsizetype open = description.lastIndexOf(QLatin1Char('(')); open > 0)
            description = description.left(open).trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << description + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
    }
    return filters;
}

QString SkinNameInFile(const QString &path)
{
    try {
        const TMemIniFile ini(path);
        return ini.ReadString(QStringLiteral("Skin"), QStringLiteral("Name"), QString()).trimmed();
    } catch (...) {
        return {}; // an unreadable file names no skin
    }
}

} // namespace

void TfrmMainGui::CreateSkinActions()
{
    if (Act(QStringLiteral("ActImmersiveTheme")))
        return;
    QAction *immersive = NewAction(
        QStringLiteral("ActImmersiveTheme"), QStringLiteral("Immersive Theme"), [this] { ActImmersiveThemeExecute(); },
        {}, true);
    immersive->setChecked(ImmersiveSkin);
    NewAction(QStringLiteral("TLSkinFromDisk"), QStringLiteral("Load from disk"), [this] { TLSkinFromDiskClick(); });

    connect(&SkinManager(), &TSkinManager::SkinChanged, this, [this] { OnSkinChanged(); });
}

void TfrmMainGui::SpTBXSkinGroupItem1FillStrings(QObject *, QStringList &strings)
{
    // The skin most users look for comes first.
    if (const qsizetype dark = strings.indexOf(kDarkSkin); dark > 0)
        strings.move(dark, 0);
}

void TfrmMainGui::RebuildSkinMenu()
{
    if (!submenuThemes)
        return;
    for (QAction *a : submenuThemes->actions())
        if (a->objectName().startsWith(kSkinItemPrefix) || a->objectName() == QLatin1String("SkinItemsEnd")) {
            submenuThemes->removeAction(a);
            delete a;
        }
    delete FSkinItems;
    FSkinItems = new QActionGroup(this);
    FSkinItems->setExclusive(true);

    QStringList names = SkinManager().SkinsList();
    SpTBXSkinGroupItem1FillStrings(submenuThemes, names);
    const QString current = SkinManager().CurrentSkinName();
    QAction *before = submenuThemes->actions().isEmpty() ? nullptr : submenuThemes->actions().constFirst();
    for (const QString &name : names) {
        auto *item = new QAction(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")), submenuThemes);
        item->setObjectName(kSkinItemPrefix + name);
        item->setCheckable(true);
        item->setChecked(name == current);
        FSkinItems->addAction(item);
        connect(item, &QAction::triggered, this, [name] { SkinManager().SetSkin(name); });
        submenuThemes->insertAction(before, item);
    }
    QAction *end = submenuThemes->insertSeparator(before);
    end->setObjectName(QStringLiteral("SkinItemsEnd"));
}

void TfrmMainGui::OnSkinChanged(QObject *)
{
    if (FSkinChangeQuiet)
        return;
    // 1.
    SkinManagerSkin = SkinManager().CurrentSkinName();
    // 2.
    SkinChildComponents(this);
    // 3.
    SetSkinOnFrmLV(Frame21);
    SetSkinOnFrmLV(Frame22);
    // 4. The search pages' panes.
    for (QTabWidget *side : {PCLeft, PcRight}) {
        if (!side)
            continue;
        for (int i = 0; i < side->count(); ++i) {
            QWidget *page = side->widget(i);
            if (!page || !page->objectName().contains(QStringLiteral("_TLSearch"), Qt::CaseInsensitive))
                continue;
            for (TFrame2 *pane : page->findChildren<TFrame2 *>(QString(), Qt::FindDirectChildrenOnly))
                SetSkinOnFrmLV(pane);
        }
    }
    // 5. The PDF view draws with the application's palette, which the skin
    // manager has set already: there is no viewer settings file to write.
    // 6.
    UpdateViewersSkin(SkinManagerSkin);
    // 7.
    SaveKeyValInstantlyStr(TLIniFilePath, QStringLiteral("General"), QStringLiteral("LastTheme"), SkinManagerSkin);

    if (FSkinItems)
        for (QAction *a : FSkinItems->actions())
            a->setChecked(a->objectName() == kSkinItemPrefix + SkinManagerSkin);
}

void TfrmMainGui::SetSkinOnFrmLV(TFrame2 *frame)
{
    if (!frame)
        return;
    if (OnSetSkinOnFrmLVForTests)
        OnSetSkinOnFrmLVForTests(frame);
    // The list's eight colours, the compressed one only when the desktop
    // option for coloured compressed items is on.
    frame->ApplySkinColors();
    const TListPaintColors &colors = frame->ListLayer()->Colors();
    if (TframeShellTree *tree = frame->frmShellTree1.get()) {
        tree->ColorCurrTexte = ThemeColorToQColor(colors.ColorCurrTexte);
        tree->ColorCurrFocusedTexte = tree->ColorCurrTexte;
        tree->ColorCurrBckGrTexte = ThemeColorToQColor(colors.ColorCurrBckGrTexte);
        tree->ColorCurrFocusedBckGrTexte = tree->ColorCurrBckGrTexte;
        tree->ColorCompressed = ThemeColorToQColor(colors.ColorCompressed);
        if (tree->TreeView)
            tree->TreeView->viewport()->update();
    }
    if (TTLCrumbBar *crumbs = frame->CrumbBar()) {
        crumbs->ColorActiveCaption = ThemeColorToQColor(colors.ColorCurrBckGrTexte);
        crumbs->ColorInactiveCaption = ThemeColorToQColor(colors.ColorWindowBackground);
        crumbs->ColorActiveCaptionText = ThemeColorToQColor(colors.ColorCurrTexte);
        crumbs->ColorInactiveCaptionText = ThemeColorToQColor(colors.ColorTexte);
        crumbs->Repaint();
    }
    SkinChildComponents(frame);
}

void TfrmMainGui::TLSkinFromDiskClick(QObject *)
{
    if (!Win7FileDialog) {
        Win7FileDialog = new QFileDialog(this);
        Win7FileDialog->setObjectName(QStringLiteral("Win7FileDialog"));
    }
    QFileDialog &dialog = *Win7FileDialog;
    // 1. First use: the per-user skins folder (made when missing), else the
    // per-user data folder; later the folder of the file chosen last.
    if (Win7FileDialogTag == 0) {
        QDir().mkpath(UserSkinsFolder());
        dialog.setDirectory(QFileInfo(UserSkinsFolder()).isDir() ? UserSkinsFolder() : TLAppDataPath);
    } else if (!FLastSkinFile.isEmpty()) {
        dialog.setDirectory(QFileInfo(FLastSkinFile).absolutePath());
    }
    Win7FileDialogTag = 1;
    // 2.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(NameFiltersOf(TLText("TLDialogFiltersSkins") +
                                        QStringLiteral(" (*.skn, *.ini)|*.skn;*.ini|") +
                                        TLText("TLDialogFiltersAllFiles") + QStringLiteral(" (*.*)|*")));
    QDir::Filters shown = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs;
    if (ShowHiddenSystem)
        shown |= QDir::Hidden | QDir::System;
    dialog.setFilter(shown);

    QString chosen;
    if (OnOpenSkinFileForTests)
        chosen = OnOpenSkinFileForTests(dialog);
    else if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        chosen = dialog.selectedFiles().constFirst();
    // 3.
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
        return;
    FLastSkinFile = chosen;

    const QString name = SkinNameInFile(chosen);
    if (name.isEmpty()) {
        // The skin manager still has its say on the file.
        MessageBox(TLText("frmMainSkinError"), MB_ICONERROR);
    } else if (SkinManager().SkinsList().contains(name)) {
        if (MessageBox(TLText("frmMainSkinAlreadyLoaded"), MB_YESNO | MB_ICONQUESTION) != mrYes) {
            SkinManager().SetSkin(name);
            return;
        }
        SkinManager().RemoveSkin(name);
    }
    const QString loaded = SkinManager().AddSkinFromFile(chosen);
    if (loaded.isEmpty())
        return;
    SkinManager().SetSkin(loaded);
    RebuildSkinMenu();

    // 6. A copy for the next starts; a file of that name there is kept.
    if (!QDir().mkpath(UserSkinsFolder()))
        return;
    const QString copy = UserSkinsFolder() + QLatin1Char('/') + QFileInfo(chosen).fileName();
    // Written whole and never over a name taken (a link too): a full disk
    // leaves no cut copy for a later start to load.
    QFile source(chosen);
    if (source.open(QIODevice::ReadOnly))
        TSafeFileWriter::WriteWholeFile(copy, source.readAll(), false);
}

void TfrmMainGui::ActImmersiveThemeExecute(QObject *)
{
    const QAction *command = Act(QStringLiteral("ActImmersiveTheme"));
    ImmersiveSkin = command ? command->isChecked() : !ImmersiveSkin;
    TrovelanderSetting::SaveSettings(TLIniFilePath, IniSections({isColors}));
    // The skin put in force again: every skinned control takes the colours
    // the switch now gives.
    SkinManager().SetSkin(SkinManager().CurrentSkinName());
}

void TfrmMainGui::SetTLAppTitle()
{
    QString title;
    try {
        title = QStringLiteral("Trovelander x64 ");
        if (TLPortableInstall)
            title += QStringLiteral("(") + TLText("TLPortable") + QStringLiteral(") ");
        title += TCEVersionInfo(QCoreApplication::applicationFilePath()).ProductVersion();
    } catch (...) {
        // The title stays as far as it got.
    }
    QString caption = title;
    const bool elevated = IsRunAsAdminForTests ? IsRunAsAdminForTests() : IsRunAsAdmin();
    if (elevated) {
        caption += QStringLiteral(" (Admin instance)");
        // The program's own picture with a shield: an icon theme's shield
        // alone would not say which program it is, and a theme without one
        // left a warning sign.
        const QIcon shield = TLAppAdminIcon();
        QApplication::setWindowIcon(shield);
        setWindowIcon(shield);
    }
    // The mark is the main window's alone: dialogs show the title.
    SetTLApplicationTitle(title);
    setWindowTitle(caption);
}
