// The rubber band's window: a half-transparent rectangle in the highlight
// colour, laid over the shown list while a band is drawn. Pointer moves and
// releases over it are handed on, so the band keeps following the pointer.
#pragma once

#include <QWidget>

#include <functional>

class TSelRectForm : public QWidget
{
    Q_OBJECT
public:
    explicit TSelRectForm(QWidget *parent = nullptr);

    // Screen position, buttons still held and keys of a move or release over
    // the band window.
    using TMouseForward = std::function<void(QPoint globalPos, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys)>;
    TMouseForward OnMouseMove;
    TMouseForward OnMouseUp;

    // Puts the band over `control` (a child of it from now on) at `bounds`, in
    // the control's coordinates, and shows it.
    void ShowOver(QWidget *control, const QRect &bounds);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
};
