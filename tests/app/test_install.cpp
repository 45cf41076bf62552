// The installation: `cmake --install` of this build into a DESTDIR, its
// layout, its desktop entry, and the installed program started from there in
// every role, finding its parts where they were installed (no rebuild: the
// build's own install script only copies what is built).
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "test_program_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

using testsupport::TRunResult;
using testsupport::TScopedEnv;

class Install : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Tmp = new QTemporaryDir;
        ASSERT_TRUE(Tmp->isValid());
        TScopedEnv destDir("DESTDIR", QFile::encodeName(Tmp->path()));
        Installed = new TRunResult(testsupport::Run(
            QStringLiteral(TROVE_CMAKE_COMMAND),
            {QStringLiteral("--install"), QStringLiteral(TROVE_BINARY_DIR), QStringLiteral("--prefix"), QStringLiteral("/usr")},
            120000));
    }
    static void TearDownTestSuite()
    {
        delete Installed;
        Installed = nullptr;
        delete Tmp;
        Tmp = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(Installed->ExitCode, 0) << Installed->StdErr.constData() << Installed->StdOut.constData();
    }

    // A path of the installation, below DESTDIR.
    static QString At(const QString &relative) { return Tmp->path() + QStringLiteral("/usr/") + relative; }

    static QTemporaryDir *Tmp;
    static TRunResult *Installed;
};

QTemporaryDir *Install::Tmp = nullptr;
TRunResult *Install::Installed = nullptr;

TEST_F(Install, PutsEachPartInItsPlace)
{
    // The program folder holds the executables and the modules they load; the
    // command and the lexers are links into it and out of it.
    const QString program = At(QStringLiteral("lib/trovelander"));
    for (const char *exe : {"trovelander", "trovelander-viewer", "trovelander-dupfinder", "trovelander-hash"}) {
        const QFileInfo fi(program + u'/' + QLatin1String(exe));
        EXPECT_TRUE(fi.isFile() && fi.isExecutable() && !fi.isSymLink()) << exe;
    }
    for (const char *module : {"libtrovelander-web.so", "libtrovelander-media.so"})
        EXPECT_TRUE(QFileInfo(program + u'/' + QLatin1String(module)).isFile()) << module;
    const QFileInfo command(At(QStringLiteral("bin/trovelander")));
    EXPECT_TRUE(command.isSymLink());
    EXPECT_EQ(command.symLinkTarget(), program + QStringLiteral("/trovelander"));
    const QFileInfo lexers(program + QStringLiteral("/Lexers"));
    EXPECT_TRUE(lexers.isSymLink());
    EXPECT_EQ(lexers.symLinkTarget(), At(QStringLiteral("share/trovelander/Lexers")));
    const QStringList shipped = QDir(QStringLiteral(TROVE_SOURCE_DIR "/resources/Lexers")).entryList(QDir::Files);
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_EQ(QDir(lexers.filePath()).entryList(QDir::Files), shipped);
    // Nothing installed looks for libraries in the build folder.
    for (const QFileInfo &fi : QDir(program).entryInfoList(QDir::Files)) {
        const TRunResult dyn = testsupport::Run(QStringLiteral("readelf"), {QStringLiteral("-d"), fi.filePath()});
        EXPECT_FALSE(dyn.StdOut.contains("RPATH") || dyn.StdOut.contains("RUNPATH"))
            << fi.fileName().toStdString() << dyn.StdOut.constData();
    }

    // The icon: the SVG for any size, and pictures of the fixed sizes.
    EXPECT_TRUE(QFile::exists(At(QStringLiteral("share/icons/hicolor/scalable/apps/trovelander.svg"))));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage png(At(QStringLiteral("share/icons/hicolor/%1x%1/apps/trovelander.png").arg(size)));
        EXPECT_EQ(png.size(), QSize(size, size)) << size;
        EXPECT_TRUE(png.hasAlphaChannel()) << size;
    }

    // The polkit action names the program's real file, which is what pkexec
    // is given (never the command's link).
    QFile policy(At(QStringLiteral("share/polkit-1/actions/org.trovelander.operation.policy")));
    ASSERT_TRUE(policy.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&policy);
    QString execPath;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("annotate") &&
            xml.attributes().value(QLatin1String("key")) == QLatin1String("org.freedesktop.policykit.exec.path"))
            execPath = xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(execPath, QStringLiteral("/usr/lib/trovelander/trovelander"));
}

TEST_F(Install, TheDesktopEntryIsValid)
{
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validate.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    const TRunResult r = testsupport::Run(validate, {At(QStringLiteral("share/applications/trovelander.desktop"))});
    EXPECT_EQ(r.ExitCode, 0) << r.StdOut.constData() << r.StdErr.constData();
    // Hints are advice of the validator, errors and warnings are not.
    EXPECT_FALSE(r.StdOut.contains("error") || r.StdOut.contains("warning")) << r.StdOut.constData();
}

