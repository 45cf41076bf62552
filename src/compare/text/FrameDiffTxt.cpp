// The text compare frame: loading, comparing, navigating and copying changes.
// Painting, the summary bar and the scroll synchronisation live in
// FrameDiffTxtPaint.cpp.
#include "compare/text/FrameDiffTxt.h"

#include "compare/DiffReport.h"
#include "compare/HashUnit.h"
#include "compare/text/FrameDiffTxtParts.h"
#include "compare/text/TLDiffMarkup.h"
#include "foundation/TLCommons.h"
#include "foundation/uWideBufferedStreamReader.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLPathInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cstring>
#include <thread>

namespace {

// An empty hook means PickFile shows the real file dialog. A static inside a function is built on
// first use, so it does not depend on the order of start-up.
TFrameDiffTxt::TOpenDialogHook &OpenDialogHook()
{
    static TFrameDiffTxt::TOpenDialogHook hook;
    return hook;
}

// Characters up to U+0020 off both ends.
QString TrimControls(const QString &s)
{
    // The range is half open and the second loop stops at b, so text made of nothing but blanks
    // gives an empty string. A tab, "a.txt" and a line feed come back as "a.txt".
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

QString EolText(int style)
{
    switch (style) {
    case esDos:
        return QStringLiteral("EOL Type: Windows (0D0A / CRLF)");
    case esUnix:
        return QStringLiteral("EOL Type: Unix (0A / LF)");
    case esMac:
        return QStringLiteral("EOL Type: Macintosh (0D / CR)");
    case esMixed:
        return QStringLiteral("EOL Type: MIXED");
    default:
        return QStringLiteral("EOL Type: Unknown");
    }
}

QString CharSetText(int charSet, bool left)
{
    // Side B's caption carries a blank before the colon.
    const QString head = left ? QStringLiteral("Codepage Type: ") : QStringLiteral("Codepage Type : ");
    switch (charSet) {
    case csUnicode:
        return head + QStringLiteral("Unicode (LE)");
    case csUnicodeSwapped:
        return head + QStringLiteral("Unicode (BE)");
    case csUtf8:
        return head + QStringLiteral("UTF8");
    default:
        return head + QStringLiteral("ANSI");
    }
}

} // namespace

void TFrameDiffTxt::SetOpenDialogHookForTests(TOpenDialogHook Hook)
{
    OpenDialogHook() = std::move(Hook);
}

TFrameDiffTxt::TFrameDiffTxt(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameDiffTxt"));
    Diff = new TDiff(this);
    // The engine hands control back every 1024 search rounds: events run
    // there (painting, the Cancel button); everything that would change the
    // borrowed key lists refuses while FComparing is set.
    Diff->SetYieldHandler([this] {
        // Events at most every 15 ms: enough for painting and the Cancel
        // button, and the search does not pay for an event round each time.
        if (FInYield || (FYieldClock.isValid() && FYieldClock.elapsed() < 15))
            return;
        // Handling events may lead back into this handler; the flag stops a nested round of
        // events.
        FInYield = true;
        QCoreApplication::processEvents();
        // Restarted after the events have run, so the 15 ms count as search time and slow painting
        // cannot crowd out the search.
        FYieldClock.start();
        FInYield = false;
    });
    ATFileNotificationA = new QFileSystemWatcher(this);
    ATFileNotificationA->setObjectName(QStringLiteral("ATFileNotificationA"));
    ATFileNotificationB = new QFileSystemWatcher(this);
    ATFileNotificationB->setObjectName(QStringLiteral("ATFileNotificationB"));
    // The watchers merely raise a flag. The user is asked in OnActivateInternal, not in the middle
    // of whatever is going on.
    connect(ATFileNotificationA, &QFileSystemWatcher::fileChanged, this, [this] { FFile1HasChanged = true; });
    connect(ATFileNotificationB, &QFileSystemWatcher::fileChanged, this, [this] { FFile2HasChanged = true; });
    BuildLayout();
}

TFrameDiffTxt::~TFrameDiffTxt()
{
    // Done while the boxes still exist: as child widgets they are destroyed later, by the base
    // class destructor.
    RemoveEditboxFromAutoComplete(edPathA);
    RemoveEditboxFromAutoComplete(edPathB);
    delete FDiffSumBMP;
}

// ---------------------------------------------------------------------------
// Loading

namespace {

// Where the lines of UTF-8 text start, the line ends met in it and its
// longest line (in UTF-16 code units, as the lists show it).
struct TLineIndex
{
    // Byte offsets of line starts. IndexUtf8Lines adds the text size as a closing entry, so line k
    // spans Starts[k] to Starts[k + 1], line end included: "ab\ncd" gives 0, 3, 5.
    std::vector<qint64> Starts;
    bool CrLf = false, Lf = false, Cr = false;
    QByteArray FirstEnd; // the first line end, as bytes
    bool EndsWithEnd = true;
    qint64 Longest = -1; // the line, -1 when none
    // Starts at -1 rather than 0 so that even an empty first line beats it and is recorded.
    qint64 LongestUnits = -1;
};

// Code units of UTF-16 that n bytes of valid UTF-8 make.
qint64 Utf16Units(const char *p, qint64 n)
{
    // Continuation bytes (10xxxxxx) add nothing, other bytes add one, and a lead byte from F0 up
    // adds a second. The bytes C3 A9 make 1 unit, while F0 9F 98 80 make 2.
    qint64 units = 0;
    for (qint64 i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        units += (b & 0xC0) != 0x80;
        units += b >= 0xF0; // a surrogate pair
    }
    return units;
}

// Whole lines, however long: a line the compare sees is a line of the file.
// Indexes the bytes from .. n of text (n: a line's end or the text's end),
// without the closing entry.
void IndexLineRange(const QByteArray &text, qint64 from, qint64 n, TLineIndex &out)
{
    const char *p = text.constData();
    out.Starts.clear();
    // Guesses 40 bytes a line to save regrowth; 4000 bytes reserve 102 entries. A wrong guess
    // costs memory or a reallocation, not correctness.
    out.Starts.reserve(size_t((n - from) / 40 + 2));
    const bool anyCr = std::memchr(p + from, '\r', size_t(n - from)) != nullptr;
    qint64 start = from;
    // Closes the line that began at start. contentEnd leaves the line end out of the length, and
    // next is where the following line begins.
    const auto lineEnds = [&](qint64 contentEnd, qint64 next) {
        const qint64 bytes = contentEnd - start;
        // A line can be no longer in code units than in bytes: only lines
        // that might beat the longest so far are counted exactly.
        if (bytes > out.LongestUnits) {
            const qint64 units = Utf16Units(p + start, bytes);
            if (units > out.LongestUnits) {
                out.LongestUnits = units;
                out.Longest = qint64(out.Starts.size());
            }
        }
        out.Starts.push_back(start);
        start = next;
    };
    if (!anyCr) {
        // Unix line ends only: the library's search does the walking.
        while (start < n) {
            const void *hit = std::memchr(p + start, '\n', size_t(n - start));
            if (!hit)
                break;
            const qint64 i = static_cast<const char *>(hit) - p;
            out.Lf = true;
            if (out.FirstEnd.isEmpty())
                out.FirstEnd = "\n";
            lineEnds(i, i + 1);
        }
    } else {
        // "a\r\nb\rc\n" gives the starts 0, 3 and 5 and sets all three line-end flags. A CR
        // followed by LF counts as one end; the callers' ranges end after an LF or at the end of
        // the text, so such a pair is not split between ranges.
        for (qint64 i = start; i < n; ++i) {
            const char c = p[i];
            if (c != '\n' && c != '\r')
                continue;
            const char *end;
            qint64 next = i + 1;
            if (c == '\r' && i + 1 < n && p[i + 1] == '\n') {
                out.CrLf = true;
                end = "\r\n";
                next = i + 2;
            } else if (c == '\r') {
                out.Cr = true;
                end = "\r";
            } else {
                out.Lf = true;
                end = "\n";
            }
            if (out.FirstEnd.isEmpty())
                out.FirstEnd = end;
            lineEnds(i, next);
            // The loop's own increment then lands on next, which steps over the LF of a CRLF pair.
            i = next - 1;
        }
    }
    // Also true for an empty range, where start never moved.
    out.EndsWithEnd = start == n;
    // What follows the last line end is a line of its own, without an end.
    if (start < n)
        lineEnds(n, n);
}

// Whether n bytes are UTF-8. Plain ASCII, the bulk of most texts, is passed
// over eight bytes at a time; the rest from its first other byte is checked
// in full.
bool IsUtf8(const char *p, qint64 n)
{
    qint64 i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        // memcpy reads the word without needing p + i to be aligned. The mask then tests the top
        // bit of eight bytes at once.
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    // Narrows the stop down to the first byte that is not ASCII. A character must begin there, so
    // the full check can start at that point.
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80)
        ++i;
    return i == n || QByteArrayView(p + i, n - i).isValidUtf8();
}

// The lines of the UTF-8 text from `from` on, with the closing entry; with
// Validate, false when the bytes are not UTF-8. A big text is cut after line
// feeds (never inside a character) and each piece done on a core of its own.
bool IndexUtf8Lines(const QByteArray &text, qint64 from, bool Validate, TLineIndex &out)
{
    const qint64 size = text.size() - from;
    // Below 4 MiB the text stays in one piece, as starting threads would gain little; above that
    // there are at most 8 pieces.
    const int parts = size < (4 << 20) ? 1 : std::clamp(QThread::idealThreadCount(), 1, 8);
    std::vector<qint64> cuts{from};
    for (int t = 1; t < parts; ++t) {
        // A very long line can push the previous cut beyond this target, and cuts must not run
        // backwards. For 8 MiB in 4 parts the targets are 2, 4 and 6 MiB, each moved on to just
        // after the next line feed.
        const qint64 at = std::max(from + size * t / parts, cuts.back());
        const qint64 lf = text.indexOf('\n', at);
        if (lf < 0)
            break;
        cuts.push_back(lf + 1);
    }
    // If the last cut already sits at the end of the text, the final piece is empty. It adds no
    // lines and reports that the text ends with a line end, which is true after a line feed.
    cuts.push_back(text.size());
    std::vector<TLineIndex> pieces(cuts.size() - 1);
    // char rather than bool: vector<bool> packs several flags into one word, and threads writing
    // neighbouring flags would race.
    std::vector<char> valid(pieces.size(), 1);
    const auto work = [&](size_t k) {
        if (Validate && !IsUtf8(text.constData() + cuts[k], cuts[k + 1] - cuts[k])) {
            valid[k] = 0;
            return;
        }
        IndexLineRange(text, cuts[k], cuts[k + 1], pieces[k]);
    };
    std::vector<std::thread> workers;
    for (size_t k = 1; k < pieces.size(); ++k)
        workers.emplace_back(work, k);
    // The calling thread does the first piece itself, so one thread fewer is started than there
    // are pieces.
    work(0);
    for (std::thread &w : workers)
        w.join();
    // A single bad piece fails the whole text, and out is left as it was.
    if (std::find(valid.begin(), valid.end(), 0) != valid.end())
        return false;
    out = TLineIndex();
    size_t total = 1;
    for (const TLineIndex &piece : pieces)
        total += piece.Starts.size();
    out.Starts.reserve(total);
    for (TLineIndex &piece : pieces) {
        if (piece.Longest >= 0 && piece.LongestUnits > out.LongestUnits) {
            out.LongestUnits = piece.LongestUnits;
            out.Longest = qint64(out.Starts.size()) + piece.Longest;
        }
        out.Starts.insert(out.Starts.end(), piece.Starts.begin(), piece.Starts.end());
        // Swapping with an empty vector gives the memory back now; clear() would keep the capacity
        // while the merged copy grows.
        std::vector<qint64>().swap(piece.Starts);
        out.CrLf |= piece.CrLf;
        out.Lf |= piece.Lf;
        out.Cr |= piece.Cr;
        if (out.FirstEnd.isEmpty())
            out.FirstEnd = piece.FirstEnd;
    }
    out.EndsWithEnd = pieces.back().EndsWithEnd;
    out.Starts.push_back(text.size());
    return true;
}

} // namespace

