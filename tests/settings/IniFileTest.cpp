/*
 * Checks the ini class by putting text into a temporary folder, reading it through TMemIniFile,
 * changing it in memory and comparing either ToText or the bytes that UpdateFile wrote. Tests that
 * only compare values leave out UpdateFile and look at the object in memory. The functions for
 * delimited text are tested on their own, without a file. One test has Python's configparser read
 * the result as an independent judge, and one starts this same binary as another user to see a
 * write fail.
 */
#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/nativefs/TLNativePath.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Each test gets its own fixture object and with it a new empty folder, which QTemporaryDir
// removes again, so the same file name in two tests never clashes.
class IniFile : public ::testing::Test
{
protected:
    QTemporaryDir Tmp;
    QString Path(const QString &name = QStringLiteral("t.ini")) const { return Tmp.path() + u'/' + name; }
};

// Looks up, overwrites and erases with other letter cases than the file has. A write must find the
// existing entry and change its value alone.
TEST_F(IniFile, SectionsAndKeysIgnoreCase)
{
    ASSERT_TRUE(WriteFile(Path(), "[General]\nLastTheme=Alien\n"));
    TMemIniFile ini(Path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("GENERAL"), QStringLiteral("lasttheme"), QString()),
              QStringLiteral("Alien"));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("general"), QStringLiteral("LASTTHEME")));
    ini.WriteString(QStringLiteral("gEnErAl"), QStringLiteral("LASTTHEME"), QStringLiteral("Dark"));
    ini.DeleteKey(QStringLiteral("GENERAL"), QStringLiteral("nothing"));
    // The spelling already in the file is kept; no second section or key appears.
    EXPECT_EQ(ini.ToText(), QByteArray("[General]\nLastTheme=Dark\n"));
    ini.EraseSection(QStringLiteral("GENERAL"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("General")));
}

