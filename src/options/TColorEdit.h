// A colour edit of the options pages: a button showing the colour it holds;
// a click lets the user choose another one.
#pragma once

#include "ui/TLSkins.h"

#include <QColor>
#include <QToolButton>

#include <functional>

class TColorEdit : public QToolButton
{
    Q_OBJECT
public:
    explicit TColorEdit(QWidget *parent = nullptr);

    // The colour as the settings store it (0x00BBGGRR, or a named desktop colour).
    TColor SelectedColor() const { return FColor; }
    // Sets the colour; with notify the change handlers run as for a choice
    // of the user.
    void SetSelectedColor(TColor color, bool notify);
    QColor ShownColor() const;
    // The chooser a click opens (default: the desktop's colour dialog).
    std::function<QColor(const QColor &current)> Chooser;

signals:
    void Changed();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void ChooseColor();
    TColor FColor = 0;
};
