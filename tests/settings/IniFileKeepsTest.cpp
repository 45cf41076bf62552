// What the ini engine cannot read it keeps: a copy written back changes the
// lines the program changed and no other byte, goes through a symbolic link
// to its target with the target's mode and owner, and a copy that did not
// change is never written.
#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/nativefs/TLNativePath.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

QByteArray Utf16(const QString &text, bool littleEndian = true)
{
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The low byte goes first for little-endian: U+20AC becomes AC 20, or 20 AC in the other
        // order.
        out += char(littleEndian ? u & 0xFF : u >> 8);
        out += char(littleEndian ? u >> 8 : u & 0xFF);
    }
    return out;
}

// Tells whether a file was touched between two looks at it. A file swapped in by rename brings
// another inode, and a write in place moves the modification time, so equal stamps rule out both.
struct TStamp
{
    dev_t Dev = 0;
    ino_t Ino = 0;
    timespec Mtime = {};
    mode_t Mode = 0;
    bool operator==(const TStamp &o) const
    {
        return Dev == o.Dev && Ino == o.Ino && Mtime.tv_sec == o.Mtime.tv_sec && Mtime.tv_nsec == o.Mtime.tv_nsec &&
               Mode == o.Mode;
    }
};

TStamp StampOf(const QString &path)
{
    struct stat st;
    TStamp s;
    // lstat looks at the path itself, not at what a link points to. If it fails the stamp stays
    // all zero, so two stamps of missing files compare equal.
    if (::lstat(ToNativePath(path).constData(), &st) == 0)
        s = {st.st_dev, st.st_ino, st.st_mtim, st.st_mode};
    return s;
}

class IniKeeps : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each test, so each one starts in an empty folder that is
    // removed with the fixture.
    QTemporaryDir Tmp;
    QString Path(const QString &name = QStringLiteral("t.ini")) const { return Tmp.path() + u'/' + name; }
    // Lists what a save may have left behind: the pattern needs a dot after ".ini", so t.ini
    // itself never matches but t.ini.Ab12Cd does.
    QStringList Leftovers(const QString &folder) const
    {
        return QDir(folder).entryList({QStringLiteral("*.ini.*")}, QDir::Files | QDir::Hidden | QDir::System);
    }
};

