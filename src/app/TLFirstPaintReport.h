// A diagnostic for measuring the start-up, which users never meet: when the
// environment variable TROVE_FIRST_PAINT_REPORT is set, the main window writes
// one line once both panes have painted rows for the first time (a viewer
// process once its file view has painted the file, as "left_rows"; a hash
// tool process starts computing at once and writes it once the values of
// its first file have painted, also as "left_rows"):
//
//   first_paint_ns=<CLOCK_MONOTONIC in ns> left_rows=<n> right_rows=<n> shown_ns=<ns> rss_kb=<KiB>
//
// shown_ns is when the window was asked to show (0 when nobody said), so the
// time the display held a window without its picture can be told; rss_kb is
// the process's resident memory at that moment.
//
// The variable holds a file descriptor number the starter left open for us,
// or a file path (created or truncated, mode 0600). With
// TROVE_FIRST_PAINT_QUIT=1 as well, the program then ends normally, as if
// the window had been closed. Both are read once, at the start of the process.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

struct TLFirstPaintRequest
{
    int Fd = -1;  // a descriptor number, or -1
    QString Path; // else a path, or empty
    bool Quit = false;
    bool Wanted() const { return Fd >= 0 || !Path.isEmpty(); }
};

// The request of this process's environment, read on the first call (which
// main makes first thing) and kept.
const TLFirstPaintRequest &TLFirstPaintRequestOfProcess();
// Parses the two values as they stand in the environment (empty = unset).
TLFirstPaintRequest TLParseFirstPaintRequest(const QByteArray &report, const QByteArray &quit);

// The monotonic clock in nanoseconds, the clock of the report line.
int64_t TLMonotonicNs();

// One side whose rows must be painted: the widgets that paint them (the
// viewports of its views) and how many rows it holds now.
struct TLFirstPaintSide
{
    std::vector<QWidget *> Surfaces;
    std::function<int32_t()> Rows;
};

// Watches the sides' surfaces. Once each side has painted while it held
// rows, and the frame has reached the display, writes the line of `request`
// (when it wants one) and, when it asks for it, quits the application;
// otherwise runs OnReported. Owned by `owner`; does nothing more after its
// one report.
class TTLFirstPaintWatcher : public QObject
{
public:
    TTLFirstPaintWatcher(const TLFirstPaintRequest &request, std::vector<TLFirstPaintSide> sides, QObject *owner);
    bool Reported() const { return FReported; }
    // Call right before the window is shown.
    void NoteShowing() { FShowingNs = TLMonotonicNs(); }
    // Work held back until the first rows are on the screen.
    std::function<void()> OnReported;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void Report();
    TLFirstPaintRequest FRequest;
    std::vector<TLFirstPaintSide> FSides;
    std::vector<int32_t> FRowsPainted; // per side; 0 = not painted with rows yet
    int64_t FShowingNs = 0;
    bool FReportPending = false;
    bool FReported = false;
};

// Writes `line` to the request's descriptor or file; false when it could not.
bool TLWriteFirstPaintLine(const TLFirstPaintRequest &request, const QByteArray &line);
