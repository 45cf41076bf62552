// The content test of the file search: the phrase's variants, the tables,
// the scan in every encoding checked against grep on a corpus, pieces split
// anywhere (block boundaries), whole words, negation and files that cannot
// be read.
#include "../support/TestSupport.h"

#include "models/FindFileContentScan.h"
#include "models/FindFileW.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <future>
#include <set>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

using testsupport::TRunResult;
using testsupport::TScopedEnv;

namespace {

QByteArray Utf16Le(const QString &s)
{
    QByteArray out;
    for (const QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

QByteArray Utf16Be(const QString &s)
{
    QByteArray out;
    for (const QChar c : s) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xFF));
    }
    return out;
}

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kLeBom("\xFF\xFE");
const QByteArray kBeBom("\xFE\xFF");

TStringVariants Variants(const QString &phrase)
{
    TContentCriteria c;
    c.SetPhrase(phrase);
    return c.PhraseVariants();
}

TContentSearchOptions Opts(bool caseSensitive, bool wholeWord = false, bool negate = false)
{
    TContentSearchOptions o;
    if (caseSensitive)
        o |= csoCaseSensitive;
    if (wholeWord)
        o |= csoWholeWord;
    if (negate)
        o |= csoNegate;
    return o;
}

bool InText(const QByteArray &text, const QString &phrase, TContentSearchOptions options)
{
    return ChunksContainPhrase({text}, Variants(phrase), options);
}

TEST(ContentCriteria, VariantsAndClear)
{
    TContentCriteria c;
    c.SetPhrase(QString::fromUtf8("café €–Ω😀"));
    // Ω and the emoji are not in windows-1252: one "?" each, as the legacy
    // conversion gives.
    EXPECT_EQ(c.PhraseVariants().Ansi, QByteArray("caf\xE9 \x80\x96??"));
    EXPECT_EQ(c.PhraseVariants().Utf8, QString::fromUtf8("café €–Ω😀").toUtf8());
    EXPECT_EQ(c.PhraseVariants().Unicode, QString::fromUtf8("café €–Ω😀"));
    c.Options = csoCaseSensitive | csoNegate;
    c.Clear();
    EXPECT_TRUE(c.Phrase().isEmpty());
    EXPECT_TRUE(c.PhraseVariants().Ansi.isEmpty());
    EXPECT_EQ(c.Options, TContentSearchOptions());
    // An empty phrase passes every entry, even one that does not exist.
    EXPECT_TRUE(c.Matches(QStringLiteral("/nonexistent/file")));
}

TEST(ContentCriteria, Tables)
{
    const auto &lower = AnsiLowerCharMap();
    const auto &delim = AnsiIsDelimiter();
    // windows-1252: Š/š 8A/9A, Œ/œ 8C/9C, Ÿ/ÿ 9F/FF, É/é C9/E9.
    const std::pair<uint8_t, uint8_t> pairs[] = {{'A', 'a'},   {'z', 'z'},   {0x8A, 0x9A}, {0x8C, 0x9C},
                                                 {0x9F, 0xFF}, {0xC9, 0xE9}, {0xD7, 0xD7}, {'1', '1'}};
    for (const auto &[from, to] : pairs)
        EXPECT_EQ(lower[from], to) << int(from);
    for (const uint8_t b : std::initializer_list<uint8_t>{' ', ',', '.', '_', '-', '\'', '\n', 0x00, 0x80, 0xA9, 0xD7})
        EXPECT_TRUE(delim[b]) << int(b);
    for (const uint8_t b : std::initializer_list<uint8_t>{'a', 'Z', '0', 0xC9, 0xE9, 0x8A, 0xFF})
        EXPECT_FALSE(delim[b]) << int(b);
    for (size_t b = 0; b < 256; ++b)
        ASSERT_EQ(AnsiCharMap()[b], b);
    EXPECT_EQ(WideLowerCharMap()[u'Ω'], u'ω');
    EXPECT_EQ(WideLowerCharMap()[u'Ä'], u'ä');
    EXPECT_EQ(WideCharMap()[0xBEEF], 0xBEEF);
    EXPECT_TRUE(WideIsDelimiter()[u'—']);
    EXPECT_FALSE(WideIsDelimiter()[u'日']);
}

