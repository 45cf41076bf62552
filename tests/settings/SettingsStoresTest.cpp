// The list stores of the settings: packer registry, editor rules and the
// commands they give, thumbnail plug-ins, forced viewer modes and the
// search-text helpers.
#include "platform/ini/TLIniFile.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TLSettingsStores.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <QTemporaryDir>
#include <cstdio>

using namespace TrovelanderSetting;
using testsupport::ReadFile;
using testsupport::TRunResult;
using testsupport::TScopedEnv;
using testsupport::WriteFile;

namespace {

// Checks the list-shaped settings: ini text goes into a temporary file, a loader fills a global
// list, and the test inspects the list, the lookups built on it or what a save writes back. The
// packer registry loads once per process, so its tests use RunRegistryChild, which starts this
// same executable again with the scenario and ini paths in environment variables and parses the
// tab-separated lines it prints. The other stores run in the test process and share their globals
// between tests, so each test loads or clears what it needs first.
const QString kBuiltInExtensions = QStringLiteral(
    "7z;arj;bz2;bzip2;cab;cpgz;cpio;deb;dmg;elf;gz;gzip;hfs;iso;lzh;lzma;nrg;o;rar;rpm;tar;tbz;tbz2;tgz;tlz;tpz;"
    "taz;tzst;wim;xar;z;zip;zst;zstd;");

// ---------------------------------------------------------------------------
// The packer registry loads once per process, so each case runs in a fresh
// child process that prints the entries it ended with.

void PrintRegistry()
{
    // One line per entry, starting with "E" and followed by four tab-separated fields.
    // RunRegistryChild relies on this order, and so does Entry, which builds the expected lists.
    // std::as_const keeps the loop from detaching the shared Qt container.
    for (const TNonWinFSIniRecord &r : std::as_const(arrNonWinFSIniRec))
        std::printf("E\t%s\t%d\t%s\t%d\n", r.Extensions.toUtf8().constData(), r.Capabilities,
                    r.PackerPath.toUtf8().constData(), r.PIType);
}

int LoadScenario()
{
    // Saving before any load has nothing to write.
    std::printf("SAVE-BEFORE-LOAD\t%d\n", SaveNonFSToIni(QStringLiteral("NonWinFS")) ? 1 : 0);
    // The section name is passed in, because the archive entries and the FTP entries are kept
    // under different headers.
    LoadNonFSFromIni(qEnvironmentVariable("TROVE_NWFS_INI"), QStringLiteral("NonWinFS"));
    // The FTP model loads after the archive model: by then nothing changes.
    if (qEnvironmentVariableIsSet("TROVE_NWFS_INI2"))
        LoadNonFSFromIni(qEnvironmentVariable("TROVE_NWFS_INI2"), QStringLiteral("NonWinFSFTP"));
    PrintRegistry();
    return 0;
}
// The name must match the one that the tests hand to RunRegistryChild.
TROVE_CHILD_SCENARIO("nwfs-load", LoadScenario);

// Loads the registry, lets a second TMemIniFile change the same file, adds an entry and saves. A
// save that wrote back the file as it was at load time would lose the marker, which is what the
// calling test looks for afterwards.
int SaveScenario()
{
    const QString path = qEnvironmentVariable("TROVE_NWFS_INI");
    LoadNonFSFromIni(path, QStringLiteral("NonWinFS"));
    // Another process changes the file while the registry is loaded.
    TMemIniFile other(path);
    other.WriteString(QStringLiteral("General"), QStringLiteral("Marker"), QStringLiteral("changed meanwhile"));
    other.UpdateFile();
    // Has no counterpart in the file, so it can only get there through the save.
    arrNonWinFSIniRec.append({QStringLiteral("abc;"), QStringLiteral("/opt/packers/abc.wcx"), 7, 1});
    std::printf("SAVED\t%d\n", SaveNonFSToIni(QStringLiteral("NonWinFS")) ? 1 : 0);
    return 0;
}
TROVE_CHILD_SCENARIO("nwfs-save", SaveScenario);

// What a child run left behind. Lines starting with "E" land in Entries without that mark, other
// lines of exactly two fields land in Values, and everything else on standard output is dropped.
struct TChildOutput
{
    QList<QStringList> Entries; // extensions, capabilities, path, type
    QMap<QString, QString> Values;
    QByteArray StdErr;
    // Stays at -1 until a run has filled it in, so an unused result does not look like success.
    int ExitCode = -1;
};

// Runs one scenario in a fresh process and parses its output. The TScopedEnv objects are locals
// that live until the function returns, so the variables are set while Run starts the child.
TChildOutput RunRegistryChild(const char *scenario, const QString &ini, const QString &ini2 = QString())
{
    TScopedEnv child("TROVE_TEST_CHILD", scenario);
    TScopedEnv path("TROVE_NWFS_INI", ini.toUtf8());
    // Created only when there is a second file. LoadScenario asks whether the variable is set, not
    // whether it has text, so an empty value would already trigger the second load.
    std::unique_ptr<TScopedEnv> path2;
    if (!ini2.isEmpty())
        path2 = std::make_unique<TScopedEnv>("TROVE_NWFS_INI2", ini2.toUtf8());
    // The path of the running program comes from QCoreApplication, so an application object has to
    // exist before these tests run.
    const TRunResult r = testsupport::Run(QCoreApplication::applicationFilePath(), {});
    TChildOutput out;
    out.ExitCode = r.ExitCode;
    out.StdErr = r.StdErr;
    for (const QString &line : QString::fromUtf8(r.StdOut).split(u'\n', Qt::SkipEmptyParts)) {
        // Empty fields are kept here, unlike empty lines above. The entry of an unreadable line
        // prints as "E", nothing, 0, nothing, 0 and must still give four fields after the mark.
        QStringList f = line.split(u'\t');
        if (f.first() == QLatin1String("E"))
            out.Entries << f.mid(1);
        else if (f.size() == 2)
            out.Values[f[0]] = f[1];
    }
    return out;
}

// Builds an expected entry as the four strings a child prints, numbers included, so that whole
// lists can be compared at once.
QStringList Entry(const QString &ext, int caps, const QString &path, int type)
{
    return {ext, QString::number(caps), path, QString::number(type)};
}

// Gives each test its own directory, removed with the fixture. It does not reset the global lists.
class Stores : public ::testing::Test
{
protected:
    QTemporaryDir Tmp;
    QString Path(const QString &name) const { return Tmp.path() + u'/' + name; }
};

} // namespace

