// A pane with its search form, in a window of its own, searched the way a
// user does: the form filled, Search pressed, the end awaited and the list
// painted. The results come back as the sorted full paths of the rows, so a
// benchmark can hold them against a tool's lines.
#pragma once

#include "BenchShownPane.h"
#include "foundation/clsTLShellItem.h"
#include "models/frmLVControler.h"
#include "panel/frmLV.h"
#include "panel/frmLVSearch.h"
#include "settings/TrovelanderSetting.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>
#include <memory>

struct TBenchSearchPane : TBenchShownPane
{
    // The short form (name masks only) or the full one (content too).
    TBenchSearchPane(const QString &root, bool advanced) : TBenchShownPane(root)
    {
        const QStringList folders{root};
        Frame->SearchShow(nullptr, &folders, advanced ? TFrame2::slsForceAdvanced : TFrame2::slsForceLite);
        QApplication::processEvents();
    }
    // Fills the form, presses Search and waits for the end; the results'
    // paths, sorted. A phrase needs the full form.
    QStringList Search(const QString &mask, const QString &phrase = {}, bool caseSensitive = false)
    {
        TSearchForm *form = Frame->SearchForm();
        if (form->pnlSearchLite && form->pnlSearchLite->isVisible()) {
            form->cboFileMasksLite->setEditText(mask);
        } else {
            form->cboFileMasks->setEditText(mask);
            form->cboFileContent->setEditText(phrase);
            form->chkCaseSensitive->setChecked(caseSensitive);
        }
        form->btnSearch->click();
        while (Frame->GetSearchModeSearching())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QWidget *view = Frame->ListLayer()->CurrentListView();
        QImage img(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&img);
        benchmark::DoNotOptimize(img.constBits());
        QStringList paths;
        TFrmLVControler *ctl = Frame->Controler();
        for (int32_t i = 0; i < ctl->Count(); ++i)
            if (PFSItem item = ctl->GetItemFSItem(i); item && !item->IsUpDir)
                paths.append(item->FullPath());
        paths.sort();
        return paths;
    }
};

// A tool's lines as sorted paths; false when it failed (exit status other
// than those allowed, or it crashed).
inline bool ToolPaths(const QString &program, const QStringList &args, QStringList &paths,
                      const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(), int allowedExit = 0)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    paths.clear();
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit ||
        (p.exitCode() != 0 && p.exitCode() != allowedExit))
        return false;
    paths = QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    paths.sort();
    return true;
}

// What differs between two sorted path lists, for an error message.
inline QString PathSetDifference(const QString &ours, const QStringList &a, const QString &theirs, const QStringList &b)
{
    QStringList onlyA, onlyB;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyA));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyB));
    return QStringLiteral("%1 found %2 paths, %3 %4; only %1's: %5; only %3's: %6")
        .arg(ours)
        .arg(a.size())
        .arg(theirs)
        .arg(b.size())
        .arg(onlyA.mid(0, 3).join(QStringLiteral(", ")), onlyB.mid(0, 3).join(QStringLiteral(", ")));
}