// ---------------------------------------------------------------------------
// Against grep. Each encoding has its own folder, so grep can be run in the
// locale and with the bytes that suit it.
//
// Where grep's answer differs from our rule, the rule wins and the case
// is checked without grep:
// - windows-1252 text is grepped with LC_ALL=C, where case folding and
//   word characters are ASCII only: "-i" with a non-ASCII phrase and "-w"
//   next to a non-ASCII letter differ (we fold and count letters of the
//   code page), so those are left out of the comparison.
// - "-w": grep counts "_" as a word character; for us it is a delimiter
//   (only letters and digits make words). The corpus has no "_" next to a
//   phrase.
// - UTF-16 text is grepped on the phrase's UTF-16 bytes (a pattern file,
//   the bytes hold NULs); "-w" means nothing there to grep, so whole words
//   in UTF-16 are checked by the explicit cases below.
// - A UTF-16 file without a mark is text of bytes to us, as to grep: an
//   ASCII phrase is not found in it.

struct TCorpusFile
{
    const char *Name;
    QByteArray Bytes;
};

struct TGrepCase
{
    const char *Phrase;
    bool CaseSensitive;
    bool WholeWord;
    bool Negate;
};

class ContentCorpus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        Make(QStringLiteral("utf8"),
             {{"plain.txt", QString::fromUtf8("A cat sat on the mat.\nLe café est prêt.\n").toUtf8()},
              {"bom.txt", kUtf8Bom + QString::fromUtf8("L'ÉCOLE et le CAFÉ; cats everywhere").toUtf8()},
              {"start.txt", QByteArray("cat at the start, aaab after")},
              {"end.txt", QString::fromUtf8("the word école ends with cat").toUtf8()},
              {"inside.txt", QByteArray("concatenate the cats")},
              {"binary.bin", QByteArray("\x00\x01\x02 cat \x00\x7F", 10)},
              {"empty.txt", QByteArray()}});
        Make(QStringLiteral("cp1252"), {{"latin.txt", QByteArray("Le caf\xE9 de l'\xE9"
                                                                 "cole, a cat.")},
                                        {"upper.txt", QByteArray("CAF\xC9 et cats; aaab")},
                                        {"none.txt", QByteArray("nothing here")}});
        Make(QStringLiteral("utf16"), {{"le.txt", kLeBom + Utf16Le(QString::fromUtf8("Le café, a cat and ÉCOLE"))},
                                       {"be.txt", kBeBom + Utf16Be(QString::fromUtf8("cats only; aaab"))},
                                       {"nobom.txt", Utf16Le(QStringLiteral("a cat without mark"))}});
    }

    void Make(const QString &folder, const QList<TCorpusFile> &files)
    {
        ASSERT_TRUE(QDir(FDir.path()).mkpath(folder));
        for (const TCorpusFile &f : files)
            ASSERT_TRUE(testsupport::WriteFile(Folder(folder) + QLatin1Char('/') + QLatin1String(f.Name), f.Bytes));
    }

    QString Folder(const QString &name) const { return FDir.path() + QLatin1Char('/') + name; }

    std::set<QString> Ours(const QString &folder, const TGrepCase &c) const
    {
        TContentCriteria criteria;
        criteria.SetPhrase(QString::fromUtf8(c.Phrase));
        criteria.Options = Opts(c.CaseSensitive, c.WholeWord, c.Negate);
        std::set<QString> out;
        for (const QString &name : QDir(Folder(folder)).entryList(QDir::Files))
            if (criteria.Matches(Folder(folder) + QLatin1Char('/') + name))
                out.insert(name);
        return out;
    }

    // grep -rlF (-L for negate) with the phrase's bytes in a pattern file.
    std::set<QString> Grep(const QString &folder, const QByteArray &patternBytes, const char *locale,
                           const TGrepCase &c) const
    {
        const QString patternFile = FDir.path() + QStringLiteral("/pattern");
        EXPECT_TRUE(testsupport::WriteFile(patternFile, patternBytes));
        QStringList args{QStringLiteral("-r"), QStringLiteral("-a"), QStringLiteral("-F"),
                         c.Negate ? QStringLiteral("-L") : QStringLiteral("-l")};
        if (!c.CaseSensitive)
            args << QStringLiteral("-i");
        if (c.WholeWord)
            args << QStringLiteral("-w");
        args << QStringLiteral("-f") << patternFile << Folder(folder);
        TScopedEnv lc("LC_ALL", locale);
        const TRunResult r = testsupport::Run(QStringLiteral("grep"), args);
        EXPECT_TRUE(r.ExitCode == 0 || r.ExitCode == 1) << r.StdErr.toStdString();
        std::set<QString> out;
        for (const QByteArray &line : r.StdOut.split('\n'))
            if (!line.isEmpty())
                out.insert(QFileInfo(QString::fromUtf8(line)).fileName());
        return out;
    }

    QTemporaryDir FDir;
};