// Out is written only after a successful read, so a caller's data survives a failure, which is
// reported in Error. The text ends up as UTF-8 with an index of its lines, whatever the file's
// encoding.
bool TFrameDiffTxt::ReadTextFile(const QString &FileName, TLoadedFile &Out, QString &Error) const
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) {
        Error = f.errorString();
        return false;
    }
    const TStreamCharSet charSet = uWideBufferedStreamReader::AutoDetectCharacterSet(&f);
    // Detection leaves the file positioned behind the byte order mark, which gives the length of
    // the mark.
    const qint64 markLength = f.pos();
    f.seek(0);
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        Error = f.errorString();
        return false;
    }
    f.close();
    // The side keeps its text as UTF-8: a UTF-8 file as it is (no copy),
    // anything else converted once.
    TLineIndex index;
    switch (charSet) {
    case csUnicode:
    case csUnicodeSwapped: {
        const auto enc = charSet == csUnicode ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE;
        data = QStringDecoder(enc, QStringDecoder::Flag::Stateless)
                   .decode(QByteArrayView(data).sliced(markLength))
                   .
                   operator QString()
                   .toUtf8();
        IndexUtf8Lines(data, 0, false, index);
        break;
    }
    case csUtf8:
        // The mark stays in the data and is skipped by starting the index behind it. Bytes that
        // are not valid UTF-8 are decoded with replacement characters; that new text has no mark,
        // so its index starts at 0.
        if (!IndexUtf8Lines(data, markLength, true, index)) {
            data = QString::fromUtf8(QByteArrayView(data).sliced(markLength)).toUtf8();
            IndexUtf8Lines(data, 0, false, index);
        }
        break;
    default:
        // Without a mark: UTF-8 when the bytes are UTF-8, the legacy code
        // page otherwise.
        if (!IndexUtf8Lines(data, 0, true, index)) {
            data = AnsiToUnicode(data).toUtf8();
            IndexUtf8Lines(data, 0, false, index);
        }
        break;
    }
    Out = TLoadedFile();
    Out.CharSet = charSet;
    Out.Longest = index.Longest;
    // The offsets belong to exactly these bytes, so data and index are handed over together.
    Out.Lines = TTextLines::FromUtf8(std::move(data), std::move(index.Starts));
    // A file without any line end keeps the default of TLoadedFile.
    if (!index.FirstEnd.isEmpty())
        Out.LineEnd = index.FirstEnd;
    Out.EndsWithNewline = index.EndsWithEnd;
    const int kinds = int(index.CrLf) + int(index.Lf) + int(index.Cr);
    // More than one kind counts as mixed: CRLF together with a lone LF makes kinds 2, whichever is
    // more frequent.
    Out.EOLStyle = kinds == 0 ? esUnknown : kinds > 1 ? esMixed : index.CrLf ? esDos : index.Lf ? esUnix : esMac;
    return true;
}

