// Placeholder so dependents build before this part lands.
#include "app/frmMain.h"

#include <QAction>
#include <QCloseEvent>

QPointer<TfrmMainGui> frmMainGui;

TfrmMainGui::TfrmMainGui(const QStringList &tokens, QWidget *parent) : QMainWindow(parent)
{
    AMGeneralActions = new QObject(this);
    AMGeneralActions->setObjectName(QStringLiteral("AMGeneralActions"));
    FormCreate(tokens);
}
TfrmMainGui::~TfrmMainGui() { FormDestroy(); }
QAction *TfrmMainGui::Act(const QString &name) const { return AMGeneralActions->findChild<QAction *>(name); }
QAction *TfrmMainGui::NewAction(const QString &name, const QString &caption, std::function<void()> handler,
                                const QKeySequence &shortcut, bool checkable)
{
    auto *a = new QAction(caption, AMGeneralActions);
    a->setObjectName(name);
    a->setShortcut(shortcut);
    a->setCheckable(checkable);
    if (handler)
        connect(a, &QAction::triggered, this, [h = std::move(handler)] { h(); });
    return a;
}
void TfrmMainGui::FormCreate(const QStringList &) {}
void TfrmMainGui::FormDestroy() {}
void TfrmMainGui::SaveSettings(TrovelanderSetting::TIniSections) {}
void TfrmMainGui::AdaptFonts() {}
void TfrmMainGui::ApplyTextScale(int32_t, int32_t) {}
void TfrmMainGui::WMSettingChange(const QString &) {}
void TfrmMainGui::LanguageItemClick(QAction *) {}
void TfrmMainGui::HandleParam(const QStringList &) {}
void TfrmMainGui::changeEvent(QEvent *e) { QMainWindow::changeEvent(e); }
void TfrmMainGui::closeEvent(QCloseEvent *e) { QMainWindow::closeEvent(e); }
bool TfrmMainGui::event(QEvent *e) { return QMainWindow::event(e); }
void TfrmMainGui::resizeEvent(QResizeEvent *e) { QMainWindow::resizeEvent(e); }