const TGrepCase kGrepCases[] = {
    {"cat", true, false, false},   {"cat", false, false, false},   {"CAT", false, false, false},
    {"cat", true, true, false},    {"CAT", false, true, false},    {"cat", true, false, true},
    {"cat", false, true, true},    {"aab", true, false, false},    {"café", true, false, false},
    {"CAFÉ", false, false, false}, {"école", true, true, false},   {"ÉCOLE", false, true, false},
    {"absent", true, false, true}, {"at the", false, true, false}, {"e", true, true, false},
};

TEST_F(ContentCorpus, Utf8AgreesWithGrep)
{
    for (const TGrepCase &c : kGrepCases) {
        const auto ours = Ours(QStringLiteral("utf8"), c);
        EXPECT_EQ(ours, Grep(QStringLiteral("utf8"), QByteArray(c.Phrase), "C.UTF-8", c))
            << c.Phrase << " cs=" << c.CaseSensitive << " w=" << c.WholeWord << " neg=" << c.Negate;
    }
    // The cases that matter, spelled out (grep could be wrong too).
    EXPECT_EQ(Ours(QStringLiteral("utf8"), {"aab", true, false, false}), std::set<QString>{"start.txt"});
    EXPECT_EQ(Ours(QStringLiteral("utf8"), {"cat", true, true, false}),
              (std::set<QString>{"plain.txt", "start.txt", "end.txt", "binary.bin"}));
    EXPECT_EQ(Ours(QStringLiteral("utf8"), {"ÉCOLE", false, false, false}), (std::set<QString>{"bom.txt", "end.txt"}));
    EXPECT_EQ(Ours(QStringLiteral("utf8"), {"absent", true, false, true}).count("empty.txt"), 1u);
}

TEST_F(ContentCorpus, Windows1252AgreesWithGrep)
{
    for (const TGrepCase &c : kGrepCases) {
        const QString phrase = QString::fromUtf8(c.Phrase);
        const bool ascii = QByteArray(c.Phrase) == phrase.toLatin1();
        if (!c.CaseSensitive && !ascii)
            continue; // grep folds ASCII only in the C locale (see above)
        EXPECT_EQ(Ours(QStringLiteral("cp1252"), c), Grep(QStringLiteral("cp1252"), phrase.toLatin1(), "C", c))
            << c.Phrase << " cs=" << c.CaseSensitive << " w=" << c.WholeWord << " neg=" << c.Negate;
    }
    EXPECT_EQ(Ours(QStringLiteral("cp1252"), {"CAFÉ", false, false, false}),
              (std::set<QString>{"latin.txt", "upper.txt"}));
    EXPECT_EQ(Ours(QStringLiteral("cp1252"), {"café", true, false, false}), std::set<QString>{"latin.txt"});
    EXPECT_EQ(Ours(QStringLiteral("cp1252"), {"aab", true, false, false}), std::set<QString>{"upper.txt"});
}