void TFrameDiffTxt::OpenFile1(const QString &FileName)
{
    OpenFile(true, FileName);
}
void TFrameDiffTxt::OpenFile2(const QString &FileName)
{
    OpenFile(false, FileName);
}

void TFrameDiffTxt::OpenFile(bool Left, const QString &FileName)
{
    // Ignored without a message, so callers may pass a half-typed path or an empty name.
    if (FComparing || FileName.isEmpty() || !QFileInfo(FileName).isFile())
        return;
    FPathEditSuspended = true;
    TLoadedFile loaded;
    QString error;
    if (!ReadTextFile(FileName, loaded, error)) {
        // The side keeps its lines and the name they came from.
        MessageBox(error, MB_OK | MB_ICONERROR);
        FPathEditSuspended = false;
        return;
    }
    QLabel *cp = Left ? stb1lblCP : stb2lblCP;
    QLabel *eol = Left ? stb1lbEOL : stb2lblEOL;
    eol->setText(EolText(loaded.EOLStyle));
    cp->setText(CharSetText(loaded.CharSet, Left));
    // Moved out first, so that assigning loaded to FInfo1 or FInfo2 copies the details of the file
    // and not its lines.
    TTextLines lines = std::move(loaded.Lines);
    loaded.Lines = TTextLines();
    const qint64 longest = loaded.Longest;
    // The lines are handed over, not copied: a big file's line index alone
    // is eight bytes a line.
    if (Left) {
        FInfo1 = loaded;
        // Must precede the name and the path box: it calls Clear, which writes the "no file" text
        // into the box. It also resets the longest-line index, which is therefore stored after it.
        OpenStringList1(std::move(lines));
        FFile1 = FileName;
        WritePathEdit(edPathA, FileName);
    } else {
        FInfo2 = loaded;
        OpenStringList2(std::move(lines));
        FFile2 = FileName;
        WritePathEdit(edPathB, FileName);
    }
    (Left ? FLongestAt1 : FLongestAt2) = longest;
    UpdateLongest(Left);
    FPathEditSuspended = false;
}