TEST_F(IniKeeps, WhatItCannotReadSurvivesAChangeByteForByte)
{
    const QString s = QStringLiteral("S");
    const QString k = QStringLiteral("k");
    // Before and After differ only in "old" against "new". The NUL case passes its length, since a
    // plain conversion from the literal would stop at the first NUL; 21 is the 20 characters plus
    // the literal's own terminator, so that file also ends in a NUL. The last case adds one byte
    // to UTF-16 text, leaving an odd count that must come through.
    struct
    {
        const char *What;
        QByteArray Before, After;
    } cases[] = {
        {"Latin-1 bytes", "[S]\nName=caf\xE9 \xFF\nk=old\n", "[S]\nName=caf\xE9 \xFF\nk=new\n"},
        {"lines without a key", "[S]\njust text\n=no key\nk=old\n  \n\n", "[S]\njust text\n=no key\nk=new\n  \n\n"},
        {"duplicate keys", "[S]\nk=old\nK=second\n  k = third\n", "[S]\nk=new\nK=second\n  k = third\n"},
        {"duplicate sections", "[S]\nk=old\n[T]\nx=1\n[ s ]\ny=2\n", "[S]\nk=new\n[T]\nx=1\n[ s ]\ny=2\n"},
        {"CR LF, no line end at the end", "[S]\r\nk=old\r\nlast=1", "[S]\r\nk=new\r\nlast=1"},
        {"NUL bytes and a stray CR", QByteArray("[S]\nbin=a\0b\rc\nk=old\n", 21),
         QByteArray("[S]\nbin=a\0b\rc\nk=new\n", 21)},
        {"UTF-8 mark, lines before any section", "\xEF\xBB\xBF; top\nloose line\n[S]\nk=old\n",
         "\xEF\xBB\xBF; top\nloose line\n[S]\nk=new\n"},
        {"UTF-16 with its mark", Utf16(QStringLiteral("\uFEFF[S]\r\nName=Café\r\nk=old\r\n")),
         Utf16(QStringLiteral("\uFEFF[S]\r\nName=Café\r\nk=new\r\n"))},
        {"UTF-16 big-endian", Utf16(QStringLiteral("\uFEFF[S]\nk=old\nx=\u20AC\n"), false),
         Utf16(QStringLiteral("\uFEFF[S]\nk=new\nx=\u20AC\n"), false)},
        {"UTF-16 with half a character at the end", Utf16(QStringLiteral("\uFEFF[S]\nk=old\n")) + "A",
         Utf16(QStringLiteral("\uFEFF[S]\nk=new\n")) + "A"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(WriteFile(Path(), c.Before)) << c.What;
        TMemIniFile ini(Path());
        // Loading alone must lose nothing: the text equals the input, mark and unreadable bytes
        // included, before any change is made.
        EXPECT_EQ(ini.ToText(), c.Before) << c.What;
        EXPECT_EQ(ini.ReadString(s, k, QString()), QStringLiteral("old")) << c.What;
        ini.WriteString(s, k, QStringLiteral("new"));
        ini.UpdateFile();
        EXPECT_EQ(ReadFile(Path()), c.After) << c.What;
        // A second object reads the saved file afresh, so the new value is shown to come from disk
        // and not from the first object's memory.
        EXPECT_EQ(TMemIniFile(Path()).ReadString(s, k, QString()), QStringLiteral("new")) << c.What;
    }
}

// A new key goes after the last key of its section, above the blank line that ends it, and a new
// section goes to the end with a blank line before and after. A last line without a full line end
// is completed first: "k=1" gains LF, and "k=1\r" gains only the missing LF.
TEST_F(IniKeeps, AddedLinesTakeTheFilesEncodingAndLineEnds)
{
    struct
    {
        const char *What;
        QByteArray Before, After;
    } cases[] = {
        {"CR LF", "[S]\r\nk=1\r\n\r\n[T]\r\n", "[S]\r\nk=1\r\nadded=\xC3\xA9\r\n\r\n[T]\r\n\r\n[New]\r\nn=1\r\n\r\n"},
        {"no line end at the end", "[S]\nk=1", "[S]\nk=1\nadded=\xC3\xA9\n\n[New]\nn=1\n\n"},
        // Found by fuzzing: the CR of the last line was taken into its value.
        {"only a CR at the end", "[S]\r\nk=1\r", "[S]\r\nk=1\r\nadded=\xC3\xA9\r\n\r\n[New]\r\nn=1\r\n\r\n"},
        {"UTF-16", Utf16(QStringLiteral("\uFEFF[S]\r\nk=1\r\n")),
         Utf16(QStringLiteral("\uFEFF[S]\r\nk=1\r\nadded=é\r\n\r\n[New]\r\nn=1\r\n\r\n"))},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(WriteFile(Path(), c.Before)) << c.What;
        TMemIniFile ini(Path());
        // The lower-case "s" has to find [S]; otherwise a second section would be added. The é
        // must come out as C3 A9 in the byte files but as one 16-bit unit in the UTF-16 one.
        ini.WriteString(QStringLiteral("s"), QStringLiteral("added"), QStringLiteral("é"));
        ini.WriteString(QStringLiteral("New"), QStringLiteral("n"), QStringLiteral("1"));
        EXPECT_EQ(ini.ToText(), c.After) << c.What;
    }
}

TEST_F(IniKeeps, TextThatIsNoUtf8KeepsItsBytesWhenWrittenAgain)
{
    // A folder whose name is no UTF-8, stored by an older version.
    const QByteArray before = "[RootPaths]\nCheminLV1-1=/home/caf\xE9\n";
    ASSERT_TRUE(WriteFile(Path(), before));
    TMemIniFile ini(Path());
    const QString value = ini.ReadString(QStringLiteral("RootPaths"), QStringLiteral("CheminLV1-1"), QString());
    // The lone E9 is not valid UTF-8, yet the QString must carry it so that the path handed to the
    // system is the same bytes as in the file.
    EXPECT_EQ(ToNativePath(value), QByteArray("/home/caf\xE9"));
    ini.WriteString(QStringLiteral("RootPaths"), QStringLiteral("CheminLV1-1"), value);
    EXPECT_FALSE(ini.Modified());
    // The same value under a new key has no old line to fall back on, so this checks the encoding
    // itself: E9 must be written as E9, not as C3 A9.
    ini.WriteString(QStringLiteral("RootPaths"), QStringLiteral("CheminLV2-1"), value);
    EXPECT_EQ(ini.ToText(), before + "CheminLV2-1=/home/caf\xE9\n");
}

TEST_F(IniKeeps, DuplicatesReadTheFirstAndAreDeletedTogether)
{
    ASSERT_TRUE(WriteFile(Path(), "[S]\nk=1\nk=2\n[T]\nx=1\n[s]\nk=3\ny=4\n"));
    TMemIniFile ini(Path());
    const QString s = QStringLiteral("S");
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("k"), QString()), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("y"), QString()), QStringLiteral("4")) << "both blocks are the section";
    // Three lines hold k, in two blocks, but it is listed once, and y from the later block follows
    // it.
    EXPECT_EQ(ini.ReadSection(s), QStringList({QStringLiteral("k"), QStringLiteral("y")}));
    EXPECT_EQ(ini.ReadSections(), QStringList({QStringLiteral("S"), QStringLiteral("T")}));
    // Takes out k=1, k=2 and the k=3 under [s], whatever the case of the name. Were only the first
    // removed, the next read would find 2.
    ini.DeleteKey(s, QStringLiteral("K"));
    EXPECT_FALSE(ini.ValueExists(s, QStringLiteral("k"))) << "no later duplicate comes back";
    EXPECT_EQ(ini.ToText(), QByteArray("[S]\n[T]\nx=1\n[s]\ny=4\n"));

    // An erased section comes back where it was when it is written again.
    ini.EraseSection(QStringLiteral("t"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("T")));
    ini.WriteString(QStringLiteral("T"), QStringLiteral("z"), QStringLiteral("9"));
    // z=9 stands where x=1 stood, between the two S blocks, and not at the end of the file as a
    // wholly new section would.
    EXPECT_EQ(ini.ToText(), QByteArray("[S]\n[T]\nz=9\n[s]\ny=4\n"));
}