TEST_F(Stores, EmptyOrMissingRegistryGivesTheBuiltInLine)
{
    const QString empty = Path(QStringLiteral("empty.ini"));
    ASSERT_TRUE(WriteFile(empty, "[General]\nA=1\n[NonWinFS]\n"));
    // Two ways of having no entries: no file at all, and a file whose section header has nothing
    // under it.
    for (const QString &ini : {Path(QStringLiteral("missing.ini")), empty}) {
        const TChildOutput out = RunRegistryChild("nwfs-load", ini);
        ASSERT_EQ(out.ExitCode, 0) << out.StdErr.toStdString();
        EXPECT_EQ(out.Values.value(QStringLiteral("SAVE-BEFORE-LOAD")), QStringLiteral("0"));
        ASSERT_EQ(out.Entries.size(), 1);
        EXPECT_EQ(out.Entries[0], Entry(kBuiltInExtensions, 192, QStringLiteral("TROVELANDER.TLX"), 2));
    }
    // The built-in line lives in memory only until a save.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("missing.ini"))));
    // Byte for byte the text written above, so a load must not touch the file either.
    EXPECT_EQ(ReadFile(empty), QByteArray("[General]\nA=1\n[NonWinFS]\n"));
}

TEST_F(Stores, RegistryLinesParseAndABadCapabilitySkipsOnlyItsLine)
{
    const QString ini = Path(QStringLiteral("Trovelander.ini"));
    // 5 + 300 + 4 = 309 characters. A cut at 260 leaves "/opt/" and 255 letters, so the ".wcx" is
    // gone and the type comes out as 0.
    const QByteArray longPath = "/opt/" + QByteArray(300, 'p') + ".wcx";
    // Each line is extensions=capabilities,path. The samples cover blanks around the parts,
    // upper-case extensions, a negative number, a missing comma and a number that is none.
    ASSERT_TRUE(WriteFile(ini, "[NonWinFS]\n"
                               "7z;zip;=192,TROVELANDER.TLX\n"
                               "rar=15,/opt/plugins/unrar.wcx\n"
                               "bad;=fifteen,/opt/plugins/bad.wcx\n"
                               " Tar;GZ; = 3 , /opt/plugins/Other.TLX \n"
                               "lib=-1,/opt/plugins/lib.dll\n"
                               "nocomma=42\n"
                               "long=9," +
                                   longPath +
                                   "\n"
                                   "7z;zst;gzip;bzip2;=1,trovelander.tlx\n"));
    const TChildOutput out = RunRegistryChild("nwfs-load", ini);
    ASSERT_EQ(out.ExitCode, 0) << out.StdErr.toStdString();
    // Extensions come back trimmed and in lower case while the path keeps its case. The type
    // follows the path's ending: 1 for .wcx, 2 for .tlx in either case, 0 for .dll or no ending.
    // The first line gains tzst, zst, zstd, bzip2 and gzip, which leaves doubled semicolons
    // between the groups; the last line already names zst, gzip and bzip2 and stays as it is.
    // Without a comma the 42 is not taken as a capability, and the entry gets 0 and an empty path.
    const QList<QStringList> expected = {
        Entry(QStringLiteral("7z;zip;;tzst;zst;zstd;;bzip2;;gzip;"), 192, QStringLiteral("TROVELANDER.TLX"), 2),
        Entry(QStringLiteral("rar"), 15, QStringLiteral("/opt/plugins/unrar.wcx"), 1),
        Entry(QString(), 0, QString(), 0), // the bad line: its entry stays empty
        Entry(QStringLiteral("tar;gz;"), 3, QStringLiteral("/opt/plugins/Other.TLX"), 2),
        Entry(QStringLiteral("lib"), -1, QStringLiteral("/opt/plugins/lib.dll"), 0),
        Entry(QStringLiteral("nocomma"), 0, QString(), 0),
        // Paths are cut at 260 characters: this one loses its extension.
        Entry(QStringLiteral("long"), 9, QString::fromLatin1(longPath.left(260)), 0),
        Entry(QStringLiteral("7z;zst;gzip;bzip2;"), 1, QStringLiteral("trovelander.tlx"), 2),
    };
    // Has to stop the test on a mismatch, since the loop indexes both lists by the expected size.
    ASSERT_EQ(out.Entries.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(out.Entries[i], expected[i]) << "line " << i;
    // The message on standard error must quote the skipped line, so that a user can find it in the
    // file.
    EXPECT_TRUE(out.StdErr.contains("bad;=fifteen")) << out.StdErr.toStdString();
}

TEST_F(Stores, RegistryLoadsOncePerProcess)
{
    const QString first = Path(QStringLiteral("first.ini"));
    const QString second = Path(QStringLiteral("second.ini"));
    ASSERT_TRUE(WriteFile(first, "[NonWinFS]\nrar=15,/opt/unrar.wcx\n"));
    ASSERT_TRUE(WriteFile(second, "[NonWinFSFTP]\nzip=1,/opt/zip.wcx\n"));
    const TChildOutput out = RunRegistryChild("nwfs-load", first, second);
    ASSERT_EQ(out.ExitCode, 0) << out.StdErr.toStdString();
    // The zip entry of the second file must be absent: the second call neither replaces the list
    // nor adds to it, even with another file and section name.
    ASSERT_EQ(out.Entries.size(), 1);
    EXPECT_EQ(out.Entries[0], Entry(QStringLiteral("rar"), 15, QStringLiteral("/opt/unrar.wcx"), 1));
}

TEST_F(Stores, RegistrySaveRewritesItsSectionOnTheFileAsItIsNow)
{
    const QString ini = Path(QStringLiteral("Trovelander.ini"));
    // Three kinds of line to be rewritten: a good one, one whose capability is no number, and one
    // without a comma. The last keeps its entry, with 0 and no path, and is saved as "old=0,".
    ASSERT_TRUE(WriteFile(ini, "[General]\nMarker=before\n[NonWinFS]\n"
                               "rar=15,/opt/unrar.wcx\nbad=x,/opt/bad.wcx\nold=1\n[Files]\nKeep=1\n"));
    const TChildOutput saved = RunRegistryChild("nwfs-save", ini);
    ASSERT_EQ(saved.ExitCode, 0) << saved.StdErr.toStdString();
    EXPECT_EQ(saved.Values.value(QStringLiteral("SAVED")), QStringLiteral("1"));

    TMemIniFile after(ini);
    // The other writer's change survives; so does every other section.
    EXPECT_EQ(after.ReadString(QStringLiteral("General"), QStringLiteral("Marker"), QString()),
              QStringLiteral("changed meanwhile"));
    EXPECT_EQ(after.ReadString(QStringLiteral("Files"), QStringLiteral("Keep"), QString()), QStringLiteral("1"));
    // The unreadable line has no entry left to write.
    EXPECT_EQ(after.ReadSectionValues(QStringLiteral("NonWinFS")),
              QStringList({QStringLiteral("rar=15,/opt/unrar.wcx"), QStringLiteral("old=0,"),
                           QStringLiteral("abc;=7,/opt/packers/abc.wcx")}));

    // The type is not part of the saved line. A second child has to work it out again from the
    // path, so the .wcx entry returns with type 1.
    const TChildOutput reloaded = RunRegistryChild("nwfs-load", ini);
    ASSERT_EQ(reloaded.Entries.size(), 3);
    EXPECT_EQ(reloaded.Entries[2], Entry(QStringLiteral("abc;"), 7, QStringLiteral("/opt/packers/abc.wcx"), 1));
}

// ---------------------------------------------------------------------------
// Editor rules

namespace {

// Replaces the file and loads the editor rules from it. A failed ASSERT_TRUE leaves only this
// helper, not the calling test, which would go on with the rules loaded before.
void LoadEditorsFrom(const QString &path, const QByteArray &text)
{
    ASSERT_TRUE(WriteFile(path, text));
    TMemIniFile ini(path);
    LoadEditorsSection(ini);
}

} // namespace

TEST_F(Stores, EditorRulesLoadAndSaveRenumbered)
{
    const QString path = Path(QStringLiteral("ed.ini"));
    // Key 2 has no bar, so it gives no rule but does not end the loading, and key 3 is still read.
    // The missing key 4 does end it.
    LoadEditorsFrom(path, "[Editors]\n"
                          "Default=kate -n\n"
                          "1=*.txt; *.log|printf <%s>\n"
                          "2=no bar here\n"
                          "3=*.md|ed --file=%1 -x \"%1\"\n"
                          "5=*.c|never loaded: key 4 is missing\n");
    // Default always takes index 0 with the mask "*.*", followed by the rules from keys 1 and 3.
    ASSERT_EQ(EditorsParams.size(), 3);
    EXPECT_EQ(EditorsParams[0].ExtensionMask, QStringLiteral("*.*"));
    EXPECT_EQ(EditorsParams[0].AppForEdition, QStringLiteral("kate -n"));
    EXPECT_EQ(EditorsParams[1].ExtensionMask, QStringLiteral("*.txt; *.log"));
    EXPECT_EQ(EditorsParams[1].AppForEdition, QStringLiteral("printf <%s>"));
    EXPECT_EQ(EditorsParams[2].AppForEdition, QStringLiteral("ed --file=%1 -x \"%1\""));

    // Opened on the original text, so the section still holds keys 3 and 5 before the save.
    // Afterwards the rule from key 3 is written as key 2 and the old keys are gone.
    TMemIniFile ini(path);
    SaveEditorsSection(ini);
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("Editors")),
              QStringList({QStringLiteral("Default=kate -n"), QStringLiteral("1=*.txt; *.log|printf <%s>"),
                           QStringLiteral("2=*.md|ed --file=%1 -x \"%1\"")}));

    // A missing section: only the default editor, whose empty command means the desktop's choice.
    LoadEditorsFrom(path, "[General]\n");
    ASSERT_EQ(EditorsParams.size(), 1);
    EXPECT_TRUE(EditorsParams[0].AppForEdition.isEmpty());
}