void TFrameDiffTxt::UpdateLongest(bool Left)
{
    const TTextLines &src = Left ? source1 : source2;
    const qint64 Known = Left ? FLongestAt1 : FLongestAt2;
    QString text;
    // The index is -1 once the lines have come from somewhere other than a file; then the lines
    // are scanned.
    if (Known >= 0 && Known < src.size()) {
        text = src.at(Known); // found while the file was read
    } else {
        qsizetype longest = -1;
        for (qsizetype i = 0; i < src.size(); ++i) {
            const QString l = src.at(i);
            if (l.size() > longest) {
                longest = l.size();
                text = l;
            }
        }
    }
    const QFontMetrics fm(VT1->font());
    // Tabs are expanded as they take more room than one character. The margin is 100 pixels at 96
    // dpi and scales along, to 150 at 144 dpi.
    const quint32 width = quint32(fm.horizontalAdvance(TLDiffMarkup::ExpandTabs(text)) + 100 * logicalDpiY() / 96);
    if (Left) {
        VT1LongestText = text;
        VT1LongestTextLength = width;
    } else {
        VT2LongestText = text;
        VT2LongestTextLength = width;
    }
    FitColumns();
}

// Takes the list by value so that callers can move it in. Clear has to run first, since it empties
// source1, and the keys can be built only once the new lines are in place.
void TFrameDiffTxt::OpenStringList1(TTextLines Stringlist)
{
    Clear(true, false);
    source1 = std::move(Stringlist);
    FLongestAt1 = -1;
    FInfo1.Lines = TTextLines();
    FLoaded1 = true;
    lblNoFileA->hide();
    BuildHashList(true, false);
    SetRows(VT1, int(source1.size()));
    SetRows(VT2, int(source2.size()));
    ResetMarkup1();
}

// The counterpart of OpenStringList1 for side B, with the same order of steps. Either one drops
// the current comparison, as its records refer to the replaced lines.
void TFrameDiffTxt::OpenStringList2(TTextLines Stringlist)
{
    Clear(false, true);
    source2 = std::move(Stringlist);
    FLongestAt2 = -1;
    FLoaded2 = true;
    lblNoFileB->hide();
    BuildHashList(false, true);
    SetRows(VT2, int(source2.size()));
    SetRows(VT1, int(source1.size()));
    ResetMarkup2();
}

void TFrameDiffTxt::BuildHashList(bool Left, bool Right)
{
    // During a comparison the engine works on these very lists, so they must not be resized.
    if (FComparing)
        return;
    const bool ic = FIgnoreCase, iw = FIgnoreWhiteSpace;
    const auto build = [ic, iw](const TTextLines &src, QList<quint32> &keys) {
        const qsizetype n = src.size();
        keys.clear();
        keys.resize(n);
        // Fetched once before the threads start: data() detaches a shared list, and from then on
        // each thread writes its own elements through the plain pointer.
        quint32 *out = keys.data();
        // Compact text is hashed from its UTF-8 bytes without making a QString for each line. One
        // side may be compact and the other not, so both hash functions have to give equal keys
        // for equal lines.
        const auto range = [&src, out, ic, iw](qsizetype from, qsizetype to) {
            if (src.Compact())
                for (qsizetype i = from; i < to; ++i)
                    out[i] = HashLineUtf8(src.Utf8At(i), ic, iw);
            else
                for (qsizetype i = from; i < to; ++i)
                    out[i] = HashLine(src.at(i), ic, iw);
        };
        // Keying a big file is most of a load: its lines are shared out
        // among the cores.
        const int parts = n < 65536 ? 1 : std::clamp(QThread::idealThreadCount(), 1, 8);
        std::vector<std::thread> workers;
        // For 100000 lines in 4 parts, t = 1 takes 25000 up to 50000, and the calling thread takes
        // 0 up to 25000. Each range ends where the next begins, so rounding leaves no gap.
        for (int t = 1; t < parts; ++t)
            workers.emplace_back(range, n * t / parts, n * (t + 1) / parts);
        range(0, n / parts);
        for (std::thread &w : workers)
            w.join();
    };
    if (Left)
        build(source1, hashlist1);
    if (Right)
        build(source2, hashlist2);
}

void TFrameDiffTxt::ResetMarkup1()
{
    bTextMarkedUp1.clear();
    wsMarkUp1.clear();
}

void TFrameDiffTxt::ResetMarkup2()
{
    bTextMarkedUp2.clear();
    wsMarkUp2.clear();
}

// Drops the comparison in each case and the lines of the sides asked for; Clear(false, false)
// keeps both texts. FFile1 and FFile2 are not touched, so callers can still reload or restore by
// name.
void TFrameDiffTxt::Clear(bool Left, bool Right)
{
    if (FComparing)
        return;
    // Both watchers are emptied even if one side is cleared, because DoCompare adds both files
    // again after a completed comparison. The check is there since removePaths warns about an
    // empty list.
    if (!ATFileNotificationA->files().isEmpty())
        ATFileNotificationA->removePaths(ATFileNotificationA->files());
    if (!ATFileNotificationB->files().isEmpty())
        ATFileNotificationB->removePaths(ATFileNotificationB->files());
    // The records hold line numbers of both sources and mean nothing once either one changes.
    Diff->Clear();
    FCompared = false;
    if (Left) {
        source1.clear();
        hashlist1.clear();
        FLoaded1 = false;
        lblNoFileA->hide();
        FPathEditSuspended = true;
        WritePathEdit(edPathA, TLText("TLDiffNoFileLoaded"));
    }
    if (Right) {
        source2.clear();
        hashlist2.clear();
        FLoaded2 = false;
        lblNoFileB->hide();
        FPathEditSuspended = true;
        WritePathEdit(edPathB, TLText("TLDiffNoFileLoaded"));
    }
    FPathEditSuspended = false;
    // Without a comparison every list shows its file as loaded.
    SetRows(VT1, int(source1.size()));
    SetRows(VT2, int(source2.size()));
    ResetMarkup1();
    ResetMarkup2();
    stbLblDel->setText(QString());
    stbLblMod->setText(QString());
    stbLblAdd->setText(QString());
    Shape1->hide();
    if (FDiffSumBMP) {
        delete FDiffSumBMP;
        FDiffSumBMP = nullptr;
    }
    pbDiffSummary->update();
}

// Reached from the events handled while the engine yields. Execute then returns to DoCompare,
// which finds Cancelled() set and shows the plain files again.
void TFrameDiffTxt::Cancel()
{
    Diff->Cancel();
}