TEST_F(ContentCorpus, Utf16AgreesWithGrep)
{
    for (const TGrepCase &c : kGrepCases) {
        const QString phrase = QString::fromUtf8(c.Phrase);
        if (c.WholeWord || (!c.CaseSensitive && phrase.toLatin1() != QByteArray(c.Phrase)))
            continue;
        // Each file against the bytes of its own byte order.
        std::set<QString> expected;
        for (const auto &[file, bytes] : {std::pair{"le.txt", Utf16Le(phrase)}, std::pair{"be.txt", Utf16Be(phrase)},
                                          std::pair{"nobom.txt", Utf16Le(phrase)}}) {
            std::set<QString> hits = Grep(QStringLiteral("utf16"), bytes, "C", c);
            if (hits.count(QString::fromLatin1(file)))
                expected.insert(QString::fromLatin1(file));
        }
        // A UTF-16 file without a mark is bytes to us: its UTF-16 bytes
        // mean nothing then (the same ASCII phrase as bytes is not in it).
        if (c.Negate)
            expected.insert(QStringLiteral("nobom.txt"));
        else
            expected.erase(QStringLiteral("nobom.txt"));
        EXPECT_EQ(Ours(QStringLiteral("utf16"), c), expected)
            << c.Phrase << " cs=" << c.CaseSensitive << " neg=" << c.Negate;
    }
    // Searched in UTF-16 even for an ASCII phrase; a marked file's case folds with the wide table.
    EXPECT_EQ(Ours(QStringLiteral("utf16"), {"cat", true, false, false}), (std::set<QString>{"le.txt", "be.txt"}));
    EXPECT_EQ(Ours(QStringLiteral("utf16"), {"école", false, true, false}), std::set<QString>{"le.txt"});
    EXPECT_EQ(Ours(QStringLiteral("utf16"), {"cat", true, true, false}), std::set<QString>{"le.txt"});
    EXPECT_EQ(Ours(QStringLiteral("utf16"), {"aab", true, false, false}), std::set<QString>{"be.txt"});
}

// ---------------------------------------------------------------------------
// The scan itself, on text in pieces.

struct TEncoded
{
    const char *Name;
    QByteArray (*Encode)(const QString &);
};

QByteArray EncodeUtf8(const QString &s)
{
    return s.toUtf8();
}
QByteArray EncodeUtf8Bom(const QString &s)
{
    return kUtf8Bom + s.toUtf8();
}
QByteArray EncodeAnsi(const QString &s)
{
    return Variants(s).Ansi;
}
QByteArray EncodeLe(const QString &s)
{
    return kLeBom + Utf16Le(s);
}
QByteArray EncodeBe(const QString &s)
{
    return kBeBom + Utf16Be(s);
}

const TEncoded kEncodings[] = {{"utf8", EncodeUtf8},
                               {"utf8-bom", EncodeUtf8Bom},
                               {"cp1252", EncodeAnsi},
                               {"utf16le", EncodeLe},
                               {"utf16be", EncodeBe}};

struct TScanCase
{
    const char *Text;
    const char *Phrase;
    bool CaseSensitive;
    bool WholeWord;
    bool Found;
};