TEST_F(Stores, EditCommandIsAProgramAndArgumentsWithTheFileAsOneArgument)
{
    // Keys 2 and 3 both cover *.md to show that the first match wins. Key 4 quotes a program path
    // that contains a blank.
    LoadEditorsFrom(Path(QStringLiteral("ed.ini")), "[Editors]\n"
                                                    "Default=kate -n\n"
                                                    "1=*.txt; *.log|printf <%s>\n"
                                                    "2=*.md|ed --file=%1 -x \"%1\"\n"
                                                    "3=*.md;*.rst|rst-editor\n"
                                                    "4=*.cfg|\"/opt/my editor/ed\"\n");
    // The name itself contains quotes, blanks, a "$" and a "%1". The command must be split before
    // the name is put in, and the inserted text must not be searched for "%1" again.
    const QString odd = QStringLiteral("/tmp/it's \"$HOME\"; rm -rf x %1.md");
    // The file and Shift state go in, the program and its argument list come out. A command
    // without "%1" gets the file as an extra last argument, so "printf <%s>" yields "<%s>" and
    // then the name. In "--file=%1" the name is put in place and nothing is appended.
    struct TCase
    {
        QString File;
        bool Shift;
        QString Cmd;
        QStringList Params;
    } cases[] = {
        {QStringLiteral("/tmp/a b.txt"),
         false,
         QStringLiteral("printf"),
         {QStringLiteral("<%s>"), QStringLiteral("/tmp/a b.txt")}},
        {QStringLiteral("/tmp/A.LOG"),
         false,
         QStringLiteral("printf"),
         {QStringLiteral("<%s>"), QStringLiteral("/tmp/A.LOG")}},
        {odd, false, QStringLiteral("ed"), {QStringLiteral("--file=") + odd, QStringLiteral("-x"), odd}},
        {QStringLiteral("/x/n.rst"), false, QStringLiteral("rst-editor"), {QStringLiteral("/x/n.rst")}},
        {QStringLiteral("/etc/a.cfg"), false, QStringLiteral("/opt/my editor/ed"), {QStringLiteral("/etc/a.cfg")}},
        // Nothing matches, or Shift is down: the default editor.
        {QStringLiteral("/tmp/a.bin"),
         false,
         QStringLiteral("kate"),
         {QStringLiteral("-n"), QStringLiteral("/tmp/a.bin")}},
        {QStringLiteral("/tmp/a b.txt"),
         true,
         QStringLiteral("kate"),
         {QStringLiteral("-n"), QStringLiteral("/tmp/a b.txt")}},
    };
    for (const TCase &c : cases) {
        // Both results start with leftovers, which shows that the call overwrites the program and
        // replaces the list rather than adding to it.
        QString cmd = QStringLiteral("stale");
        QStringList params{QStringLiteral("stale")};
        CreateEditFileCmd(c.File, c.Shift, cmd, params);
        EXPECT_EQ(cmd, c.Cmd) << c.File.toStdString();
        EXPECT_EQ(params, c.Params) << c.File.toStdString();
    }
}

