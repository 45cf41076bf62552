// The launcher bar's context menu (PopupAppBar): run, run elevated, add a
// separator or programs, go to the item, remove one item or all of them, the
// big-icons switch of the main window, and the editor. Its tag is the index
// of the item it opened on, -1 for the bar's empty space.
#pragma once

#include <QMenu>

class QAction;
class TAppBar;

class TAppBarPopup : public QMenu
{
    Q_OBJECT
public:
    TAppBarPopup(TAppBar *bar, QWidget *parent);

    // Makes every item fit the item at index (-1: empty space).
    void Prepare(int index);
    int Tag() const { return FTag; }

    QAction *AppBarLaunch;
    QAction *AppBarRunAs;
    QAction *AppBarAddseparator;
    QAction *AppBarAddPrograms;
    QAction *AppBarGotoAppDir;
    QAction *AppBarDeletebutton;
    QAction *AppBarDeleteAllbuttons;
    QAction *AppBarProperties;

    void AppBarLaunchClick();
    void AppBarRunAsClick();
    void AppBarAddseparatorClick();
    void AppBarAddProgramsClick();
    void AppBarGotoAppDirClick();
    void AppBarDeletebuttonClick();
    void AppBarDeleteAllbuttonsClick();
    void AppBarPropertiesClick();

private:
    TAppBar *FBar;
    int FTag = -1;
    QAction *FBigIconsSeparator = nullptr;
};