// ---------------------------------------------------------------------------
// Comparing

void TFrameDiffTxt::DoCompare()
{
    if (FComparing)
        return;
    if (FFile1 == FFile2) {
        MessageBox(TLText("TLDiffSamePath"), MB_OK | MB_ICONWARNING);
        return;
    }
    // A side without a file: nothing to compare. A loaded empty file is
    // compared like any other (everything on the other side is a change).
    if (!FLoaded1 || !FLoaded2) {
        FitColumns();
        return;
    }
    // Override cursors stack, so each one set needs one restore. No return may be added between
    // here and restoreOverrideCursor below.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Rows painted while the engine yields must not show marks of the
    // previous comparison.
    ResetMarkup1();
    ResetMarkup2();
    // The lists get the comparison's rows when it ends. Keeping the files'
    // own rows meanwhile makes every list lay out all of them whenever the
    // engine yields: on big files that costs as much as the comparison's
    // own layout, for rows about to be replaced.
    SetRows(VT1, 0);
    SetRows(VT2, 0);
    FComparing = true;
    // Counting from here, a comparison that takes less than 15 ms handles no events at all.
    FYieldClock.start();
    const bool ran = Diff->Execute(hashlist1, hashlist2, algNP);
    FComparing = false;
    const bool cancelled = ran && Diff->Cancelled();
    if (ran && !cancelled) {
        // Keys can collide: a matched pair of different lines is a change.
        const bool ic = FIgnoreCase, iw = FIgnoreWhiteSpace;
        // With no option set, the stored lines are compared directly; otherwise the same options
        // that shaped the keys decide, or lines that were meant to match would turn into changes.
        // It runs before the records are counted and shown.
        Diff->VerifyMatches([this, ic, iw](int i, int j) {
            if (!ic && !iw)
                return source1.SameLine(i, source2, j);
            return TLDiffMarkup::LinesEqual(source1.at(i), source2.at(j), ic, iw);
        });
        // Set before FocusFirstDiff, which finds nothing while this is false.
        FCompared = true;
        const int count = Diff->Count();
        SetRows(VT1, count);
        SetRows(VT2, count);
        // One flag for each comparison row, not for each line of the file.
        bTextMarkedUp1.assign(size_t(count), false);
        bTextMarkedUp2.assign(size_t(count), false);
        wsMarkUp1.clear();
        wsMarkUp2.clear();
        FocusFirstDiff();
        const TDiffStats st = Diff->DiffStats();
        stbLblMod->setText(QStringLiteral(" ") + TLText("TLDiffModified") + QStringLiteral(" ") +
                           QString::number(st.modifies));
        stbLblAdd->setText(QStringLiteral(" ") + TLText("TLDiffRightOnly") + QStringLiteral(" ") +
                           QString::number(st.adds));
        stbLblDel->setText(QStringLiteral(" ") + TLText("TLDiffLeftOnly") + QStringLiteral(" ") +
                           QString::number(st.deletes));
        for (QListView *v : {VT1, VT2, VT1Index, VT2Index})
            v->viewport()->update();
    } else {
        // No records (cancelled, refused or dropped): the lists show the
        // files again.
        FCompared = false;
        SetRows(VT1, int(source1.size()));
        SetRows(VT2, int(source2.size()));
    }
    // Restored before any message box opens, so the user does not face it with a wait cursor.
    QGuiApplication::restoreOverrideCursor();
    PathPanelColour(true, false);
    PathPanelColour(false, false);
    if (!ran) {
        // Other refusals end without a message.
        if (Diff->LastError() == TDiffError::TooLarge)
            MessageBox(Diff->ErrorText(), MB_OK | MB_ICONERROR);
        return;
    }
    if (cancelled)
        return;
    UpdateDiffMarkerBmp();
    // Watching starts after a completed comparison, so a failed or cancelled one leaves both files
    // unwatched.
    ATFileNotificationA->addPath(FFile1);
    ATFileNotificationB->addPath(FFile2);
    const TDiffStats st = Diff->DiffStats();
    if (st.modifies == 0 && st.adds == 0 && st.deletes == 0)
        MessageBox(TLText("TLDiffNoDiffInFiles"), MB_OK | MB_ICONINFORMATION);
}

// ---------------------------------------------------------------------------
// Rows and navigation

void TFrameDiffTxt::SetRows(QListView *Tree, int Count)
{
    if (Tree == VT1) {
        FModel1->SetRowCount(Count);
        // The index lists are five rows longer than the text lists, so a row number valid there
        // may be out of range here.
        FModel1Index->SetRowCount(Count + 5);
    } else {
        FModel2->SetRowCount(Count);
        FModel2Index->SetRowCount(Count + 5);
    }
}

int TFrameDiffTxt::RowsOf(QListView *Tree) const
{
    return Tree->model()->rowCount();
}

int TFrameDiffTxt::FindNodeByIndex(QListView *Tree, int Index) const
{
    // Node and row number are the same thing in these lists; -1 stands for a row that does not
    // exist.
    return Index >= 0 && Index < RowsOf(Tree) ? Index : -1;
}

// The common end of the four search methods: -1 means nothing was found and gives a beep.
void TFrameDiffTxt::FocusRow(int Row)
{
    if (Row < 0) {
        QApplication::beep();
        return;
    }
    // Cleared first because the synchronisation adds to the selection and would keep the earlier
    // rows selected.
    VT2->selectionModel()->clearSelection();
    SyncSelectionAndFocusedNode(VT2, Row, true);
}

void TFrameDiffTxt::FocusFirstDiff()
{
    int found = -1;
    if (FCompared) {
        // The smaller of the two counts keeps the index valid for the list as well as for the
        // records.
        const int n = std::min(RowsOf(VT2), Diff->Count());
        for (int i = 0; i < n && found < 0; ++i)
            if (Diff->Compares(i).Kind != ckNone)
                found = i;
    }
    FocusRow(found);
}