TEST_F(Stores, EditCommandRunsWithoutAShell)
{
    // A real program sees the whole name as one argument: quotes, "$" and ";"
    // change nothing.
    const QString file = Path(QStringLiteral("it's \"$HOME\"; echo owned; x.txt"));
    ASSERT_TRUE(WriteFile(file, "hello"));
    LoadEditorsFrom(Path(QStringLiteral("ed.ini")),
                    "[Editors]\nDefault=cat\n1=*.txt|printf <%s>\n2=*.dat|cat \"%1\"\n");
    QString cmd;
    QStringList params;
    CreateEditFileCmd(file, false, cmd, params);
    TRunResult r = testsupport::Run(cmd, params);
    EXPECT_EQ(r.ExitCode, 0);
    // printf fills its %s from one argument and reuses the format for further ones, so a name
    // split into pieces would print several pairs of brackets.
    EXPECT_EQ(QString::fromUtf8(r.StdOut), u'<' + file + u'>');

    // This rule quotes "%1" itself. cat only finds the file if the quotes are taken off and the
    // name arrives unchanged.
    const QString dat = Path(QStringLiteral("$(echo owned); b.dat"));
    ASSERT_TRUE(WriteFile(dat, "content"));
    CreateEditFileCmd(dat, false, cmd, params);
    r = testsupport::Run(cmd, params);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.StdOut, QByteArray("content"));
}

