#include "panel/frmLVSyncsEdit.h"

#include "foundation/TLCommons.h"
#include "models/clsTLColumnHeader.h"
#include "panel/frmLVSyncs.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/TLSkins.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {
// Keys the edit box keeps for itself even when a window shortcut uses them:
// they edit the name or end the rename, never act on the list behind it.
bool IsEditorKey(const QKeyEvent *e)
{
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_F2:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Space:
        return true;
    default:
        return false;
    }
}

void ApplySelection(QLineEdit *edit, TEditSelection s)
{
    if (s.Length > 0)
        edit->setSelection(s.Start, s.Length);
    else {
        edit->deselect();
        edit->setCursorPosition(s.Start);
    }
}
} // namespace

TLabelEditBox::TLabelEditBox(QWidget *parent) : QLineEdit(parent), FButton(new QToolButton(this))
{
    setObjectName(QStringLiteral("edLabelEdit"));
    // Reached by the rename command only, never by Tab.
    setFocusPolicy(Qt::ClickFocus);
    FButton->setObjectName(QStringLiteral("btnLabelEditOk"));
    // The button must not take the focus: a focus change would abort the rename
    // before the click arrives.
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setCursor(Qt::ArrowCursor);
    FButton->setAutoRaise(true);
    FButton->setProperty("imageName", QStringLiteral("tick-white"));
    const int iconSize = PxlDPI(12);
    FButton->setIcon(QIcon(TickWhitePixmap(iconSize)));
    FButton->setIconSize(QSize(iconSize, iconSize));
    connect(FButton, &QToolButton::clicked, this, [this] {
        if (OnAccept)
            OnAccept();
    });
    hide();
}

QPixmap TLabelEditBox::TickWhitePixmap(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A dark rim keeps the white tick readable on light edit backgrounds.
    QPainterPath tick;
    tick.moveTo(size * 0.15, size * 0.55);
    tick.lineTo(size * 0.40, size * 0.80);
    tick.lineTo(size * 0.85, size * 0.22);
    p.setPen(QPen(QColor(0, 0, 0, 160), std::max(2.0, size / 4.5), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    p.setPen(QPen(Qt::white, std::max(1.0, size / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    return pm;
}

void TLabelEditBox::PlaceButton()
{
    const int side = std::max(0, height() - 2);
    FButton->setGeometry(width() - side - 1, 1, side, side);
    setTextMargins(0, 0, side, 0);
}

void TLabelEditBox::resizeEvent(QResizeEvent *e)
{
    QLineEdit::resizeEvent(e);
    PlaceButton();
}

bool TLabelEditBox::event(QEvent *e)
{
    if (e->type() == QEvent::ShortcutOverride && IsEditorKey(static_cast<QKeyEvent *>(e))) {
        e->accept();
        return true;
    }
    return QLineEdit::event(e);
}

void TLabelEditBox::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (OnAccept)
            OnAccept();
        e->accept();
        return;
    case Qt::Key_F2:
        if (OnCycleSelection)
            OnCycleSelection();
        e->accept();
        return;
    case Qt::Key_Escape:
        // Closes on the release, so the press must not travel to the list
        // or a dialog behind it.
        e->accept();
        return;
    default:
        break;
    }
    QLineEdit::keyPressEvent(e);
    // Whatever the edit box did not use stops here rather than reaching the
    // list, whose keys (Backspace, Del, letters) would act on the items.
    if (e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab)
        e->accept();
}

void TLabelEditBox::keyReleaseEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && !e->isAutoRepeat()) {
        e->accept();
        if (OnEscape)
            OnEscape();
        return;
    }
    QLineEdit::keyReleaseEvent(e);
}

void TLabelEditBox::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    // The edit box's own context menu takes the focus for a moment only.
    if (e->reason() == Qt::PopupFocusReason)
        return;
    if (OnFocusLost)
        OnFocusLost();
}

// ---- The layer's side of the rename ---------------------------------------

void TfrmLVSyncsManager::EditBegin(int32_t itemIndex)
{
    EditBegin(itemIndex, QueryText(itemIndex, 0));
}

void TfrmLVSyncsManager::EditBegin(int32_t itemIndex, const QString &labelValue)
{
    if (itemIndex < 0 || itemIndex >= GetItemsCount() || !edLabelEdit)
        return;
    FEditLabelOnItemIndex = itemIndex;
    QRect label = GetLabelRect(itemIndex);
    // The adapters answer in the shown control's coordinates (the report's
    // below its header); the editor is a child of the layer.
    if (FCurrentListView && !label.isNull())
        label.moveTopLeft(FCurrentListView->mapTo(this, label.topLeft()));
    const QRect r = EditorRectForLabel(label, FViewMode, width());
    edLabelEdit->setGeometry(r);
    edLabelEdit->setAlignment(EditorTextCentred(FViewMode) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    QFont f = edLabelEdit->font();
    if (!TrovelanderSetting::GUIFont.isEmpty())
        f.setFamily(TrovelanderSetting::GUIFont);
    if (TrovelanderSetting::GUIFontSize > 0)
        f.setPointSize(TrovelanderSetting::GUIFontSize);
    edLabelEdit->setFont(f);

    edLabelEdit->show();
    edLabelEdit->raise();
    FEditSelectPart = espAll;
    edLabelEdit->setText(labelValue);
    edLabelEdit->OnAccept = [this] {
        if (!FIsEditing)
            return;
        QString value = edLabelEdit->text();
        // The owner may tell the user why the name was refused, in a window
        // that takes the keyboard for a while: the editor stays open for the
        // correction and gets the keyboard back.
        ++FEditHold;
        struct TRelease
        {
            int32_t &Hold;
            ~TRelease() { --Hold; }
        } release{FEditHold};
        if (OnQueryEdited)
            OnQueryEdited(FEditLabelOnItemIndex, value);
        if (FIsEditing && edLabelEdit->isVisible() && !edLabelEdit->hasFocus() && TLCanFocus(edLabelEdit))
            edLabelEdit->setFocus(Qt::OtherFocusReason);
    };
    edLabelEdit->OnCycleSelection = [this] {
        const int32_t focused = GetFocusedItemIndex();
        if (!edLabelEdit->isVisible() || focused < 0 || focused >= GetItemsCount())
            return;
        ApplySelection(edLabelEdit, AdvanceEditSelection(edLabelEdit->text(), QueryFolder(focused), FEditSelectPart));
    };
    auto abort = [this] {
        if (!FIsEditing || FEditHold > 0)
            return;
        EditStop();
        if (OnEditionAborted)
            OnEditionAborted(this);
    };
    edLabelEdit->OnEscape = abort;
    edLabelEdit->OnFocusLost = abort;
    FIsEditing = true;
    if (TLCanFocus(edLabelEdit))
        edLabelEdit->setFocus(Qt::OtherFocusReason);
    ApplySelection(edLabelEdit, OpenEditSelection(labelValue, QueryFolder(itemIndex), FEditSelectPart));
}

void TfrmLVSyncsManager::EditStop()
{
    if (!edLabelEdit)
        return;
    const bool hadFocus = edLabelEdit->hasFocus();
    FIsEditing = false;
    // Hiding a focused widget hands the focus to the next one in the window's
    // chain, which may be the other panel; the list it was laid over takes it.
    if (hadFocus && FCurrentListView && TLCanFocus(FCurrentListView))
        FCurrentListView->setFocus(Qt::OtherFocusReason);
    edLabelEdit->hide();
    edLabelEdit->clear();
}