void TFrameDiffTxt::FocusLastDiff()
{
    int found = -1;
    if (FCompared) {
        for (int i = std::min(RowsOf(VT2), Diff->Count()) - 1; i >= 0 && found < 0; --i)
            if (Diff->Compares(i).Kind != ckNone)
                found = i;
    }
    FocusRow(found);
}

void TFrameDiffTxt::FocusNextDiff()
{
    int found = -1;
    const QModelIndex cur = VT2->currentIndex();
    if (FCompared && cur.isValid()) {
        const int n = std::min(RowsOf(VT2), Diff->Count());
        int i = cur.row();
        // Leaves the current block of changes, then skips equal rows. With changes in rows 1, 2
        // and 5, row 1 leads to 3 and then to 5, while row 0 leads straight to 1. Adjoining
        // changes of different kinds count as one block.
        while (i < n && Diff->Compares(i).Kind != ckNone)
            ++i;
        while (i < n && Diff->Compares(i).Kind == ckNone)
            ++i;
        if (i < n)
            found = i;
    }
    FocusRow(found);
}

void TFrameDiffTxt::FocusPrevDiff()
{
    int found = -1;
    const QModelIndex cur = VT2->currentIndex();
    if (FCompared && cur.isValid()) {
        // The same walk upwards, which lands on the last row of the earlier block: with changes in
        // rows 1, 2 and 5, row 5 leads to 2. Running off the top leaves i at -1, which counts as
        // not found.
        int i = std::min(cur.row(), Diff->Count() - 1);
        while (i >= 0 && Diff->Compares(i).Kind != ckNone)
            --i;
        while (i >= 0 && Diff->Compares(i).Kind == ckNone)
            --i;
        found = i;
    }
    FocusRow(found);
}

// Mirrors the current row and the selection of one text list onto the other. A Row outside the
// list, such as -1, leaves the sender's current row alone and just mirrors.
void TFrameDiffTxt::SyncSelectionAndFocusedNode(QListView *Sender, int Row, bool ScrollIntoView)
{
    if (FChanging || (Sender != VT1 && Sender != VT2))
        return;
    // Changing a selection below may signal back into this method; the flag ends such a nested
    // call at once and must be cleared on each way out.
    FChanging = true;
    // Focusing a row makes the view bring its cell into sight, sideways too;
    // the lists only ever follow changes up and down.
    const int hOffset = Sender->horizontalScrollBar()->value();
    QListView *other = Sender == VT1 ? VT2 : VT1;
    QAbstractItemModel *m = Sender->model();
    if (!Sender->currentIndex().isValid()) {
        if (m->rowCount() == 0) {
            FChanging = false;
            return;
        }
        // NoUpdate makes row 0 current without selecting it.
        Sender->selectionModel()->setCurrentIndex(m->index(0, 0), QItemSelectionModel::NoUpdate);
    }
    if (Row >= 0 && Row < m->rowCount())
        Sender->selectionModel()->setCurrentIndex(m->index(Row, 0), QItemSelectionModel::Select);
    QItemSelectionModel *os = other->selectionModel();
    QAbstractItemModel *om = other->model();
    os->clearSelection();
    const int cur = Sender->currentIndex().row();
    if (cur >= 0 && cur < om->rowCount())
        os->setCurrentIndex(om->index(cur, 0), QItemSelectionModel::Select);
    QItemSelection mirrored;
    for (const QItemSelectionRange &r : Sender->selectionModel()->selection()) {
        // The lists differ in length while no comparison is shown. Rows 3 to 9 mirrored onto a
        // list of 6 rows become 3 to 5, and a range wholly beyond the end is dropped.
        const int top = r.top(), bottom = std::min(r.bottom(), om->rowCount() - 1);
        if (top <= bottom)
            mirrored.select(om->index(top, 0), om->index(bottom, 0));
    }
    os->select(mirrored, QItemSelectionModel::Select);
    FChanging = false;
    if (ScrollIntoView && Sender->currentIndex().isValid())
        Sender->scrollTo(Sender->currentIndex(), QAbstractItemView::PositionAtCenter);
    Sender->horizontalScrollBar()->setValue(hOffset);
    // Moving the other list's focus may have scrolled it on its own.
    VTScroll(Sender == VT1);
}

// ---------------------------------------------------------------------------
// Copying changes

void TFrameDiffTxt::MergeLTR(int IndexToMerge, int OriginalCount)
{
    // Makes side B match side A for one row. Records keep the line numbers of the comparison, so
    // rows must be merged from the last to the first: an edit then shifts only lines whose rows
    // are already done.
    const TCompareRec r = Diff->Compares(IndexToMerge);
    switch (r.Kind) {
    case ckAdd:
        if (r.oldIndex2 >= 0 && r.oldIndex2 < source2.size())
            source2.removeAt(r.oldIndex2);
        break;
    case ckDelete: {
        int at = OriginalCount;
        for (int j = IndexToMerge; j < Diff->Count(); ++j)
            if (Diff->Compares(j).Kind != ckDelete) {
                at = Diff->Compares(j).oldIndex2;
                break;
            }
        if (r.oldIndex1 >= 0 && r.oldIndex1 < source1.size())
            source2.insert(std::clamp<qsizetype>(at, 0, source2.size()), source1.at(r.oldIndex1));
        break;
    }
    case ckModify:
        if (r.oldIndex2 >= 0 && r.oldIndex2 < source2.size() && r.oldIndex1 >= 0 && r.oldIndex1 < source1.size())
            source2.replace(r.oldIndex2, source1.at(r.oldIndex1));
        break;
    default:
        break;
    }
}

