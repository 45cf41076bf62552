// The list layer's in-place rename editor: a single-line edit laid over the
// item's label with a tick button at its right edge. It owns no rename logic;
// the layer wires its keys, its button and its loss of focus.
#pragma once

#include <QLineEdit>

#include <functional>

class QToolButton;

class TLabelEditBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit TLabelEditBox(QWidget *parent = nullptr);

    QToolButton *Button() const { return FButton; }

    // Enter (key down) and the tick button.
    std::function<void()> OnAccept;
    // F2 (key down).
    std::function<void()> OnCycleSelection;
    // Esc (key up).
    std::function<void()> OnEscape;
    // The keyboard focus went elsewhere (not to a popup of the edit itself).
    std::function<void()> OnFocusLost;

    // The tick picture, white on transparent, drawn at the given size.
    static QPixmap TickWhitePixmap(int size);

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void PlaceButton();

    QToolButton *FButton;
};