// A comment is someone's note: erasing a section takes its keys, never a
// comment, and the comment above a section's header stays above it when the
// section before it is erased, written again or given a new key.
TEST_F(IniKeeps, CommentsOutliveAnErasedSection)
{
    const QString a = QStringLiteral("A");
    const struct
    {
        const char *What;
        QByteArray Before;
        // The lambdas hold the section name by reference, which is sound because it is declared
        // before the table and outlives it.
        std::function<void(TMemIniFile &)> Change;
        QByteArray After;
    } cases[] = {
        {"erased and written again", "[A]\n; about a\nk=1\nj=1\n\n; about b\n[B]\nx=1\n",
         [&](TMemIniFile &ini) {
             // Both keys go but "; about a" stays, and k=2 must land under that comment. Placed
             // after "; about b" it would still belong to A, but would part B's comment from its
             // header.
             ini.EraseSection(a);
             ini.WriteString(a, QStringLiteral("k"), QStringLiteral("2"));
         },
         "[A]\n; about a\nk=2\n\n; about b\n[B]\nx=1\n"},
        {"erased for good", "[A]\nk=1\n# about b\n[B]\nx=1\n", [&](TMemIniFile &ini) { ini.EraseSection(a); },
         "# about b\n[B]\nx=1\n"},
        {"erased, no comment", "[A]\nk=1\n\n[B]\nx=1\n", [&](TMemIniFile &ini) { ini.EraseSection(a); }, "[B]\nx=1\n"},
        {"a key added", "[A]\nk=1\n; about b\n[B]\nx=1\n",
         [&](TMemIniFile &ini) { ini.WriteString(a, QStringLiteral("j"), QStringLiteral("2")); },
         "[A]\nk=1\nj=2\n; about b\n[B]\nx=1\n"},
    };
    for (const auto &c : cases) {
        // Adds the case's name to any failure up to the end of the loop body, so the checks below
        // need not name it.
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(WriteFile(Path(), c.Before));
        TMemIniFile ini(Path());
        c.Change(ini);
        EXPECT_EQ(ini.ToText(), c.After);
        ini.UpdateFile();
        EXPECT_EQ(ReadFile(Path()), c.After);
        // Section B must still be read as B after its neighbour was changed, not only look right
        // as text.
        EXPECT_EQ(TMemIniFile(Path()).ReadString(QStringLiteral("B"), QStringLiteral("x"), QString()),
                  QStringLiteral("1"));
    }
}

