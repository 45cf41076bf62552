// The go-to dialog of the viewer: a mode (line, percent, decimal or
// hexadecimal offset) and a value, and the mapping of both to a place in the
// code view or the text view.
#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

enum TTLGotoMode : uint8_t
{
    gtLine = 0,
    gtPercent = 1,
    gtOffset = 2,
    gtHexOffset = 3
};

struct TTLGotoParam
{
    TTLGotoMode GotoMode = gtLine;
    // 64 bits: offsets of files beyond 2 GiB stay exact.
    int64_t GotoValue = 0;
};

// Parses the dialog's value in the given mode; false when it is no 64-bit
// integer (hexadecimal digits in hexadecimal mode, decimal otherwise).
bool ParseGotoValue(TTLGotoMode Mode, const QString &Text, int64_t &Value);

// What a go-to does to the view that shows: which of the view's position
// setters is called, and with what. Lines are counted from 1 in the dialog
// (the code view counts from 0, the text view from 1); offsets are counted
// from 1 in the dialog, so offset N lands where the status bar shows
// offset N in every view.
struct TTLGotoAction
{
    enum TKind
    {
        None,
        Line,
        Percent,
        Offset
    } Kind = None;
    int64_t Value = 0;
    bool operator==(const TTLGotoAction &) const = default;
};
enum class TTLGotoView
{
    None,
    Code,    // the code view's editor: SetPosLine/SetPosPercent/SetPosOffset take 0-based values
    Text,    // the text view's text layouts: SetPosOffset takes a 1-based byte offset
    RichText // the text view's RTF layout: SetPosOffset takes a 0-based character position
};
TTLGotoAction GotoActionFor(TTLGotoMode Mode, int64_t Value, TTLGotoView View, int CharSize);

class TTLFrmGoto : public QDialog
{
    Q_OBJECT
public:
    explicit TTLFrmGoto(QWidget *Owner);

    QLabel *lblMode = nullptr, *lblValue = nullptr;
    QComboBox *cbGotoMode = nullptr;
    QLineEdit *edGotoValue = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

    int64_t Value() const { return FValue; }
    void btnOKClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    int64_t FValue = 0;
};

// The process's one dialog (made by the first TLViewerGoto).
extern QPointer<TTLFrmGoto> TLFrmGoto;

// Shows the dialog with GotoParam's mode and the value 1; on OK the chosen
// mode and value go back into GotoParam. The dialog's result (1 for OK).
int TLViewerGoto(QWidget *Parent, TTLGotoParam &GotoParam);