void TFrameDiffTxt::MergeRTL(int IndexToMerge, int OriginalCount)
{
    // The mirror image of MergeLTR with the same bottom-up rule: here a deletion row takes its
    // line out of side A, and an addition row puts one in.
    const TCompareRec r = Diff->Compares(IndexToMerge);
    switch (r.Kind) {
    case ckDelete:
        if (r.oldIndex1 >= 0 && r.oldIndex1 < source1.size())
            source1.removeAt(r.oldIndex1);
        break;
    case ckAdd: {
        // Additions in a row share one insertion point, the side A line of the next row that is
        // not an addition; the line count from before the merge serves when none follows.
        int at = OriginalCount;
        for (int j = IndexToMerge; j < Diff->Count(); ++j)
            if (Diff->Compares(j).Kind != ckAdd) {
                at = Diff->Compares(j).oldIndex1;
                break;
            }
        if (r.oldIndex2 >= 0 && r.oldIndex2 < source2.size())
            source1.insert(std::clamp<qsizetype>(at, 0, source1.size()), source2.at(r.oldIndex2));
        break;
    }
    case ckModify:
        if (r.oldIndex2 >= 0 && r.oldIndex2 < source2.size() && r.oldIndex1 >= 0 && r.oldIndex1 < source1.size())
            source1.replace(r.oldIndex1, source2.at(r.oldIndex2));
        break;
    default:
        break;
    }
}

void TFrameDiffTxt::CopyDiffLTR(bool OnlySelectedDiff)
{
    if (FComparing || !FCompared)
        return;
    // Taken before the first edit, since the merges change the size of source2.
    const int original = int(source2.size());
    QItemSelectionModel *sel = VT1->selectionModel();
    // Runs from the bottom up, as MergeLTR requires. The selection that counts is the one in the
    // left list, the side being copied from.
    for (int row = std::min(RowsOf(VT1), Diff->Count()) - 1; row >= 0; --row)
        if (!OnlySelectedDiff || sel->isRowSelected(row, QModelIndex()))
            MergeLTR(row, original);
    // A copy is needed because OpenStringList2 clears source2 before it takes the new lines. The
    // merge stays in memory; the file itself is not written here.
    TTextLines changed = source2;
    const int pos = VT1->verticalScrollBar()->value();
    const QString file2 = FFile2;
    OpenStringList2(std::move(changed));
    FFile2 = file2;
    WritePathEdit(edPathB, FFile2);
    DoCompare();
    // The comparison moves the view to the first change, so the earlier position is put back
    // afterwards.
    VT1->verticalScrollBar()->setValue(pos);
}

void TFrameDiffTxt::CopyDiffRTL(bool OnlySelectedDiff)
{
    if (FComparing || !FCompared)
        return;
    const int original = int(source1.size());
    QItemSelectionModel *sel = VT2->selectionModel();
    // The same bottom-up order as in CopyDiffLTR, but with the selection of the right list, which
    // is the source here.
    for (int row = std::min(RowsOf(VT2), Diff->Count()) - 1; row >= 0; --row)
        if (!OnlySelectedDiff || sel->isRowSelected(row, QModelIndex()))
            MergeRTL(row, original);
    TTextLines changed = source1;
    const int pos = VT2->verticalScrollBar()->value();
    const QString file1 = FFile1;
    OpenStringList1(std::move(changed));
    FFile1 = file1;
    WritePathEdit(edPathA, FFile1);
    DoCompare();
    VT2->verticalScrollBar()->setValue(pos);
}

// ---------------------------------------------------------------------------
// Reload, options, path boxes, drops

void TFrameDiffTxt::OnActivateInternal()
{
    if (FComparing || (!FFile1HasChanged && !FFile2HasChanged))
        return;
    // Any answer but Yes leaves the flags set, so the next call asks again.
    if (MessageBox(TLText("TLViewConfirmFileChanged"), MB_YESNO | MB_ICONINFORMATION) != mrYes)
        return;
    // One side is reloaded for each call. With both flags set the left file goes first, and the
    // right flag stays for the next call.
    if (FFile1HasChanged) {
        FFile1HasChanged = false;
        const QString path = FFile1;
        if (!ATFileNotificationA->files().isEmpty())
            ATFileNotificationA->removePaths(ATFileNotificationA->files());
        // With the side cleared first, a file that has vanished leaves it unloaded, and DoCompare
        // below stops at its check instead of comparing old lines.
        Clear(true, false);
        OpenFile1(path);
    } else {
        FFile2HasChanged = false;
        const QString path = FFile2;
        if (!ATFileNotificationB->files().isEmpty())
            ATFileNotificationB->removePaths(ATFileNotificationB->files());
        Clear(false, true);
        OpenFile2(path);
    }
    BuildHashList(true, true);
    DoCompare();
}

bool TFrameDiffTxt::IgnoreCase() const
{
    return FIgnoreCase;
}
bool TFrameDiffTxt::IgnoreWhiteSpace() const
{
    return FIgnoreWhiteSpace;
}
bool TFrameDiffTxt::BinaryMode() const
{
    return FBinaryMode;
}

void TFrameDiffTxt::SetIgnoreCase(bool Value)
{
    // The box shows what holds, also when the change is refused.
    const auto showState = [this] {
        // The box may not exist yet, hence the null check. Its signals are blocked so that
        // correcting it does not call back into this setter.
        if (chkIgnoreCase && chkIgnoreCase->isChecked() != FIgnoreCase) {
            const QSignalBlocker quiet(chkIgnoreCase);
            chkIgnoreCase->setChecked(FIgnoreCase);
        }
    };
    if (FComparing || Value == FIgnoreCase) {
        showState();
        return;
    }
    FIgnoreCase = Value;
    showState();
    // Keeps both texts but drops the comparison. The keys depend on this option, so both lists are
    // built anew before any comparison uses them.
    Clear(false, false);
    BuildHashList(true, true);
    if (FLoaded1 && FLoaded2)
        DoCompare();
}