TEST_F(IniKeeps, AnUnchangedCopyIsNeverWritten)
{
    ASSERT_TRUE(WriteFile(Path(), "[S]\nk=1\n; note\n"));
    // Taken before the file is loaded, so the later comparison covers loading as well as saving.
    const TStamp before = StampOf(Path());
    TMemIniFile ini(Path());
    // Names match without regard to case, and an equal value leaves the line alone: the key's
    // spelling does not turn into K.
    ini.WriteString(QStringLiteral("s"), QStringLiteral("K"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("1")); // and back
    // Two real changes were made, but they cancel out. Modified() answers for the content as it
    // stands, not for whether a write ever took place.
    EXPECT_FALSE(ini.Modified());
    ini.UpdateFile();
    EXPECT_EQ(StampOf(Path()), before) << "same inode, same modification time";

    // Changed on disk meanwhile: writing back puts the copy there, as asked.
    ASSERT_TRUE(WriteFile(Path(), "[S]\nk=other\n"));
    // Modified() is still false here, so a save can't rely on it alone: the file on disk no longer
    // matches the copy and is replaced by it, note included.
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(Path()), QByteArray("[S]\nk=1\n; note\n"));
}

TEST_F(IniKeeps, TheSameValueWrittenBackKeepsTheLinesSpacing)
{
    const QByteArray text = "[S]\nk = 1\nname =  x y \t\nother=2\n";
    ASSERT_TRUE(WriteFile(Path(), text));
    TMemIniFile ini(Path());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("1"));
    // Reading trims the value, so "x y" equals what the line "name =  x y \t" holds. Rebuilding
    // the line would drop its spaces and tab and count as a change.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("name"), QStringLiteral("x y"));
    EXPECT_FALSE(ini.Modified());
    // A change elsewhere forces a real save; without it the file would not be written and the
    // check below would prove nothing.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("other"), QStringLiteral("3"));
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(Path()), QByteArray("[S]\nk = 1\nname =  x y \t\nother=3\n"));
}

