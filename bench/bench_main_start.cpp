// The main window from its construction to its first painted picture, both
// panes on 1,000-item folders, and the CPU time the window takes while it
// sits idle. Offscreen, in a home of its own.
#include "app/SplashForm.h"
#include "app/frmMain.h"
#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVControler.h"
#include "settings/TrovelanderSetting.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <memory>

namespace {

struct TBenchHome
{
    QTemporaryDir Root;
    QString Left;
    QString Right;

    TBenchHome()
    {
        for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            qputenv(var, QFile::encodeName(Root.path() + QLatin1Char('/') + QLatin1String(var)));
        QDir().mkpath(Root.path() + QStringLiteral("/XDG_RUNTIME_DIR"));
        QFile::setPermissions(Root.path() + QStringLiteral("/XDG_RUNTIME_DIR"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Left = MakeFolder(QStringLiteral("left"));
        Right = MakeFolder(QStringLiteral("right"));
        TrovelanderSetting::InitGlobalVariables();
        InitGlobalVariables();
    }
    QString MakeFolder(const QString &name) const
    {
        const QString dir = Root.path() + QLatin1Char('/') + name;
        QDir().mkpath(dir);
        for (int i = 0; i < 1000; ++i) {
            QFile f(dir + QStringLiteral("/item-%1.txt").arg(i, 4, 10, QLatin1Char('0')));
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray(i % 300, 'x'));
        }
        return dir;
    }
};

TBenchHome &Home()
{
    static TBenchHome home;
    return home;
}

int32_t Listed(TFrame2 *f)
{
    return f && f->Controler() ? f->Controler()->Count() : 0;
}

// Constructs, shows and paints the window once both panes are listed.
std::unique_ptr<TfrmMainGui> StartWindow()
{
    TBenchHome &home = Home();
    auto w = std::make_unique<TfrmMainGui>(QStringList{QStringLiteral("trovelander"), QStringLiteral("-TLLeft"),
                                                       home.Left, QStringLiteral("-TLRight"), home.Right});
    delete Splash;
    Splash = nullptr;
    w->resize(1180, 700);
    w->show();
    QElapsedTimer t;
    t.start();
    while ((Listed(w->Frame21) < 1000 || Listed(w->Frame22) < 1000) && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    w->repaint();
    QCoreApplication::processEvents();
    return w;
}

double ProcessCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_MainWindowStartToPaint(benchmark::State &state)
{
    Home();
    for (auto _ : state) {
        std::unique_ptr<TfrmMainGui> w = StartWindow();
        if (Listed(w->Frame21) < 1000 || Listed(w->Frame22) < 1000)
            state.SkipWithError("the panes were not listed");
        state.PauseTiming();
        w.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainWindowStartToPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// CPU time of the whole process over 2 s of an idle event loop with the
// window shown: should be close to nothing.
void BM_MainWindowIdleCpu(benchmark::State &state)
{
    std::unique_ptr<TfrmMainGui> w = StartWindow();
    // Whatever the start left to do in the background settles first.
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    double cpu = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        QEventLoop idle;
        QTimer::singleShot(2000, &idle, &QEventLoop::quit);
        idle.exec();
        cpu = ProcessCpuSeconds() - before;
    }
    state.counters["cpu_ms_per_2s_idle"] = cpu * 1000.0;
}
BENCHMARK(BM_MainWindowIdleCpu)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