class InstalledStart : public Install
{
protected:
    void SetUp() override
    {
        Install::SetUp();
        ASSERT_TRUE(FRoot.isValid());
        FHome = std::make_unique<TProgramHome>(FRoot.path());
        Data = FRoot.path() + QStringLiteral("/data");
        // Three files in "a", five in "b", all alike.
        ASSERT_TRUE(MadeFolderOfFiles(Data + QStringLiteral("/a"), 3));
        ASSERT_TRUE(MadeFolderOfFiles(Data + QStringLiteral("/b"), 5));
        Report = FRoot.path() + QStringLiteral("/first-paint");
    }

    // Runs program (with the first-paint report asked for, and the end right
    // after it); the report's line.
    QByteArray StartUntilShown(const QString &program, const QStringList &args, TRunResult *run = nullptr)
    {
        QFile::remove(Report);
        TFirstPaintAsked asked(Report);
        TScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
        const TRunResult r = testsupport::Run(program, args, 120000);
        EXPECT_EQ(r.ExitCode, 0) << r.StdErr.constData();
        if (run)
            *run = r;
        return testsupport::ReadFile(Report);
    }

    QTemporaryDir FRoot;
    std::unique_ptr<TProgramHome> FHome;
    QString Data;
    QString Report;
};

// The installed command in each role: the main window lists both panes'
// rows, the tools are handed over to their executables in the program folder.
TEST_F(InstalledStart, EveryRoleStartsFromTheInstallation)
{
    const QString command = At(QStringLiteral("bin/trovelander"));
    const QByteArray main = StartUntilShown(
        command, {QStringLiteral("-TLLeft"), Data + QStringLiteral("/a"), QStringLiteral("-TLRight"), Data + QStringLiteral("/b")});
    // The files and ".." on each side.
    EXPECT_TRUE(main.contains(" left_rows=4 ") && main.contains(" right_rows=6 ")) << main.constData();

    const struct
    {
        QStringList Args;
        const char *Role;
    } tools[] = {
        {{QStringLiteral("-TLViewer"), Data + QStringLiteral("/a/f0.txt")}, "viewer"},
        {{QStringLiteral("-TLHash"), Data + QStringLiteral("/a/f0.txt")}, "hash tool"},
        {{QStringLiteral("-TLDupFinder"), Data}, "duplicate finder"},
    };
    for (const auto &tool : tools) {
        SCOPED_TRACE(tool.Role);
        TRunResult run;
        const QByteArray line = StartUntilShown(command, tool.Args, &run);
        EXPECT_TRUE(line.contains("first_paint_ns=") && !line.contains("_rows=0 "))
            << line.constData() << run.StdErr.constData();
    }
}

// A folder opened from the desktop: with the installed entry as the default
// program for folders, xdg-open starts the installed command on the folder,
// which its left pane shows.
TEST_F(InstalledStart, XdgOpenOfAFolderOpensItInTheLeftPane)
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgOpen.isEmpty() || xdgMime.isEmpty())
        GTEST_SKIP() << "xdg-utils is not installed";
    // xdg-open's own way (no desktop environment to hand the folder to),
    // which opens a folder only where it sees a display; the program itself
    // draws offscreen.
    const QList<QByteArray> desktops = {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                        "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "BROWSER",
                                        "DBUS_SESSION_BUS_ADDRESS"};
    std::vector<std::unique_ptr<TScopedEnv>> cleared;
    for (const QByteArray &name : desktops)
        cleared.push_back(std::make_unique<TScopedEnv>(name.constData(), QByteArray()));
    for (const QByteArray &name : desktops)
        qunsetenv(name.constData());
    TScopedEnv display("DISPLAY", ":the-program-draws-offscreen");
    TScopedEnv dataDirs("XDG_DATA_DIRS", QFile::encodeName(At(QStringLiteral("share"))));
    TScopedEnv path("PATH", QFile::encodeName(At(QStringLiteral("bin"))) + ':' + qgetenv("PATH"));
    const TRunResult def = testsupport::Run(
        xdgMime, {QStringLiteral("default"), QStringLiteral("trovelander.desktop"), QStringLiteral("inode/directory")});
    ASSERT_EQ(def.ExitCode, 0) << def.StdErr.constData();

    TRunResult run;
    const QByteArray line = StartUntilShown(xdgOpen, {Data + QStringLiteral("/b")}, &run);
    EXPECT_TRUE(line.contains(" left_rows=6 ")) << line.constData() << run.StdOut.constData() << run.StdErr.constData();
}

} // namespace