TEST_F(IniKeeps, WritesThroughALinkKeepingModeAndOwner)
{
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("real"))));
    const QString target = Path(QStringLiteral("real/settings.ini"));
    ASSERT_TRUE(WriteFile(target, "[S]\nk=old\nx\xE9\n"));
    // 0640 is neither the 0600 that mkstemp gives a new file nor the 0644 of a usual umask, so a
    // mode that was not carried over shows up.
    ASSERT_EQ(::chmod(ToNativePath(target).constData(), 0640), 0);
    // Giving a file to another user takes root's rights, so the owner is only checked when the
    // test runs as root.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(ToNativePath(target).constData(), 65534, 65534), 0);
    }
    // The link is relative and so resolves from its own folder; resolving it from the working
    // directory would miss the target.
    ASSERT_EQ(::symlink("real/settings.ini", ToNativePath(Path()).constData()), 0);

    TMemIniFile ini(Path());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new"));
    ini.UpdateFile();
    struct stat st;
    ASSERT_EQ(::lstat(ToNativePath(Path()).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(ReadFile(target), QByteArray("[S]\nk=new\nx\xE9\n"));
    ASSERT_EQ(::stat(ToNativePath(target).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions with the setuid, setgid and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    // Both folders are searched, as a temporary could be left beside the link or beside its
    // target.
    EXPECT_TRUE(Leftovers(Tmp.path()).isEmpty());
    EXPECT_TRUE(Leftovers(Path(QStringLiteral("real"))).isEmpty());

    // A link to nothing yet: the file appears where the link points.
    ASSERT_EQ(::symlink("real/later.ini", ToNativePath(Path(QStringLiteral("dangling.ini"))).constData()), 0);
    TMemIniFile later(Path(QStringLiteral("dangling.ini")));
    EXPECT_FALSE(later.Existed());
    later.WriteString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c"));
    later.UpdateFile();
    // The first section of an empty file gets the closing blank line but none before it.
    EXPECT_EQ(ReadFile(Path(QStringLiteral("real/later.ini"))), QByteArray("[A]\nb=c\n\n"));
    ASSERT_EQ(::lstat(ToNativePath(Path(QStringLiteral("dangling.ini"))).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(IniKeeps, AFileOver64MBIsReadInPartAndNeverReplaced)
{
    // The value of v alone fills 64 MiB, which puts [Tail] past the limit while [S] at the front
    // is still read.
    QByteArray big = "[S]\nk=old\n[Big]\nv=";
    big += QByteArray(64 * 1024 * 1024, 'x');
    big += "\n[Tail]\nz=1\n";
    ASSERT_TRUE(WriteFile(Path(), big));
    {
        TMemIniFile ini(Path());
        EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("old"));
        EXPECT_FALSE(ini.SectionExists(QStringLiteral("Tail"))) << "beyond what is read";
        ini.UpdateFile(); // nothing changed: nothing to do
        ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new"));
        // The copy lacks everything past the limit, so saving it would cut [Tail] off the file.
        // The save has to fail loudly instead.
        EXPECT_THROW(ini.UpdateFile(), EWriteError);
    }
    // Compared with == inside EXPECT_TRUE because a failing EXPECT_EQ would print both 64 MiB
    // texts.
    EXPECT_TRUE(ReadFile(Path()) == big) << "the file as it was";
    EXPECT_TRUE(Leftovers(Tmp.path()).isEmpty());
}

TEST_F(IniKeeps, StaleTemporariesGoLiveOnesStay)
{
    ASSERT_TRUE(WriteFile(Path(), "[S]\nk=1\n"));
    // The shape of a temporary is the ini file's full name, a dot and exactly six letters or
    // digits.
    const QStringList stale = {QStringLiteral("t.ini.Ab12Cd"), QStringLiteral("t.ini.zzzzzz")};
    // Each name misses that shape in one way: "lock" has four characters, "Ab12Cd7" seven,
    // "Ab-2Cd" a hyphen, and one belongs to another ini file. "Live00" fits it fully, so only its
    // lock can save it.
    const QStringList kept = {QStringLiteral("t.ini.lock"), QStringLiteral("t.ini.Ab12Cd7"),
                              QStringLiteral("t.ini.Ab-2Cd"), QStringLiteral("other.ini.Ab12Cd"),
                              QStringLiteral("t.ini.Live00")};
    for (const QString &n : stale + kept)
        ASSERT_TRUE(WriteFile(Path(n), "partial"));
    // A writer still at work holds a lock on its temporary.
    const int live = ::open(ToNativePath(Path(QStringLiteral("t.ini.Live00"))).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    // A flock lock belongs to the open file, not to the process, so a second open of the same file
    // in this process is refused the lock too. That lets the test play the other writer itself.
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    RemoveStaleIniTemporaries(Path());
    for (const QString &n : stale)
        EXPECT_FALSE(QFileInfo::exists(Path(n))) << n.toStdString();
    for (const QString &n : kept)
        EXPECT_TRUE(QFileInfo::exists(Path(n))) << n.toStdString();

    // A save clears them too.
    ASSERT_TRUE(WriteFile(Path(stale[0]), "partial"));
    TMemIniFile ini(Path());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
    ini.UpdateFile();
    EXPECT_FALSE(QFileInfo::exists(Path(stale[0])));
    // The descriptor is closed only after this check, so the lock was held all through the save.
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("t.ini.Live00"))));
    ::close(live);
}

TEST_F(IniKeeps, BytesThatReadAsAByteOrderMarkNeverComeToTheFront)
{
    // Found by fuzzing: the first line removed, or a line of such bytes
    // added before all others, and the whole file read as UTF-16.
    const QString top;
    struct
    {
        const char *What;
        QByteArray Before;
        std::function<void(TMemIniFile &)> Change;
    } cases[] = {
        {"first line removed", "k=1\n\xFF\xFEx=2\n[S]\ny=3\n",
         [&](TMemIniFile &ini) { ini.DeleteKey(top, QStringLiteral("k")); }},
        {"a key of such bytes added", "",
         [&](TMemIniFile &ini) { ini.WriteString(top, FromNativePath("\xEF\xBB\xBFk"), QStringLiteral("v")); }},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(WriteFile(Path(), c.Before)) << c.What;
        TMemIniFile ini(Path());
        c.Change(ini);
        ini.UpdateFile();
        const TMemIniFile back(Path());
        // The saved file is compared with the copy in memory and not with fixed bytes, which
        // leaves open how the engine keeps such bytes from the front.
        EXPECT_EQ(back.ReadSectionValues(top), ini.ReadSectionValues(top)) << c.What;
        EXPECT_EQ(back.ReadSections(), ini.ReadSections()) << c.What;
        // Two empty lists would be equal as well, so this makes sure the keys are really there.
        EXPECT_FALSE(back.ReadSectionValues(top).isEmpty()) << c.What;
    }
}

TEST_F(IniKeeps, WhatWouldNotReadBackIsNotWritten)
{
    // Found by fuzzing: a key read from a file ("[Tail" with a stray CR in
    // it) given a value ending in "]" was written as a section header.
    ASSERT_TRUE(WriteFile(Path(), "[S]\n[Tail\r z=9\nk=1\n"));
    TMemIniFile ini(Path());
    const QString s = QStringLiteral("S");
    const QString odd = QStringLiteral("[Tail\r z");
    // The line starts with "[" but has no "]" at its end, so it reads as a key whose name is all
    // that stands before the "=".
    ASSERT_EQ(ini.ReadString(s, odd, QString()), QStringLiteral("9"));
    ini.WriteString(s, odd, QStringLiteral("10"));
    EXPECT_EQ(ini.ToText(), QByteArray("[S]\n[Tail\r z=10\nk=1\n")) << "the key as the file has it";
    // Would give the line "[Tail\r z=x]", which starts with "[" and ends with "]" and so reads as
    // a header.
    ini.WriteString(s, odd, QStringLiteral("x]"));
    // Would come back as the key "a" with the value "b=1", since the first "=" ends the name.
    ini.WriteString(s, QStringLiteral("a=b"), QStringLiteral("1"));
    ini.WriteString(s, QStringLiteral("; note"), QStringLiteral("1"));
    // Spaces around a name are trimmed on reading, so the key would come back as "padded"; the
    // section name below fails the same way.
    ini.WriteString(s, QStringLiteral(" padded "), QStringLiteral("1"));
    ini.WriteString(QStringLiteral(" padded "), QStringLiteral("k"), QStringLiteral("1"));
    // All five writes are dropped without an exception, and the odd key keeps its last good value,
    // 10.
    EXPECT_EQ(ini.ToText(), QByteArray("[S]\n[Tail\r z=10\nk=1\n"));
    ini.UpdateFile();
    const TMemIniFile back(Path());
    EXPECT_EQ(back.ReadSections(), QStringList{s});
    EXPECT_EQ(back.ReadSectionValues(s), ini.ReadSectionValues(s));
}

} // namespace