TEST_F(Stores, EmptyDefaultEditorIsTheDesktopsPlainTextApplication)
{
    // Redirects the home before the lookup, so that the desktop entry and the default list come
    // from the files written below and not from the user's own.
    testsupport::TScopedXdgHome home(Tmp.path());
    const QString apps = Tmp.path() + QStringLiteral("/home/.local/share/applications");
    ASSERT_TRUE(QDir().mkpath(apps));
    // %c stands for the entry's Name and %F for the files. The name contains a blank, so it shows
    // whether "--title=%c" stays one argument after the replacement.
    ASSERT_TRUE(WriteFile(apps + QStringLiteral("/trove-test-editor.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Test Editor\n"
                          "Exec=\"/opt/test editor/edit\" --new-window --title=%c %F\nMimeType=text/plain;\n"));
    ASSERT_TRUE(WriteFile(Tmp.path() + QStringLiteral("/home/.config/mimeapps.list"),
                          "[Default Applications]\ntext/plain=trove-test-editor.desktop\n"));
    LoadEditorsFrom(Path(QStringLiteral("ed.ini")), "[Editors]\nDefault=\n1=*.txt|printf %s\n");
    const QString file = QStringLiteral("/tmp/a \"b\".txt");
    QString cmd;
    QStringList params;
    // Shift is down, which skips the *.txt rule that would otherwise match this file and reaches
    // the empty default.
    CreateEditFileCmd(file, true, cmd, params);
    EXPECT_EQ(cmd, QStringLiteral("/opt/test editor/edit"));
    EXPECT_EQ(params, QStringList({QStringLiteral("--new-window"), QStringLiteral("--title=Test Editor"), file}));
}

// ---------------------------------------------------------------------------
// Thumbnail plug-ins

TEST_F(Stores, PluginTableLoadsUntilTheFirstGapAndSavesWithThreeDigits)
{
    const QString path = Path(QStringLiteral("pi.ini"));
    // Key 003 is missing, so the table ends after two plug-ins and 004 is not read. The quoted "a
    // b" is a single extension with a blank in it.
    ASSERT_TRUE(WriteFile(path, "[PluginsTLX]\n"
                                "PIPlugin001=thumbs.tlx\nPIAssoc001=jpg,png,\"a b\"\n"
                                "PIPlugin002=other.tlx\nPIAssoc002=\n"
                                "PIPlugin004=never.tlx\n"));
    {
        TMemIniFile ini(path);
        LoadPluginsTLXSection(ini);
    }
    ASSERT_EQ(arrTLXPlugins.size(), 2);
    EXPECT_EQ(arrTLXPlugins[0].Name, QStringLiteral("thumbs.tlx"));
    EXPECT_EQ(arrTLXPlugins[0].ExtLst,
              QStringList({QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("a b")}));
    // An empty association must give an empty list, not a list holding one empty string.
    EXPECT_TRUE(arrTLXPlugins[1].ExtLst.isEmpty());

    // Reads the file with its key 004 still in place. That key is absent after the save, so the
    // section is written anew and not merged with the old keys.
    TMemIniFile ini(path);
    SavePluginsTLXSection(ini);
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("PluginsTLX")),
              QStringList({QStringLiteral("PIPlugin001=thumbs.tlx"), QStringLiteral("PIAssoc001=jpg,png,\"a b\""),
                           QStringLiteral("PIPlugin002=other.tlx"), QStringLiteral("PIAssoc002=")}));

    // At most 999 plug-ins: the table ends at key 999 whatever follows.
    QByteArray many = "[PluginsTLX]\n";
    // Writes one key more than the table takes. The number is padded to three digits, so 1 gives
    // PIPlugin001=p1.tlx and 1000 gives PIPlugin1000.
    for (int i = 1; i <= 1000; ++i)
        many += QStringLiteral("PIPlugin%1=p%2.tlx\n").arg(i, 3, 10, QLatin1Char('0')).arg(i).toUtf8();
    ASSERT_TRUE(WriteFile(path, many));
    TMemIniFile big(path);
    LoadPluginsTLXSection(big);
    ASSERT_EQ(arrTLXPlugins.size(), 999);
    EXPECT_EQ(arrTLXPlugins.last().Name, QStringLiteral("p999.tlx"));
    // Closing empties the global list, so the 999 entries do not reach later tests.
    CloseStoresCatalogue();
    EXPECT_TRUE(arrTLXPlugins.isEmpty());
}