// Every encoding, and the text split in two at every byte (and in
// one-byte pieces): the answer never depends on where a piece ends.
TEST(ContentScan, EveryEncodingEverySplit)
{
    const TScanCase cases[] = {
        {"aaab", "aab", true, false, true},
        {"abababc", "ababc", true, false, true},
        {"xaaxaab", "aab", true, false, true},
        {"aaa", "aab", true, false, false},
        {"a cat.", "cat", true, true, true},
        {"cats", "cat", true, true, false},
        {"cat", "cat", true, true, true},
        {"the cat", "cat", true, true, true},
        {"cats and cat", "cat", true, true, true},
        {"cats and cathy", "cat", true, true, false},
        {"écat", "cat", true, true, false},
        {"é cat", "cat", true, true, true},
        {"cat", "cats", true, false, false},
        {"", "a", true, false, false},
        {"Le CAFÉ", "café", false, false, true},
        {"Le CAFÉ", "café", true, false, false},
        {"ÉCOLE", "école", false, true, true},
        {"xÉCOLE", "école", false, true, false},
        {"Straße", "STRASSE", false, false, false},
        {"Œuvre", "œuv", false, false, true},
        // Letters fold in runs of eight; the signs next to "A".."Z" and
        // "a".."z" do not.
        {"THE LAZY DOG SLEEPS ÉTÉ", "lazy dog sleeps été", false, false, true},
        {"XXXXXXXX@[@[@[@[ É", "@[@[ é", false, false, true},
        {"XXXXXXXX`{`{`{`{ É", "@[@[ é", false, false, false},
        {"xxxxxxxx@[@[@[@[ é", "`{`{ É", false, false, false},
        {"XXXXXXXX`{`{`{`{", "@[@[", false, false, false},
    };
    for (const TEncoded &enc : kEncodings) {
        for (const TScanCase &c : cases) {
            const QString text = QString::fromUtf8(c.Text);
            const QByteArray bytes = enc.Encode(text);
            const TStringVariants phrase = Variants(QString::fromUtf8(c.Phrase));
            const TContentSearchOptions options = Opts(c.CaseSensitive, c.WholeWord);
            const std::string what = std::string(enc.Name) + " '" + c.Text + "' / '" + c.Phrase + "'";
            ASSERT_EQ(ChunksContainPhrase({bytes}, phrase, options), c.Found) << what;
            for (qsizetype k = 0; k <= bytes.size(); ++k)
                ASSERT_EQ(ChunksContainPhrase({bytes.left(k), bytes.mid(k)}, phrase, options), c.Found)
                    << what << " split at " << k;
            QList<QByteArray> bytewise;
            for (const char b : bytes)
                bytewise.append(QByteArray(1, b));
            ASSERT_EQ(ChunksContainPhrase(bytewise, phrase, options), c.Found) << what << " byte by byte";
        }
    }
}

TEST(ContentScan, MarksAndUnmarkedUtf16)
{
    // Without a mark, UTF-16 is a text of bytes: the ASCII phrase is not there.
    EXPECT_FALSE(InText(Utf16Le(QStringLiteral("a cat")), QStringLiteral("cat"), Opts(true)));
    EXPECT_TRUE(InText(Utf16Le(QStringLiteral("a cat")), QStringLiteral("c"), Opts(true)));
    // "EF BB" without BF is no mark: the text is read from its first byte.
    EXPECT_TRUE(InText(QByteArray("\xEF\xBBxy"), QString::fromUtf8("ï»x"), Opts(true)));
    // The mark itself is not text.
    EXPECT_FALSE(InText(kLeBom + Utf16Le(QStringLiteral("x")), QString::fromUtf8("ÿþ"), Opts(true)));
    EXPECT_TRUE(InText(kUtf8Bom + QByteArray("cat"), QStringLiteral("cat"), Opts(true, true)));
    // A phrase windows-1252 cannot hold ("??" in its legacy form) is not
    // found in question marks.
    EXPECT_FALSE(InText(QByteArray("what?? no"), QString::fromUtf8("日本"), Opts(true)));
    EXPECT_TRUE(InText(QString::fromUtf8("au 日本").toUtf8(), QString::fromUtf8("日本"), Opts(true, true)));
    // Case without a mark folds characters of UTF-8 and of windows-1252 alike.
    EXPECT_TRUE(InText(QString::fromUtf8("ÉTÉ").toUtf8(), QString::fromUtf8("été"), Opts(false)));
    EXPECT_TRUE(InText(QByteArray("\xC9T\xC9"), QString::fromUtf8("été"), Opts(false)));
    // An invalid byte is no character of the phrase, and UTF-8 never
    // matches starting inside a character.
    EXPECT_FALSE(InText(QByteArray("\xC3x\xA9"), QString::fromUtf8("é"), Opts(false)));
    // KELVIN SIGN lower-cases to "k".
    EXPECT_TRUE(InText(QString::fromUtf8("10 \u212A").toUtf8(), QStringLiteral("10 k"), Opts(false)));
}

