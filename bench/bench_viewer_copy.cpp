// The viewer's "Copy hexa view" on the largest selection it copies (16 MiB):
// the Edit command of a frame showing the file in hex mode, all selected, to
// the text on the clipboard, beside hexdump -C writing the same bytes' dump.
#include "settings/TrovelanderSetting.h"
#include "viewer/TLATViewer.h"
#include "viewer/TLViewerEditMenu.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerIni.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <random>

namespace {

// Writes the random input file and, as a side effect, moves the settings file into the same
// temporary folder. Fixture() must therefore run before a frame is created.
struct TFixture
{
    QTemporaryDir Dir;
    QString File;
    bool Ok = false;

    TFixture()
    {
        if (!Dir.isValid())
            return;
        File = Dir.filePath(QStringLiteral("data.bin"));
        QByteArray bytes(int(kHexaCopyLimit), Qt::Uninitialized);
        std::mt19937 rng(11);
        // Keeps the low 8 bits of each draw; the fixed seed repeats the same bytes on every run.
        for (char &c : bytes)
            c = char(rng());
        QFile f(File);
        Ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        TrovelanderSetting::TLIniFilePath = Dir.filePath(QStringLiteral("Trovelander.ini"));
    }
};

TFixture &Fixture()
{
    static TFixture f;
    return f;
}

void BM_ViewerCopyHexaView(benchmark::State &state)
{
    if (!Fixture().Ok) {
        state.SkipWithError("the 16 MiB file could not be made");
        return;
    }
    // Drops a keeper that may remain from before the settings path was changed.
    FreeViewerIniKeeper();
    auto frame = std::make_unique<TFrmViewer>();
    if (!frame->Open(Fixture().File)) {
        state.SkipWithError("the viewer did not open the file");
        return;
    }
    frame->TBXItModeHexaClick(nullptr);
    // Selected once, after the switch to hex mode; every iteration copies this same selection.
    frame->SpTBXpopSelectAll->trigger();
    // Lines of 16 bytes: offset, bars, hex groups, readable text, CR LF.
    const qsizetype expected = kHexaCopyLimit / 16 * (8 + 4 + 16 * 3 + 2 + 16 + 2);
    for (auto _ : state) {
        // Without this, the text of the previous iteration could pass the size check after a copy
        // that did nothing.
        QApplication::clipboard()->clear();
        frame->SpTBXpopCopyHexaView->trigger();
        const qsizetype got = QApplication::clipboard()->text().size();
        // A line takes 80 characters, so 16 MiB makes 1,048,576 lines and 83,886,080 characters.
        if (got != expected) {
            state.SkipWithError("the clipboard did not get the whole dump");
            return;
        }
    }
    frame.reset();
    FreeViewerIniKeeper();
}
BENCHMARK(BM_ViewerCopyHexaView)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HexdumpPeer(benchmark::State &state)
{
    if (!Fixture().Ok) {
        state.SkipWithError("the 16 MiB file could not be made");
        return;
    }
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("hexdump"), {QStringLiteral("-C"), Fixture().File});
        QByteArray out;
        // Drains the pipe as data arrive, until no more come. The read after waitForFinished
        // collects what is left, and only then is the exit code final.
        while (p.waitForReadyRead(-1))
            out += p.readAllStandardOutput();
        p.waitForFinished(-1);
        out += p.readAllStandardOutput();
        // Four characters per input byte is a lower bound: hexdump -C writes nearly five, and
        // random data leave practically no repeated lines to fold.
        if (p.exitCode() != 0 || out.size() < kHexaCopyLimit * 4) {
            state.SkipWithError("hexdump gave no dump");
            return;
        }
    }
}
BENCHMARK(BM_HexdumpPeer)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