// ---------------------------------------------------------------------------
// Forced viewer modes

static_assert(vTLmodeText == 0 && vTLmodeBinary == 1 && vTLmodeHex == 2 && vTLmodeUnicode == 3 && vTLmodeUHex == 4 &&
              vTLmodeRTF == 5 && vTLmodeVideo == 6 && vTLmodeOLE == 7 && vTLmodeWeb == 8 && vTLmodeSumatra == 9 &&
              vTLmodeImage == 10 && vTLmodeWLX == 11);

TEST_F(Stores, ForcedModesHighestKeyFirstAndFirstMatchWins)
{
    const QString path = Path(QStringLiteral("qv.ini"));
    // Each line is a list of masks, a bar and a mode number. Blanks and semicolons both separate
    // masks.
    ASSERT_TRUE(WriteFile(path, "[QuickView]\nForcedViewModeCnt=3\n"
                                "ForcedViewMode_0=*.log|0\n"
                                "ForcedViewMode_1=*.txt readme*|2\n"
                                "ForcedViewMode_2=*.t[a-x]t;*.dat|11\n"));
    TMemIniFile ini(path);
    // Reads from the highest key down, so key 2 becomes the first line of the list and the first
    // one tried.
    LoadForcedViewModes(ini);
    ASSERT_TRUE(ForcedViewModeExt);
    EXPECT_EQ(*ForcedViewModeExt, QStringList({QStringLiteral("*.t[a-x]t;*.dat|11"), QStringLiteral("*.txt readme*|2"),
                                               QStringLiteral("*.log|0")}));
    // Matching ignores letter case. "notes.TXT" fits both *.t[a-x]t and *.txt and takes 11 from
    // the earlier line, while "a.tzt" fails because z lies outside a-x. The result is -1 when
    // nothing matches.
    const QList<QPair<QString, int>> cases = {
        {QStringLiteral("notes.TXT"), 11}, // both upper lines match: the higher key wins
        {QStringLiteral("README"), 2},     {QStringLiteral("a.log"), 0},
        {QStringLiteral("a.tzt"), -1},     {QStringLiteral("data.DAT"), 11},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetMatchingValueForForcedViewMode(c.first), c.second) << c.first.toStdString();

    *ForcedViewModeExt = {QStringLiteral("no bar line"), QStringLiteral("[!0-9]*.bin|1"), QStringLiteral("file[.txt|3"),
                          QStringLiteral("x.y|abc"), QStringLiteral("[A-C]?.img |10")};
    // "[!0-9]" accepts any character but a digit, so "9.bin" finds nothing. The blank before the
    // bar in "[A-C]?.img |10" does not count, and a line without a bar matches nothing, not even
    // its own text.
    const QList<QPair<QString, int>> maskCases = {
        {QStringLiteral("a.bin"), 1},        {QStringLiteral("9.bin"), -1},
        {QStringLiteral("file[.txt"), 3}, // an unclosed bracket is an ordinary character
        {QStringLiteral("X.Y"), 0},       // a mode that is no number counts as 0
        {QStringLiteral("b1.IMG"), 10},      {QStringLiteral("d1.img"), -1},
        {QStringLiteral("no bar line"), -1},
    };
    for (const auto &c : maskCases)
        EXPECT_EQ(GetMatchingValueForForcedViewMode(c.first), c.second) << c.first.toStdString();

    // No count: no list, no forced mode.
    TMemIniFile none(Path(QStringLiteral("none.ini")));
    LoadForcedViewModes(none);
    // The list itself is absent here, not merely empty. Code that uses ForcedViewModeExt must test
    // it before dereferencing, while the lookup copes without it.
    EXPECT_FALSE(ForcedViewModeExt);
    EXPECT_EQ(GetMatchingValueForForcedViewMode(QStringLiteral("a.log")), -1);
}

