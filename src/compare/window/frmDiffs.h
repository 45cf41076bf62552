// The compare window "Trovelander Diff & Sync": the main form of a
// "-TLDiff" process, holding the text compare and the folder compare.
#pragma once

#include "compare/folder/FrameDiffDir.h"
#include "compare/text/FrameDiffTxt.h"

#include <QMainWindow>
#include <QStringList>

enum TDiffMode : uint8_t { dmFiles = 0, dmFolders = 1, dmImages = 2 };

class TFormDiffs : public QMainWindow
{
    Q_OBJECT
public:
    // Arguments as the process got them (argument 1 is "-TLDiff").
    explicit TFormDiffs(const QStringList &Arguments, QWidget *parent = nullptr);
    ~TFormDiffs() override;

    TFrameDiffTxt *FrameDiffTxt1 = nullptr;
    TFrameDiffDir *FrameDiffDir1 = nullptr;

private:
    // ----- private state of the compare window (free to change) -----
    // ----- end of private state -----
};

// The window of this process (null before it exists).
extern TFormDiffs *FormDiffs;

// The "-TLDiff" role: shows the window and runs until it closes.
int RunDiffProcess(const QStringList &Arguments);