// ---------------------------------------------------------------------------
// Files

class ContentFiles : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Put(const QString &name, const QByteArray &bytes)
    {
        const QString path = FDir.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(testsupport::WriteFile(path, bytes));
        return path;
    }
    QTemporaryDir FDir;
};

// The phrase placed at every offset around the first block boundary, in
// every encoding, as a whole word and as part of a longer one.
TEST_F(ContentFiles, PhraseAcrossTheBlockBoundary)
{
    const QString phrase = QString::fromUtf8("Grünen");
    for (const TEncoded &enc : kEncodings) {
        const qsizetype unit = QByteArray(enc.Name).startsWith("utf16") ? 2 : 1;
        const qsizetype mark = enc.Encode(QString()).size();
        const qsizetype phraseBytes = enc.Encode(phrase).size() - mark;
        for (qsizetype start = kContentBlockSize - phraseBytes - 2; start <= kContentBlockSize + 1; ++start) {
            // Filler characters up to the start (one byte each, or two).
            const qsizetype fill = (start - mark) / unit;
            if (fill < 1 || mark + fill * unit != start)
                continue;
            const QString before = QString(fill - 1, QLatin1Char('x')) + QLatin1Char(' ');
            const QString word = before + phrase + QStringLiteral(" tail");
            const QString glued = before + phrase + QStringLiteral("tail");
            const QString path = Put(QStringLiteral("f"), enc.Encode(word));
            const std::string what = std::string(enc.Name) + " at " + std::to_string(start);
            for (const bool cs : {true, false}) {
                const TStringVariants v = Variants(cs ? phrase : phrase.toUpper());
                EXPECT_TRUE(FileContainsPhrase(path, v, Opts(cs, true))) << what << " cs=" << cs;
                const QString gluedPath = Put(QStringLiteral("g"), enc.Encode(glued));
                EXPECT_TRUE(FileContainsPhrase(gluedPath, v, Opts(cs))) << what << " cs=" << cs;
                EXPECT_FALSE(FileContainsPhrase(gluedPath, v, Opts(cs, true))) << what << " glued cs=" << cs;
            }
        }
    }
}

TEST_F(ContentFiles, EmptyShortAndNegated)
{
    const QString empty = Put(QStringLiteral("empty"), {});
    const QString shortFile = Put(QStringLiteral("short"), "ca");
    const QString full = Put(QStringLiteral("full"), "a cat");
    TContentCriteria c;
    c.SetPhrase(QStringLiteral("cat"));
    EXPECT_FALSE(c.Matches(empty));
    EXPECT_FALSE(c.Matches(shortFile));
    EXPECT_TRUE(c.Matches(full));
    c.Options = csoNegate;
    EXPECT_TRUE(c.Matches(empty));
    EXPECT_TRUE(c.Matches(shortFile));
    EXPECT_FALSE(c.Matches(full));
    // Not there at all: no match, negated or not.
    const QString missing = FDir.path() + QStringLiteral("/missing");
    EXPECT_FALSE(c.Matches(missing));
    bool failed = false;
    EXPECT_FALSE(FileContainsPhrase(missing, c.PhraseVariants(), {}, &failed));
    EXPECT_TRUE(failed);
    // A folder cannot be read as a file either.
    EXPECT_FALSE(c.Matches(FDir.path()));
}