TEST_F(Stores, ForcedModesKeepTheirOrderAcrossLoadSaveLoad)
{
    const QString path = Path(QStringLiteral("qv.ini"));
    // Other and ForcedViewMode_x are not numbered mode lines, so a save has to leave them alone.
    ASSERT_TRUE(WriteFile(path, "[QuickView]\nOther=1\nForcedViewModeCnt=5\n"
                                "ForcedViewMode_0=*.a|0\nForcedViewMode_1=*.b|1\nForcedViewMode_2=*.c|2\n"
                                "ForcedViewMode_3=*.d|3\nForcedViewMode_4=*.e|4\nForcedViewMode_x=kept\n"));
    QStringList first;
    {
        TMemIniFile ini(path);
        LoadForcedViewModes(ini);
        // A copy of the list as first loaded, since the two removals below change the global one.
        first = *ForcedViewModeExt;
    }
    // The options dialog drops the first two lines.
    ForcedViewModeExt->removeFirst();
    ForcedViewModeExt->removeFirst();
    const QStringList edited = *ForcedViewModeExt;
    // Each round saves and loads. Checking after each one catches an order that is reversed by
    // every save and would look right again after two.
    for (int round = 0; round < 2; ++round) {
        {
            TMemIniFile ini(path);
            // Changes only the ini object in memory; the UpdateFile call after it puts the result
            // on disk for the next object to read.
            SaveForcedViewModes(ini);
            ini.UpdateFile();
        }
        TMemIniFile ini(path);
        // The first line gets the highest number, so three lines are written as 2, 1, 0 and the
        // load from the top restores the same order. Old numbered keys are removed and the new
        // ones go to the end, while the count keeps its place.
        EXPECT_EQ(ini.ReadSection(QStringLiteral("QuickView")),
                  QStringList({QStringLiteral("Other"), QStringLiteral("ForcedViewModeCnt"),
                               QStringLiteral("ForcedViewMode_x"), QStringLiteral("ForcedViewMode_2"),
                               QStringLiteral("ForcedViewMode_1"), QStringLiteral("ForcedViewMode_0")}));
        LoadForcedViewModes(ini);
        EXPECT_EQ(*ForcedViewModeExt, edited) << "round " << round;
    }
    EXPECT_EQ(first.first(), QStringLiteral("*.e|4"));
    EXPECT_EQ(edited.first(), QStringLiteral("*.c|2"));
}

