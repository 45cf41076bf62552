// The code view on a 50 MB C++ source: from the open to its first painted
// page with our lexer and style files (the path a user triggers), beside the
// same bytes handed to a bare QScintilla editor without a lexer and painted
// the same way. The file is made once and kept; each run reads a warm cache.
#include "settings/TLSettingsStores.h"
#include "settings/TrovelanderSetting.h"
#include "viewer/code/frmScintilla.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerIni.h"

#include <Qsci/qsciscintilla.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace {

const char *const kParent = "/tmp/trove-bench-code";
// Decimal megabytes: 50,000,000 bytes exactly. The benchmarks compare the editor's length with
// this number to prove that the whole file was loaded.
constexpr qint64 kSize = 50ll * 1000 * 1000;
using B = QsciScintillaBase;

QString FilePath()
{
    return QString::fromLatin1(kParent) + QStringLiteral("/big-50m.cpp");
}

// A non-empty TROVE_LEXERS_DIR wins over the folder derived from the program's own place. The
// result ends with a slash either way, since callers append file names directly.
QString LexersDir()
{
    // The build puts them beside the program: <build>/src/Lexers.
    const QString env = qEnvironmentVariable("TROVE_LEXERS_DIR");
    if (!env.isEmpty())
        return env + QLatin1Char('/');
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/Lexers")).absolutePath() +
           QLatin1Char('/');
}