TEST_F(ContentFiles, NonUtf8Name)
{
    const QByteArray native = ToNativePath(FDir.path()) + "/caf\xE9.txt";
    ASSERT_TRUE(testsupport::WriteFileBytes(native, "a cat"));
    TContentCriteria c;
    c.SetPhrase(QStringLiteral("cat"));
    EXPECT_TRUE(c.Matches(FromNativePath(native)));
    // QTemporaryDir cannot remove a name that is not UTF-8.
    EXPECT_TRUE(NativeDeleteFile(FromNativePath(native)));
}

TEST_F(ContentFiles, FifoIsNotRead)
{
    const QString fifo = FDir.path() + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(ToNativePath(fifo).constData(), 0600), 0);
    for (const TContentSearchOptions o : {TContentSearchOptions(), TContentSearchOptions(csoNegate)}) {
        TContentCriteria c;
        c.SetPhrase(QStringLiteral("cat"));
        c.Options = o;
        auto result = std::async(std::launch::async, [&c, &fifo] { return c.Matches(fifo); });
        // Deadlock guard only: a hanging open is released by a writer.
        if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            const int w = ::open(ToNativePath(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (w >= 0)
                ::close(w);
            ADD_FAILURE() << "the search blocked on a FIFO";
        }
        EXPECT_FALSE(result.get());
    }
}

// Runs as an unprivileged user: the file exists but cannot be read.
int UnreadableScenario()
{
    const QString path = QString::fromLocal8Bit(qgetenv("TROVE_CONTENT_FILE"));
    TContentCriteria c;
    c.SetPhrase(QStringLiteral("cat"));
    bool failed = false;
    const bool found = FileContainsPhrase(path, c.PhraseVariants(), {}, &failed);
    int failures = 0;
    failures += found || !failed;
    failures += c.Matches(path);
    c.Options = csoNegate;
    failures += c.Matches(path);
    c.SetPhrase(QStringLiteral("absent"));
    failures += c.Matches(path);
    return failures;
}
TROVE_CHILD_SCENARIO("content-unreadable", UnreadableScenario);

TEST_F(ContentFiles, UnreadableNeverMatchesEvenNegated)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the check as another user";
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "no setpriv";
    const QString path = Put(QStringLiteral("secret"), "a cat");
    ASSERT_EQ(::chmod(ToNativePath(FDir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(ToNativePath(path).constData(), 0600), 0);
    TScopedEnv child("TROVE_TEST_CHILD", "content-unreadable");
    TScopedEnv file("TROVE_CONTENT_FILE", ToNativePath(path));
    const TRunResult r =
        testsupport::Run(QStringLiteral("setpriv"),
                         {"--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath()});
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    // The same file, readable, does match.
    TContentCriteria c;
    c.SetPhrase(QStringLiteral("cat"));
    EXPECT_TRUE(c.Matches(path));
}

// The tables and the scan shared by several search threads at once.
TEST_F(ContentFiles, ConcurrentMatches)
{
    QList<QString> files;
    QList<bool> expected;
    for (int i = 0; i < 8; ++i) {
        QByteArray text(20000 + i * 7001, 'x');
        if (i % 2)
            text.replace(text.size() / 2, 5, QString::fromUtf8(" Café").toUtf8());
        files.append(Put(QStringLiteral("t%1").arg(i), i % 3 ? text : kUtf8Bom + text));
        expected.append(i % 2);
    }
    TContentCriteria c;
    c.SetPhrase(QString::fromUtf8("CAFÉ"));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 10; ++round)
                for (int i = 0; i < files.size(); ++i)
                    if (c.Matches(files.at(i)) != expected.at(i))
                        ++wrong;
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