TEST_F(Stores, ForcedModesWithAHugeCountStayCheap)
{
    const QString path = Path(QStringLiteral("qv.ini"));
    // The count is the largest 32-bit signed value, and its highest key is the count minus one,
    // 2147483646.
    ASSERT_TRUE(WriteFile(path, "[QuickView]\nForcedViewModeCnt=2147483647\n"
                                "ForcedViewMode_2147483646=*.x|2\nForcedViewMode_7=*.y|1\n"));
    TMemIniFile ini(path);
    LoadForcedViewModes(ini);
    ASSERT_TRUE(ForcedViewModeExt);
    // Key 7 is not loaded: the walk down from the top ends at the first missing key, here
    // 2147483645. That also keeps it from trying some two billion numbers.
    EXPECT_EQ(*ForcedViewModeExt, QStringList({QStringLiteral("*.x|2")}));
    SaveForcedViewModes(ini);
    // The save counts the lines really held, so the count falls to 1 and both old numbered keys
    // give way to key 0.
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("QuickView")),
              QStringList({QStringLiteral("ForcedViewModeCnt=1"), QStringLiteral("ForcedViewMode_0=*.x|2")}));
    CloseStoresCatalogue();
    EXPECT_FALSE(ForcedViewModeExt);
}

// ---------------------------------------------------------------------------
// Search texts

TEST(StoresSearch, ContentStringsNewestFirstWithoutDuplicatesAtMost40)
{
    // These tests have no fixture to reset the global list, so it is emptied here and again at the
    // end.
    ContentStrings.clear();
    // Fills the list exactly to its limit, with "text 40" first and "text 1" last. The null
    // pointer means that there is no second list to refill.
    for (int i = 1; i <= 40; ++i)
        UpdateContentStringsItem(QStringLiteral("text %1").arg(i), nullptr);
    ASSERT_EQ(ContentStrings.size(), 40);
    // The blanks around the text must be trimmed, and with 40 entries already there "text 1" has
    // to make room.
    UpdateContentStringsItem(QStringLiteral("  text 41 "), nullptr);
    EXPECT_EQ(ContentStrings.size(), 40);
    EXPECT_EQ(ContentStrings.first(), QStringLiteral("text 41"));
    EXPECT_EQ(ContentStrings.last(), QStringLiteral("text 2")); // the oldest went

    QStringList combo{QStringLiteral("stale")};
    // A duplicate is found regardless of letter case. The old entry goes and the new spelling
    // moves to the front, so the size stays 40. The count below is case-sensitive and shows that
    // the old spelling is gone.
    UpdateContentStringsItem(QStringLiteral("TEXT 20"), &combo);
    EXPECT_EQ(ContentStrings.size(), 40);
    EXPECT_EQ(ContentStrings.first(), QStringLiteral("TEXT 20"));
    EXPECT_EQ(ContentStrings.count(QStringLiteral("text 20")), 0);
    EXPECT_EQ(combo, ContentStrings);

    // A blank text records nothing but still refills the list.
    const QStringList before = ContentStrings;
    combo.clear();
    UpdateContentStringsItem(QStringLiteral("   "), &combo);
    EXPECT_EQ(ContentStrings, before);
    EXPECT_EQ(combo, before);
    ContentStrings.clear();
}

TEST(StoresSearch, CurrentSearchParams)
{
    // The result is three digits for case, whole word and hexadecimal, in that order, followed by
    // the expression. "4142" with only hexadecimal set gives "001" + "4142". An empty expression
    // gives "000" whatever the flags are.
    struct TCase
    {
        QString Expr;
        bool Case, Word, Hex;
        QString Want;
    } cases[] = {
        {QString(), true, true, true, QStringLiteral("000")},
        {QStringLiteral("abc"), false, false, false, QStringLiteral("000abc")},
        {QStringLiteral("abc"), true, false, false, QStringLiteral("100abc")},
        {QStringLiteral("x y"), false, true, false, QStringLiteral("010x y")},
        {QStringLiteral("4142"), false, false, true, QStringLiteral("0014142")},
        {QStringLiteral("1"), true, true, true, QStringLiteral("1111")},
    };
    for (const TCase &c : cases) {
        LastSearchExpression = c.Expr;
        LastSearchIsCaseSensitive = c.Case;
        LastSearchIsWholeWordOnly = c.Word;
        LastSearchIsHexa = c.Hex;
        EXPECT_EQ(GetCurrentSearchParams(), c.Want);
    }
    // The flags keep the values of the last case, but with an empty expression they no longer
    // affect the result.
    LastSearchExpression.clear();
}