// Size is the sole test for reuse: a missing file reports 0 and one cut short by a failed write is
// smaller, so both are written anew. A change to the text below that keeps the size needs the old
// file deleted by hand.
bool MakeFile()
{
    if (QFileInfo(FilePath()).size() == kSize)
        return true;
    QDir().mkpath(QString::fromLatin1(kParent));
    static const char kUnit[] = "#include <vector>\n"
                                "// Sums the squares of the values that are even.\n"
                                "static long long SumOfEvenSquares(const std::vector<int> &values)\n"
                                "{\n"
                                "    long long total = 0; /* kept wide */\n"
                                "    for (int v : values) {\n"
                                "        if (v % 2 == 0)\n"
                                "            total += static_cast<long long>(v) * v;\n"
                                "    }\n"
                                "    const char *name = \"sum of squares\";\n"
                                "    return total + (name[0] == 's' ? 0x10 : 1.5e3);\n"
                                "}\n\n";
    QByteArray chunk;
    // Whole units are gathered until the chunk reaches 1 MiB, so that the file is written in large
    // pieces.
    while (chunk.size() < (1 << 20))
        chunk += kUnit;
    QFile f(FilePath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    qint64 written = 0;
    while (written < kSize) {
        // The last piece is cut to end exactly at kSize, even in the middle of a source line.
        const qint64 n = qMin<qint64>(chunk.size(), kSize - written);
        if (f.write(chunk.constData(), n) != n)
            return false;
        written += n;
    }
    return true;
}

// Reads the whole file so that its pages are in the system's cache before any clock starts.
// Callers ignore the bytes returned; a failed open gives an empty array.
QByteArray WarmCache()
{
    QFile f(FilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Something other than the background was drawn.
bool Painted(QWidget *w)
{
    const QImage img = w->grab().toImage();
    // The background colour is sampled near the bottom edge, at mid width. Every second pixel of
    // every second row is then compared with it, and the first difference settles the answer. An
    // evenly coloured widget gives false.
    const QRgb bg = img.pixel(img.width() / 2, img.height() - 2);
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            if (img.pixel(x, y) != bg)
                return true;
    return false;
}

// Each iteration builds a new view, so no document or lexer state carries over in it. Only the
// open, the language's styles and the repaint are timed; construction and the checks stay outside.
void BM_CodeViewOpenToPainted(benchmark::State &state)
{
    if (!MakeFile()) {
        state.SkipWithError("the 50 MB source could not be made");
        return;
    }
    WarmCache();
    for (auto _ : state) {
        auto v = std::make_unique<TfrmScintilla>();
        v->resize(1000, 700);
        v->show();
        if (!v->SetStyles(LexersDir() + QStringLiteral("_TLSciHighlighter.ini"))) {
            state.SkipWithError("the lexer settings were not found (set TROVE_LEXERS_DIR)");
            return;
        }
        // Lets the pending show and paint events of the empty view run now, so that they are not
        // charged to the open.
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        const bool opened = v->OpenFile(FilePath());
        // Has to follow OpenFile, because the style file is chosen by the language the view
        // reports for the opened file.
        v->SetStyles(LexersDir() + TSciLanguageManager::FileNameOf(v->CurrentLanguage()));
        // repaint() paints at once, whereas update() would only queue the painting and let it slip
        // past the clock.
        v->editor->repaint();
        // The library expects seconds: 250,000,000 ns is reported as 0.25.
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!opened || v->CurrentLanguage() != QLatin1String("C/C++") ||
            v->editor->SendScintilla(B::SCI_GETLENGTH) != kSize) {
            state.SkipWithError("the code view did not load the whole file with the C/C++ lexer");
            return;
        }
        // Position 2 is the "n" of the opening "#include". Style 0 is the default one, so any
        // other value shows that the lexer has styled the start of the text.
        if (v->editor->SendScintilla(B::SCI_GETSTYLEAT, 2UL) == 0 || !Painted(v->editor)) {
            state.SkipWithError("the first page was not coloured and painted");
            return;
        }
    }
}
BENCHMARK(BM_CodeViewOpenToPainted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The same through the viewer frame: Open decides, the code view takes the
// file (TryWithScintilla), and the frame is painted.
void BM_FrameOpenToPainted(benchmark::State &state)
{
    if (!MakeFile()) {
        state.SkipWithError("the 50 MB source could not be made");
        return;
    }
    WarmCache();
    QTemporaryDir settings;
    // Points the settings at an empty temporary folder, so that the user's own file neither
    // affects the run nor gets changed. This must precede the first frame.
    TrovelanderSetting::TLIniFilePath = settings.filePath(QStringLiteral("Trovelander.ini"));
    // The program folder is set to the parent of the Lexers folder, with the closing slash.
    TrovelanderSetting::TLExePath = QFileInfo(LexersDir() + QStringLiteral("..")).absoluteFilePath() + QLatin1Char('/');
    for (auto _ : state) {
        auto frame = std::make_unique<TFrmViewer>();
        frame->resize(1000, 700);
        frame->show();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        const bool opened = frame->Open(FilePath());
        frame->repaint();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        TfrmScintilla *v = frame->frmScintilla;
        // The file counts as shown only if the frame has a code view, that view is visible, and it
        // holds every byte under the C/C++ lexer; another viewer taking the file ends the run.
        if (!opened || !v || !v->isVisible() || v->CurrentLanguage() != QLatin1String("C/C++") ||
            v->editor->SendScintilla(B::SCI_GETLENGTH) != kSize || !Painted(v->editor)) {
            state.SkipWithError("the frame did not show the file in the code view");
            return;
        }
        // The frame is destroyed before the settings keeper is freed, and the next iteration
        // starts without either. Both steps fall outside the reported time.
        frame.reset();
        FreeViewerIniKeeper();
    }
}
BENCHMARK(BM_FrameOpenToPainted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The peer: the file's bytes into a bare editor, no lexer, painted alike.
void BM_BareScintillaSetTextToPainted(benchmark::State &state)
{
    if (!MakeFile()) {
        state.SkipWithError("the 50 MB source could not be made");
        return;
    }
    WarmCache();
    for (auto _ : state) {
        auto ed = std::make_unique<QsciScintilla>();
        ed->resize(1000, 700);
        ed->show();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        // Reading the file is timed here as well, since the other two benchmarks start from a path
        // and not from bytes in memory.
        QFile f(FilePath());
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the file could not be read");
            return;
        }
        const QByteArray bytes = f.readAll();
        // SCI_SETTEXT takes a NUL-terminated string. QByteArray supplies the terminator, and the
        // generated source holds no NUL that would end the text early.
        ed->SendScintilla(B::SCI_SETTEXT, 0UL, bytes.constData());
        ed->repaint();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (ed->SendScintilla(B::SCI_GETLENGTH) != kSize || !Painted(ed.get())) {
            state.SkipWithError("the bare editor did not take and paint the file");
            return;
        }
    }
}
// With manual time, only the value given to SetIterationTime counts, so building the editor and
// grabbing its image cost nothing in the result.
BENCHMARK(BM_BareScintillaSetTextToPainted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