// A rewrite must carry over comment lines, the order of sections and keys, and values with %, $ or
// a semicolon, which are neither expanded nor cut.
TEST_F(IniFile, OrderUnknownKeysAndCommentsSurvive)
{
    const QByteArray original = "; written by hand\n"
                                "[Zeta]\n"
                                "b=2\n"
                                "# a comment\n"
                                "a=1\n"
                                "[Alpha]\n"
                                "Unknown=keep me\n"
                                "x=%PATH% $HOME ;not a comment\n";
    ASSERT_TRUE(WriteFile(Path(), original));
    TMemIniFile ini(Path());
    // Three kinds of change: B=20 replaces b=2 where it stands, c=3 is new in an existing section,
    // and k=v needs a new section. An added section has a blank line before it and one after it.
    ini.WriteString(QStringLiteral("zeta"), QStringLiteral("B"), QStringLiteral("20"));
    ini.WriteString(QStringLiteral("Zeta"), QStringLiteral("c"), QStringLiteral("3"));
    ini.WriteString(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("v"));
    ini.UpdateFile();
    // Added keys go after the section's last line, added sections at the end.
    EXPECT_EQ(ReadFile(Path()), QByteArray("; written by hand\n"
                                           "[Zeta]\nb=20\n# a comment\na=1\nc=3\n"
                                           "[Alpha]\nUnknown=keep me\nx=%PATH% $HOME ;not a comment\n\n"
                                           "[New]\nk=v\n\n"));
    EXPECT_EQ(TMemIniFile(Path()).ReadSections(),
              QStringList({QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("New")}));
    EXPECT_EQ(TMemIniFile(Path()).ReadSection(QStringLiteral("zeta")),
              QStringList({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
}

TEST_F(IniFile, ByteOrderMarkAndCrLfAreReadAndKept)
{
    // The first three bytes are the UTF-8 byte order mark. Taken as part of the first line, it
    // would keep [General] from being seen as a section.
    ASSERT_TRUE(WriteFile(Path(), "\xEF\xBB\xBF[General]\r\nName=Caf\xC3\xA9\r\n"));
    TMemIniFile ini(Path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("General"), QStringLiteral("Name"), QString()), QStringLiteral("Café"));
    ini.WriteString(QStringLiteral("General"), QStringLiteral("Added"), QStringLiteral("é"));
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(Path()), QByteArray("\xEF\xBB\xBF[General]\r\nName=Caf\xC3\xA9\r\nAdded=\xC3\xA9\r\n"));
}

TEST_F(IniFile, IntegersBooleansAndColours)
{
    ASSERT_TRUE(WriteFile(Path(), "[S]\n"
                                  "dec=42\nneg=-16777211\nhex1=$1F\nhex2=0x1F\nhexBig=$FF000005\n"
                                  "junk=12abc\nempty=\nspace= 7 \n"
                                  "b1=1\nb0=0\nbNeg=-1\nb7=7\nbText=true\n"));
    const TMemIniFile ini(Path());
    const QString s = QStringLiteral("S");
    // No key stores -9, so that result can only be the default; 12abc gives it too, not 12. hexBig
    // has the top bit set: 0xFF000005 is 4278190085, which less 4294967296 is -16777211, the same
    // as neg.
    struct
    {
        const char *Key;
        int32_t Expected;
    } ints[] = {{"dec", 42},  {"neg", -16777211}, {"hex1", 31}, {"hex2", 31},   {"hexBig", int32_t(0xFF000005)},
                {"junk", -9}, {"empty", -9},      {"space", 7}, {"missing", -9}};
    for (const auto &c : ints)
        EXPECT_EQ(ini.ReadInteger(s, QLatin1String(c.Key), -9), c.Expected) << c.Key;
    // A boolean is read as a number, and -1 and 7 are true like 1. The word true is no number, so
    // bText returns whichever default was passed.
    struct
    {
        const char *Key;
        bool Def;
        bool Expected;
    } bools[] = {{"b1", false, true},     {"b0", true, false},   {"bNeg", false, true},  {"b7", false, true},
                 {"bText", false, false}, {"bText", true, true}, {"missing", true, true}};
    for (const auto &c : bools)
        EXPECT_EQ(ini.ReadBool(s, QLatin1String(c.Key), c.Def), c.Expected) << c.Key;

    TMemIniFile out(Path(QStringLiteral("out.ini")));
    out.WriteBool(s, QStringLiteral("t"), true);
    out.WriteBool(s, QStringLiteral("f"), false);
    out.WriteInteger(s, QStringLiteral("window"), -16777211);
    EXPECT_EQ(out.ToText(), QByteArray("[S]\nt=1\nf=0\nwindow=-16777211\n\n"));
}

// A date is stored as days since 30 December 1899 with the time as a fraction: 15 March 2023 is
// day 45000, noon adds .5 and six o'clock .25.
TEST_F(IniFile, DateTimesWrittenWithPointReadWithEither)
{
    // The user's locale must not leak into the file.
    const QLocale saved;
    // German has a decimal comma, so a conversion that follows the locale would give 45000,5. The
    // default is process-wide and has to be put back for later tests.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime noon(QDate(2023, 3, 15), QTime(12, 0));
    TMemIniFile ini(Path());
    ini.WriteDateTime(QStringLiteral("AutoUpdate"), QStringLiteral("LastChecked"), noon);
    const QString written = ini.ReadString(QStringLiteral("AutoUpdate"), QStringLiteral("LastChecked"), QString());
    QLocale::setDefault(saved);
    EXPECT_EQ(written, QStringLiteral("45000.5"));
    EXPECT_EQ(ini.ReadDateTime(QStringLiteral("AutoUpdate"), QStringLiteral("LastChecked"), QDateTime()), noon);

    // Either separator must be read. Text that is no number gives the default, and so does 1e300,
    // a valid number far beyond any date.
    ini.WriteString(QStringLiteral("T"), QStringLiteral("comma"), QStringLiteral("45000,25"));
    ini.WriteString(QStringLiteral("T"), QStringLiteral("point"), QStringLiteral("45000.25"));
    ini.WriteString(QStringLiteral("T"), QStringLiteral("junk"), QStringLiteral("yesterday"));
    ini.WriteString(QStringLiteral("T"), QStringLiteral("huge"), QStringLiteral("1e300"));
    const QDateTime six(QDate(2023, 3, 15), QTime(6, 0));
    EXPECT_EQ(ini.ReadDateTime(QStringLiteral("T"), QStringLiteral("comma"), QDateTime()), six);
    EXPECT_EQ(ini.ReadDateTime(QStringLiteral("T"), QStringLiteral("point"), QDateTime()), six);
    const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_EQ(ini.ReadDateTime(QStringLiteral("T"), QStringLiteral("junk"), def), def);
    EXPECT_EQ(ini.ReadDateTime(QStringLiteral("T"), QStringLiteral("huge"), def), def);
    EXPECT_EQ(DayCountToDateTime(0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
}

// A long value is stored in pieces as key-1, key-2 and so on. An empty value writes no key, and
// 1025 characters need a second piece for the last one.
TEST_F(IniFile, LongValuesInPiecesOf1024)
{
    const QString s = QStringLiteral("RootPaths");
    const QString k = QStringLiteral("CheminLV1");
    struct
    {
        qsizetype Length;
        QStringList Keys;
    } cases[] = {
        {0, {}},
        {1, {QStringLiteral("CheminLV1-1")}},
        {1024, {QStringLiteral("CheminLV1-1")}},
        {1025, {QStringLiteral("CheminLV1-1"), QStringLiteral("CheminLV1-2")}},
        {2049, {QStringLiteral("CheminLV1-1"), QStringLiteral("CheminLV1-2"), QStringLiteral("CheminLV1-3")}},
    };
    for (const auto &c : cases) {
        TMemIniFile ini(Path(QStringLiteral("long.ini")));
        QString value;
        // The letters run from a to z in a cycle, so pieces joined in the wrong order change the
        // result.
        for (qsizetype i = 0; i < c.Length; ++i)
            value += QChar(char16_t(u'a' + i % 26));
        ini.WriteLongString(s, k, value);
        EXPECT_EQ(ini.ReadSection(s), c.Keys) << c.Length;
        EXPECT_EQ(ini.ReadLongString(s, k), value) << c.Length;
        if (c.Keys.size() == 2) {
            EXPECT_EQ(ini.ReadString(s, c.Keys[1], QString()).size(), 1);
        }
    }

    // Found by fuzzing: a character outside the basic plane across the
    // 1024th place was split, and each half lost on the way to the file.
    const QString wide = QString(1023, u'a') + QString::fromUcs4(U"\U0001F600") + u'b';
    // The text is 1023 letters, a character that takes two UTF-16 units (places 1024 and 1025) and
    // a b. A cut after 1024 units would leave half a surrogate pair in each piece, and neither
    // half can be written as UTF-8.
    TMemIniFile straddle(Path(QStringLiteral("wide.ini")));
    straddle.WriteLongString(s, k, wide);
    straddle.UpdateFile();
    EXPECT_EQ(TMemIniFile(Path(QStringLiteral("wide.ini"))).ReadLongString(s, k), wide);
    EXPECT_EQ(straddle.ReadSection(s), QStringList({QStringLiteral("CheminLV1-1"), QStringLiteral("CheminLV1-2")}));

    // Pieces are joined from 1 upwards until one is missing (CheminLV1-2) or empty (CheminLV2-2),
    // so the third piece is ignored in both cases.
    ASSERT_TRUE(WriteFile(Path(), "[RootPaths]\nCheminLV1-1=one\nCheminLV1-3=three\n"
                                  "CheminLV2-1=one\nCheminLV2-2=\nCheminLV2-3=three\n"));
    const TMemIniFile gaps(Path());
    EXPECT_EQ(gaps.ReadLongString(s, QStringLiteral("CheminLV1")), QStringLiteral("one"));
    EXPECT_EQ(gaps.ReadLongString(s, QStringLiteral("cheminlv2")), QStringLiteral("one"));
    EXPECT_EQ(gaps.ReadLongString(s, QStringLiteral("Nothing")), QString());
}

// One table serves both directions. An item is quoted when it is empty or holds a blank, a tab, a
// quote or the delimiter, and quotes inside it are doubled.
TEST(DelimitedText, QuotesWhereNeeded)
{
    struct
    {
        QStringList Items;
        QString Text;
    } cases[] = {
        {{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("a%b")},
        {{QStringLiteral("two words"), QStringLiteral("x")}, QStringLiteral("\"two words\"%x")},
        {{QStringLiteral("say \"hi\"")}, QStringLiteral("\"say \"\"hi\"\"\"")},
        {{QStringLiteral("50%off")}, QStringLiteral("\"50%off\"")},
        {{QStringLiteral("tab\there")}, QStringLiteral("\"tab\there\"")},
        {{QString(), QStringLiteral("b")}, QStringLiteral("\"\"%b")},
        {{QStringLiteral("a\"b")}, QStringLiteral("\"a\"\"b\"")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ListToDelimitedText(c.Items, u'%'), c.Text);
        EXPECT_EQ(DelimitedTextToList(c.Text, u'%'), c.Items) << c.Text.toStdString();
    }
}

// Covers text the writer would not produce. Blanks around an item are dropped, a trailing
// delimiter adds an empty item, and empty text gives no item. An unclosed quote runs to the end,
// and a closing quote ends the item even without a delimiter after it.
TEST(DelimitedText, ReadingSplitsAtUnquotedBlanks)
{
    struct
    {
        QString Text;
        QStringList Items;
    } cases[] = {
        {QStringLiteral("a b%c"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral("  a  %  b  "), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("a%"), {QStringLiteral("a"), QString()}},
        {QStringLiteral("\"unterminated"), {QStringLiteral("unterminated")}},
        {QString(), {}},
        {QStringLiteral("\"x y\"z"), {QStringLiteral("x y"), QStringLiteral("z")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DelimitedTextToList(c.Text, u'%'), c.Items) << c.Text.toStdString();
}

// What Python's configparser reads from a file, keys lower-cased.
QJsonObject ReadWithConfigParser(const QString &path)
{
    // With interpolation=None Python takes % literally, which the stored "100%" needs. With
    // strict=True a repeated section or key raises an error, so a duplicate in the file shows as a
    // non-zero exit code.
    static const char *script = R"(
import configparser, json, sys
p = configparser.ConfigParser(interpolation=None, strict=True)
with open(sys.argv[1], encoding="utf-8") as f:
    p.read_file(f)
print(json.dumps({s.lower(): {k.lower(): v for k, v in p.items(s)} for s in p.sections()}))
)";
    const TRunResult r =
        testsupport::Run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(script), path});
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    return QJsonDocument::fromJson(r.StdOut).object();
}

TEST_F(IniFile, WrittenFileReadsBackThroughConfigParser)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "no /usr/bin/python3";
    ASSERT_TRUE(WriteFile(Path(), "; kept comment\n[General]\nLastTheme=Alien\n"));
    TMemIniFile ini(Path());
    const QString g = QStringLiteral("General");
    ini.WriteBool(g, QStringLiteral("RunOnce"), true);
    ini.WriteInteger(QStringLiteral("Colors"), QStringLiteral("ColorBackground"), -16777211);
    ini.WriteDateTime(QStringLiteral("AutoUpdate"), QStringLiteral("LastChecked"),
                      QDateTime(QDate(2024, 2, 29), QTime(18, 30, 15)));
    ini.WriteString(g, QStringLiteral("ContentStrings"),
                    ListToDelimitedText({QStringLiteral("a b"), QStringLiteral("100%"), QStringLiteral("q\"q")}, u'%'));
    ini.WriteString(g, QStringLiteral("Path"), QStringLiteral("/home/ünï cødé/[x]=y;z #w"));
    ini.WriteString(g, QStringLiteral("Empty"), QString());
    // Written as it is, the line break would leave line2 on a line without a separator, and
    // configparser refuses such a file.
    ini.WriteString(g, QStringLiteral("Broken"), QStringLiteral("line1\nline2"));
    QString big(1500, u'x');
    ini.WriteLongString(QStringLiteral("RootPaths"), QStringLiteral("CheminLV1"), big);
    ini.UpdateFile();

    const QJsonObject py = ReadWithConfigParser(Path());
    const TMemIniFile back(Path());
    int compared = 0;
    for (const QString &section : back.ReadSections()) {
        const QJsonObject pySection = py.value(section.toLower()).toObject();
        EXPECT_EQ(pySection.size(), back.ReadSection(section).size()) << section.toStdString();
        for (const QString &key : back.ReadSection(section)) {
            EXPECT_EQ(pySection.value(key.toLower()).toString(), back.ReadString(section, key, QStringLiteral("?")))
                << section.toStdString() << "/" << key.toStdString();
            ++compared;
        }
    }
    EXPECT_EQ(py.size(), back.ReadSections().size());
    // Six keys in General, one each in Colors and AutoUpdate, and two in RootPaths, where 1500
    // characters take two pieces. The count shows that the loops did not run over too little.
    EXPECT_EQ(compared, 10);
    EXPECT_EQ(py.value(QStringLiteral("general")).toObject().value(QStringLiteral("path")).toString(),
              QStringLiteral("/home/ünï cødé/[x]=y;z #w"));
    // With 15 significant digits this is 45351.7710069444: day 45351 plus 66615 of 86400 seconds.
    EXPECT_EQ(py.value(QStringLiteral("autoupdate")).toObject().value(QStringLiteral("lastchecked")).toString(),
              QString::number(DateTimeToDayCount(QDateTime(QDate(2024, 2, 29), QTime(18, 30, 15))), 'g', 15));
}

TEST_F(IniFile, PrivateFilesAreOwnerOnlyAndModesAreKept)
{
    TMemIniFile secret(Path(QStringLiteral("secret.ini")));
    secret.SetPrivate(true);
    secret.WriteString(QStringLiteral("FTP"), QStringLiteral("Password"), QStringLiteral("x"));
    secret.UpdateFile();
    struct stat st;
    ASSERT_EQ(::stat(ToNativePath(Path(QStringLiteral("secret.ini"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ASSERT_TRUE(WriteFile(Path(), "[A]\nx=1\n"));
    // A rewrite must keep the mode the file had. 0640 differs from both the private 0600 and the
    // common 0644.
    ASSERT_EQ(::chmod(ToNativePath(Path()).constData(), 0640), 0);
    TMemIniFile plain(Path());
    plain.WriteString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
    plain.UpdateFile();
    ASSERT_EQ(::stat(ToNativePath(Path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A folder exists at the path but can't be read as a file, not even by root, whom permission bits
// would not stop.
TEST_F(IniFile, UnreadableFileRaises)
{
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("folder.ini"))));
    EXPECT_THROW(TMemIniFile ini(Path(QStringLiteral("folder.ini"))), EStreamError);
    // A missing file reads as empty.
    EXPECT_TRUE(TMemIniFile(Path(QStringLiteral("missing.ini"))).ReadSections().isEmpty());
}

// Runs as an unprivileged user: the folder of the ini is not writable, so
// writing back must fail with EWriteError and leave the file as it was.
int FailedWriteScenario()
{
    // The result becomes the exit code the parent checks: 3 is a wrong first read, 4 a write that
    // raised nothing, 0 the expected error.
    const QString path = qEnvironmentVariable("TROVE_INI_PATH");
    TMemIniFile ini(path);
    if (ini.ReadString(QStringLiteral("A"), QStringLiteral("x"), QString()) != QLatin1String("old"))
        return 3;
    ini.WriteString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("new"));
    try {
        ini.UpdateFile();
    } catch (const EWriteError &) {
        return 0;
    }
    return 4;
}
// This name must match the TROVE_TEST_CHILD value that the test below sets for the restarted
// binary.
TROVE_CHILD_SCENARIO("ini-failed-write", FailedWriteScenario);

// The child must not be root, since root may create files in a folder whatever its mode. Changing
// the user in turn needs root, hence the skip.
TEST_F(IniFile, FailedWriteLeavesTheOldFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the writer as another user";
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "no setpriv";
    const QString folder = Path(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Trovelander.ini");
    const QByteArray old = "[A]\nx=old\n";
    ASSERT_TRUE(WriteFile(path, old));
    // QTemporaryDir makes its folder accessible to the owner alone, so the child could not reach
    // the ini without this. On the inner folder 0755 lets it read but not create files.
    ASSERT_EQ(::chmod(ToNativePath(Tmp.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(ToNativePath(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(ToNativePath(path).constData(), 0666), 0); // writable in place, but no temp file can be made

    TScopedEnv child("TROVE_TEST_CHILD", "ini-failed-write");
    TScopedEnv iniPath("TROVE_INI_PATH", path.toUtf8());
    const TRunResult r =
        testsupport::Run(QStringLiteral("setpriv"),
                         {"--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath()});
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    EXPECT_EQ(ReadFile(path), old);
    // Hidden files are listed too, so a temporary file left by the failed write would show.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Trovelander.ini")});
}

} // namespace