void TFrameDiffTxt::SetIgnoreWhiteSpace(bool Value)
{
    // The box shows what holds, also when the change is refused.
    const auto showState = [this] {
        if (chkIgnoreWhiteSpace && chkIgnoreWhiteSpace->isChecked() != FIgnoreWhiteSpace) {
            const QSignalBlocker quiet(chkIgnoreWhiteSpace);
            chkIgnoreWhiteSpace->setChecked(FIgnoreWhiteSpace);
        }
    };
    if (FComparing || Value == FIgnoreWhiteSpace) {
        showState();
        return;
    }
    FIgnoreWhiteSpace = Value;
    showState();
    // As with the case option: the old records go first, then the keys of both sides are rebuilt
    // under the new rule.
    Clear(false, false);
    BuildHashList(true, true);
    if (FLoaded1 && FLoaded2)
        DoCompare();
}

void TFrameDiffTxt::SetBinaryMode(bool Value)
{
    if (FComparing || Value == FBinaryMode)
        return;
    // Stored before the reload. An empty name is ignored by OpenFile, so a side without a file
    // stays as it is, and no comparison is started here.
    FBinaryMode = Value;
    OpenFile1(FFile1);
    OpenFile2(FFile2);
}

TColor TFrameDiffTxt::ColorModified() const
{
    return FClrModif;
}
TColor TFrameDiffTxt::ColorAdded() const
{
    return FClrAdd;
}
TColor TFrameDiffTxt::ColorDeleted() const
{
    return FClrDel;
}

void TFrameDiffTxt::SetColorModified(TColor Value)
{
    FClrModif = Value;
    RepaintLists();
}

void TFrameDiffTxt::SetColorAdded(TColor Value)
{
    FClrAdd = Value;
    RepaintLists();
}

void TFrameDiffTxt::SetColorDeleted(TColor Value)
{
    FClrDel = Value;
    RepaintLists();
}

QString TFrameDiffTxt::File1() const
{
    return FFile1;
}
QString TFrameDiffTxt::File2() const
{
    return FFile2;
}

void TFrameDiffTxt::WritePathEdit(QLineEdit *aEdit, const QString &aPath)
{
    // The earlier state is put back instead of a plain false, so a call made while edits are
    // already suspended does not lift that suspension too soon.
    const bool was = FPathEditSuspended;
    FPathEditSuspended = true;
    aEdit->setText(aPath);
    aEdit->setToolTip(aPath);
    FPathEditSuspended = was;
}

void TFrameDiffTxt::PathEdited(bool Left)
{
    if (FPathEditSuspended)
        return;
    // Both names are trimmed before they are compared, so added blanks do not reload the file. A
    // path that is not yet complete names no file, and OpenFile ignores it.
    const QString typed = TrimControls((Left ? edPathA : edPathB)->text());
    // File names on Linux differ by case: the comparison keeps it.
    if (typed != TrimControls(Left ? FFile1 : FFile2))
        OpenFile(Left, typed);
}

void TFrameDiffTxt::PickFile(bool Left)
{
    const QString title = TLText(Left ? "TLDiffSelectLeftFile" : "TLDiffSelectRightFile");
    const QString current = Left ? FFile1 : FFile2;
    const QString startDir = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    QString chosen;
    bool ok = false;
    // A hook stands in for the dialog and fills chosen itself; its result counts like OK or
    // Cancel.
    if (OpenDialogHook()) {
        ok = OpenDialogHook()(title, startDir, chosen);
    } else {
        QFileDialog dlg(this, title, startDir);
        dlg.setObjectName(QStringLiteral("OpenDialog1"));
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        if (TrovelanderSetting::ShowHiddenSystem)
            dlg.setFilter(dlg.filter() | QDir::Hidden | QDir::System);
        ok = dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty();
        if (ok)
            chosen = dlg.selectedFiles().constFirst();
    }
    if (ok)
        OpenFile(Left, chosen);
}

// Uses the first name and ignores the rest. True means the drop landed on one of the sides, not
// that the file could be read; OpenFile reports a read error itself.
bool TFrameDiffTxt::DropFiles(QWidget *Target, const QStringList &Names)
{
    if (Names.isEmpty() || Names.constFirst().isEmpty() || !QFileInfo(Names.constFirst()).isFile())
        return false;
    const auto in = [Target](QWidget *w) { return w && (Target == w || Target == w->focusProxy()); };
    // A list is a scroll area whose viewport receives the drop, so both widgets have to be
    // recognised.
    const auto isView = [Target](QListView *v) { return Target == v || Target == v->viewport(); };
    // The placeholder covers its list until a file is loaded.
    if (in(edPathA) || isView(VT1) || isView(VT1Index) || Target == lblNoFileA)
        OpenFile1(Names.constFirst());
    else if (in(edPathB) || isView(VT2) || isView(VT2Index) || Target == lblNoFileB)
        OpenFile2(Names.constFirst());
    else
        return false;
    return true;
}

// ---------------------------------------------------------------------------
// Report

bool TFrameDiffTxt::SaveDiffReport(const QString &FileName, QString *ErrorText)
{
    // The records are complete only after a finished comparison; during one, or after a cancel,
    // there is nothing consistent to report.
    if (!FCompared || FComparing) {
        if (ErrorText)
            *ErrorText = TLText("TLDiffErrNoComparison");
        return false;
    }
    // The lines come from the current sources, including changes copied across, while the line end
    // and the final newline are those of the loaded file.
    const auto side = [](const QString &path, const TTextLines &lines, const TLoadedFile &info) {
        TDiffReportSide s;
        s.Path = path;
        s.Lines = lines.toStringList();
        s.EndsWithNewline = info.EndsWithNewline;
        s.LineEnd = info.LineEnd;
        return s;
    };
    std::vector<TCompareRec> records;
    records.reserve(size_t(Diff->Count()));
    for (int i = 0; i < Diff->Count(); ++i)
        records.push_back(Diff->Compares(i));
    const QByteArray report = BuildDiffReport(side(FFile1, source1, FInfo1), side(FFile2, source2, FInfo2), records);
    return WriteDiffReport(FileName, report, ErrorText);
}
