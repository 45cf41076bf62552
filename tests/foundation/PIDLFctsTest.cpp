/*
 * Checks item ID lists (PIDLs) from end to end: their text form, conversion to and from paths,
 * binding to folders, and the attributes, existence, drop effects, type names, tooltips and icons
 * derived from them. Most tests create real entries in a temporary folder, turn them into lists
 * with GetPIDLFromPath and pass those on; the entry must exist first, because a missing path gives
 * null. The PIDLFcts fixture calls InitGlobalVariables before each of its tests, as the TL...
 * lists and TLDesktopFolder are used directly. Lists the tests receive are mostly held in TOwned,
 * while element pointers from SHBindToParent are only borrowed. The time zone test runs this same
 * program again as a child process.
 */
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLMounts.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/xdg/TLXdg.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <ctime>

using namespace testsupport;

namespace {

using TOwned = testsupport::TOwnedPidl;

// Makes US English the default locale for one scope, so that tests can compare translated or
// formatted text literally.
class LocaleScopeEnglish
{
public:
    // FOld is initialised before the body runs and so captures the previous default, which the
    // destructor puts back.
    LocaleScopeEnglish() : FOld(QLocale()) { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~LocaleScopeEnglish() { QLocale::setDefault(FOld); }

private:
    QLocale FOld;
};

class PIDLFcts : public ::testing::Test
{
protected:
    // Runs before each test in the same process, so InitGlobalVariables has to stand being called
    // repeatedly.
    void SetUp() override { InitGlobalVariables(); }
    QTemporaryDir Tmp;
    // The path has no trailing "/", so the tests append "/name".
    QString T() const { return Tmp.path(); }
};

// ---------------------------------------------------------------------------
// Text form

TEST_F(PIDLFcts, TextFormRoundTripsByteForByte)
{
    ASSERT_TRUE(NativeCreateDir(T() + QStringLiteral("/sub")));
    // The bytes E9 and FF do not form valid UTF-8 here. The name survives only if the conversion
    // to QString and back loses no byte.
    const QByteArray raw = ToNativePath(T()) + "/sub/r\xE9sum\xFF";
    ASSERT_TRUE(WriteFileBytes(raw, "x"));
    TOwned deep(GetPIDLFromPath(FromNativePath(raw)));
    ASSERT_TRUE(deep.P);
    EXPECT_EQ(ToNativePath(GetPathNameFromAbsoluteID(deep.P)), raw);

    // The well-known lists are short and fixed; the deep one adds several elements and the
    // undecodable name.
    for (PCItemIDList list : {static_cast<PCItemIDList>(TLDesktopVirtPIDL), static_cast<PCItemIDList>(TLDesktopPIDL),
                              static_cast<PCItemIDList>(TLMyComputerPIDL), static_cast<PCItemIDList>(TLNetWorkPIDL),
                              static_cast<PCItemIDList>(TLRecyclePIDL), static_cast<PCItemIDList>(TLLibrariesPIDL),
                              static_cast<PCItemIDList>(deep.P)}) {
        ASSERT_TRUE(list);
        const QByteArray text = PIDLToString(list);
        TOwned back(StringToPIDL(text));
        ASSERT_TRUE(back.P) << text.constData();
        EXPECT_EQ(ILToBytes(back.P), ILToBytes(list)) << "terminator included";
        // One "#" precedes each byte, and ILGetSize counts the two bytes of the terminator too.
        EXPECT_EQ(text.count('#'), qsizetype(ILGetSize(list)));
    }
    // Removed through the native call, which works on raw bytes; a cleanup that goes through
    // decoded names may not find this file again.
    NativeRemoveTree(T() + QStringLiteral("/sub"));
}

TEST_F(PIDLFcts, TextFormOfOneTwentyByteElement)
{
    // Two size bytes, one kind byte and 17 letters make 20 bytes. The text therefore starts with
    // 20, 0, the kind 3 and 97 for "a", and the two-byte terminator brings the fields to 22.
    TOwned e(ILCreateElement(ikName, QByteArray(17, 'a')));
    const QByteArray text = PIDLToString(e.P);
    // The leading "#" is cut off first, or split would return an empty field in front.
    const QList<QByteArray> fields = text.mid(1).split('#');
    ASSERT_EQ(fields.size(), 22);
    EXPECT_TRUE(text.startsWith("#20#0#3#97"));
    EXPECT_TRUE(text.endsWith("#0#0"));
    EXPECT_EQ(RawPidlToString(e.P).size(), 22);
}

TEST_F(PIDLFcts, MalformedTextGivesNil)
{
    // The bytes must form whole elements followed by exactly one terminator. "#4#0#9#9" is one
    // full element with no terminator, "#0#0#7" has a byte after it, and in "#1#0#0#0" the element
    // is smaller than its own size field.
    const char *cases[] = {"", "abc", "#1#x", "#", "##", "#0", "#1#0#0#0", "#5#0#1#0#0", "#4#0#9#9",
                           "#0#0#7", "#3#0#3", "#2#0#0#0#0", "#-1#0"};
    for (const char *c : cases)
        EXPECT_EQ(StringToPIDL(QByteArray(c)), nullptr) << '"' << c << '"';
    // Two zero bytes are a valid list without elements, which is not the same as null.
    TOwned root(StringToPIDL("#0#0"));
    ASSERT_TRUE(root.P) << "the Desktop root";
    EXPECT_TRUE(ILIsEmpty(root.P));
    TOwned prefixed(StringToPIDL("ignored#0#0"));
    EXPECT_TRUE(prefixed.P) << "characters before the first # are ignored";
    // 259 is 256 + 3 and is read as 3, so this is the three-byte element 3, 0, 3 followed by the
    // terminator.
    TOwned wrapped(StringToPIDL("#259#0#3#0#0"));
    EXPECT_TRUE(wrapped.P) << "fields keep their low 8 bits";
}

// ---------------------------------------------------------------------------
// Binding

TEST_F(PIDLFcts, BindToParent)
{
    TShellFolderPtr parent;
    PCItemIDList last = nullptr;
    EXPECT_EQ(SHBindToParent(nullptr, nullptr, &parent, &last), E_POINTER);

    // The root has no parent, so it is bound to the Desktop folder itself and the last element is
    // the root list.
    EXPECT_EQ(SHBindToParent(TLDesktopVirtPIDL, nullptr, &parent, &last), S_OK);
    EXPECT_EQ(parent, TLDesktopFolder);
    EXPECT_EQ(last, TLDesktopVirtPIDL);

    // With a single element the parent is the Desktop, and the last element starts where the list
    // starts, hence the equal pointers.
    EXPECT_EQ(SHBindToParent(TLMyComputerPIDL, nullptr, &parent, &last), S_OK);
    EXPECT_EQ(parent, TLDesktopFolder);
    EXPECT_EQ(last, TLMyComputerPIDL);

    ASSERT_TRUE(WriteFile(T() + QStringLiteral("/f.txt"), "x"));
    TOwned deep(GetPIDLFromPath(T() + QStringLiteral("/f.txt")));
    ASSERT_TRUE(deep.P);
    EXPECT_EQ(SHBindToParent(deep.P, nullptr, &parent, &last), S_OK);
    EXPECT_EQ(parent->FileSystemPath(), T());
    // The pointer is borrowed: it must not be freed, and it is valid only as long as deep lives.
    EXPECT_EQ(last, ILFindLastID(deep.P)) << "points into the list";
    // Unlike last, this is a new list that the caller has to free.
    TOwned parentList(GetParentPIDL(deep.P));
    EXPECT_TRUE(ILIsEqual(parent->GetCurFolder(), parentList.P));
    EXPECT_EQ(GetDisplayName(parent, last, SHGDN_NORMAL), QStringLiteral("f.txt"));
}

TEST_F(PIDLFcts, ParsingNamesAndPrefixes)
{
    // The extended-length prefix is removed, so the resulting path is the plain one.
    TOwned p(GetPIDLFromPath(QStringLiteral("\\\\?\\") + T()));
    ASSERT_TRUE(p.P);
    EXPECT_EQ(GetPathNameFromAbsoluteID(p.P), T());
    // "x" does not exist, so the dots have to be resolved in the text; asking the file system for
    // "x/.." would fail.
    TOwned dots(GetPIDLFromPath(T() + QStringLiteral("/./x/..")));
    EXPECT_TRUE(ILIsEqual(dots.P, p.P));
    EXPECT_EQ(GetPIDLFromPath(T() + QStringLiteral("/missing")), nullptr);
    EXPECT_EQ(GetPIDLFromPath(QStringLiteral("relative/path")), nullptr);
    EXPECT_EQ(GetPIDLFromPath(QString()), nullptr);

    EXPECT_EQ(GetPathNameFromAbsoluteID(TLMyComputerPIDL), QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"));
    EXPECT_EQ(GetPathNameFromAbsoluteID(TLRecyclePIDL), QStringLiteral("::{645FF040-5081-101B-9F08-00AA002F954E}"));
    TOwned computer(GetPIDLFromPath(QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}")));
    EXPECT_TRUE(ILIsEqual(computer.P, TLMyComputerPIDL));
    // A well-formed class ID that no item carries gives null, just like a missing path.
    EXPECT_EQ(GetPIDLFromPath(QStringLiteral("::{00000000-0000-0000-0000-000000000001}")), nullptr);
    EXPECT_EQ(GetDisplayNameFromAbsoluteID(TLMyComputerPIDL), QStringLiteral("Computer"));
    // A folder without a counterpart here gives an empty string, whereas CSIDL_DRIVES gives the
    // "::{" name of Computer.
    EXPECT_EQ(GetPathNameFromCSIDL(CSIDL_SYSTEM), QString());
    EXPECT_EQ(GetPathNameFromCSIDL(CSIDL_DRIVES), GetPathNameFromAbsoluteID(TLMyComputerPIDL));

    // Every path has one list: Computer, the volume, then its components.
    TOwned root(GetPIDLFromPath(QStringLiteral("/")));
    ASSERT_TRUE(root.P);
    EXPECT_EQ(ILGetCount(root.P), 2);
    // The last argument asks for the direct parent, so nothing may stand between Computer and the
    // volume.
    EXPECT_TRUE(ILIsParent(TLMyComputerPIDL, root.P, true));
}

TEST_F(PIDLFcts, SpecialListsSurviveFreeing)
{
    // Only a copy of the pointer. Freeing it must clear the copy and leave the shared list alone,
    // or the count below would read freed memory.
    PItemIDList mine = TLMyComputerPIDL;
    PIDLFreeAndNil(mine);
    EXPECT_EQ(mine, nullptr);
    EXPECT_EQ(ILGetCount(TLMyComputerPIDL), 1) << "the global stays usable";
    PItemIDList none = nullptr;
    PIDLFreeAndNil(none);
    PItemIDList sys = nullptr;
    // There is no such folder here, so the variable stays null; the Control Panel lists are null
    // for the same reason, and callers have to expect that.
    GetSys32PIDL(sys);
    EXPECT_EQ(sys, nullptr);
    EXPECT_EQ(TLControlPanelPIDL, nullptr);
    EXPECT_EQ(GetControlPanelPIDL(), nullptr);
}

// ---------------------------------------------------------------------------
// Attributes

TEST_F(PIDLFcts, AttributesOfAFixtureTree)
{
    const QString t = T();
    ASSERT_TRUE(NativeCreateDir(t + QStringLiteral("/folder")));
    ASSERT_TRUE(NativeCreateSymlink(t + QStringLiteral("/folder"), t + QStringLiteral("/link-folder")));
    // The target is never created, so this link leads nowhere.
    ASSERT_TRUE(NativeCreateSymlink(t + QStringLiteral("/gone"), t + QStringLiteral("/dangling")));
    ASSERT_TRUE(WriteFile(t + QStringLiteral("/site.desktop"),
                          "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.invalid/\n"));
    ASSERT_TRUE(WriteFile(t + QStringLiteral("/app.desktop"), "[Desktop Entry]\nType=Application\nName=App\nExec=true\n"));
    ASSERT_TRUE(WriteFile(t + QStringLiteral("/.hidden"), "x"));
    ASSERT_TRUE(WriteFile(t + QStringLiteral("/plain.txt"), "x"));
    ASSERT_TRUE(WriteFile(t + QStringLiteral("/tool.sh"), "#!/bin/sh\n"));
    ::chmod(ToNativePath(t + QStringLiteral("/tool.sh")).constData(), 0755);

    TOwned folderList(GetPIDLFromPath(t));
    TShellFolderPtr folder;
    // The list is absolute, so it is bound from the Desktop; names are then parsed relative to the
    // folder.
    ASSERT_EQ(TLDesktopFolder->BindToObject(folderList.P, &folder), S_OK);
    // Returns the element relative to folder and passes its ownership to the caller. A failed
    // parse leaves it null, which the loop checks before use.
    auto element = [&](const char *name) {
        PItemIDList e = nullptr;
        EXPECT_EQ(folder->ParseDisplayName(QString::fromLatin1(name), &e, nullptr), S_OK) << name;
        return std::make_unique<TOwned>(e);
    };
    // A link to a folder counts as both folder and link, a dangling one only as a link. Programs,
    // here app.desktop and the executable tool.sh, accept drops though they are files; a link to a
    // web address does not.
    struct TCase
    {
        const char *Name;
        bool Folder, Link, Ghosted, FileSystem, DropTarget, Renamable;
    } cases[] = {
        {"folder", true, false, false, true, true, true},
        {"link-folder", true, true, false, true, true, true},
        {"dangling", false, true, false, true, false, true},
        {"site.desktop", false, true, false, true, false, true},
        {"app.desktop", false, false, false, true, true, true},
        {".hidden", false, false, true, true, false, true},
        {"plain.txt", false, false, false, true, false, true},
        {"tool.sh", false, false, false, true, true, true},
    };
    for (const TCase &c : cases) {
        auto e = element(c.Name);
        ASSERT_TRUE(e->P);
        EXPECT_EQ(IsFolder(folder, e->P), c.Folder) << c.Name;
        EXPECT_EQ(IsLink(folder, e->P), c.Link) << c.Name;
        EXPECT_EQ(IsGhosted(folder, e->P), c.Ghosted) << c.Name;
        EXPECT_EQ(IsFileSystem(folder, e->P), c.FileSystem) << c.Name;
        EXPECT_EQ(IsDropTarget(folder, e->P), c.DropTarget) << c.Name;
        EXPECT_EQ(IsRenamable(folder, e->P), c.Renamable) << c.Name;
        // These three hold for all the rows, so they have no column.
        EXPECT_TRUE(IsCopiable(folder, e->P) && IsMovable(folder, e->P) && IsDeletable(folder, e->P)) << c.Name;
    }
    EXPECT_TRUE(IsDropTarget(TLDesktopFolder, TLDesktopVirtPIDL)) << "the Desktop root always is";
    EXPECT_FALSE(IsRenamable(TLDesktopFolder, TLMyComputerPIDL));
    EXPECT_TRUE(IsFolder(TLRecyclePIDL));
    EXPECT_FALSE(IsFileSystem(TLMyComputerPIDL));

    // Overlays: links carry the link overlay (zero-based 1).
    TOwned linkAbs(GetPIDLFromPath(t + QStringLiteral("/dangling")));
    TOwned plainAbs(GetPIDLFromPath(t + QStringLiteral("/plain.txt")));
    EXPECT_EQ(GetShellImageOverlay(linkAbs.P, false), 1);
    EXPECT_EQ(GetShellImageOverlay(plainAbs.P, false), -1);
    // With the flag set the number is one-based, so "no overlay" moves from -1 to 0.
    EXPECT_EQ(GetShellImageOverlay(plainAbs.P, true), 0);
    EXPECT_GE(GetShellIconIndex(plainAbs.P), 0);
    EXPECT_GE(GetShellIconIndex(t), 0);
    // -1 means no icon because the path does not exist; existing items give 0 or more.
    EXPECT_EQ(GetShellIconIndex(t + QStringLiteral("/missing")), -1);
}

// ---------------------------------------------------------------------------
// Existence

TEST_F(PIDLFcts, ExistenceTests)
{
    ASSERT_TRUE(NativeCreateDir(T() + QStringLiteral("/gone")));
    ASSERT_TRUE(WriteFile(T() + QStringLiteral("/file"), "x"));
    // Both lists are taken while the entries exist, since none can be made for "gone" after its
    // removal.
    TOwned gone(GetPIDLFromPath(T() + QStringLiteral("/gone")));
    TOwned file(GetPIDLFromPath(T() + QStringLiteral("/file")));
    ASSERT_TRUE(gone.P && file.P);
    EXPECT_TRUE(ILIsExisting(gone.P));
    EXPECT_TRUE(ILFolderIsExisting(gone.P));
    EXPECT_FALSE(ILFileIsExisting(gone.P));
    EXPECT_TRUE(ILFileIsExisting(file.P));
    EXPECT_FALSE(ILFolderIsExisting(file.P));
    EXPECT_FALSE(ILIsVirtual(file.P));

    // The list itself is not changed by this. Its path can still be read from it, but the item now
    // counts as virtual because nothing on disk stands behind it.
    ASSERT_TRUE(NativeRemoveDir(T() + QStringLiteral("/gone")));
    EXPECT_FALSE(ILIsExisting(gone.P)) << "a removed folder";
    EXPECT_EQ(GetPathNameFromAbsoluteID(gone.P), T() + QStringLiteral("/gone")) << "its name is still known";
    EXPECT_TRUE(ILIsVirtual(gone.P));

    // A trash entry exists where the trash keeps it.
    {
        // Points the home, and with it the trash, into the temporary folder until the block ends,
        // so the user's own trash is not touched.
        TScopedXdgHome home(T());
        ASSERT_TRUE(WriteFile(T() + QStringLiteral("/home/old.txt"), "x"));
        // FOF_ALLOWUNDO turns the delete into a move to the trash; without it there would be no
        // entry to enumerate.
        ASSERT_TRUE(TLFileOperation(T() + QStringLiteral("/home/old.txt"), QString(), FO_DELETE, FOF_ALLOWUNDO | 0x14));
        TShellFolderPtr trash;
        ASSERT_EQ(TLDesktopFolder->BindToObject(TLRecyclePIDL, &trash), S_OK);
        std::unique_ptr<IEnumIDList> e;
        ASSERT_EQ(trash->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &e), S_OK);
        PItemIDList entry = nullptr;
        ASSERT_TRUE(e->Next(&entry, nullptr));
        // Next hands out an element relative to the trash. ILCombine builds a new absolute list
        // from it, so the element is freed separately.
        TOwned absolute(ILCombine(TLRecyclePIDL, entry));
        ILFree(entry);
        EXPECT_TRUE(ILIsExisting(absolute.P));
        EXPECT_FALSE(ILIsVirtual(absolute.P));
        // The entry shows the name the file had before it was deleted.
        EXPECT_EQ(GetDisplayNameFromAbsoluteID(absolute.P), QStringLiteral("old.txt"));
    }

    EXPECT_TRUE(ILIsExisting(TLMyComputerPIDL)) << "\"::{\" items";
    // Computer exists and is virtual at once, and null is neither, so the two tests are not
    // opposites of each other.
    EXPECT_TRUE(ILIsVirtual(TLMyComputerPIDL));
    EXPECT_FALSE(ILIsExisting(nullptr));
    EXPECT_FALSE(ILIsVirtual(nullptr));
}

// ---------------------------------------------------------------------------
// Drop effects

TEST(DropEffectRule, Table)
{
    const uint32_t all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    // The rows show the order of the decision. A target that takes no drops or is the source
    // folder gives none, then the trash allows only a move whatever the keys say, then the keys
    // decide, and without keys it is a move within one file system and a copy across two.
    struct TCase
    {
        const char *Label;
        bool Target, SameFolder, Trash, SameFs;
        uint32_t Keys, Allowed, Effect;
    } cases[] = {
        {"not a drop target", false, false, false, true, 0, all, DROPEFFECT_NONE},
        {"same folder", true, true, false, true, MK_CONTROL, all, DROPEFFECT_NONE},
        {"ctrl copies", true, false, false, true, MK_CONTROL, all, DROPEFFECT_COPY},
        {"shift moves across", true, false, false, false, MK_SHIFT, all, DROPEFFECT_MOVE},
        {"ctrl+shift links", true, false, false, true, MK_CONTROL | MK_SHIFT, all, DROPEFFECT_LINK},
        {"alt links", true, false, false, true, MK_ALT, all, DROPEFFECT_LINK},
        {"same file system moves", true, false, false, true, MK_LBUTTON, all, DROPEFFECT_MOVE},
        {"across copies", true, false, false, false, MK_LBUTTON, all, DROPEFFECT_COPY},
        {"onto the trash moves", true, false, true, false, MK_CONTROL, all, DROPEFFECT_MOVE},
        {"trash needs move allowed", true, false, true, true, 0, DROPEFFECT_COPY, DROPEFFECT_NONE},
        {"plain drag falls back", true, false, false, true, 0, DROPEFFECT_COPY, DROPEFFECT_COPY},
        {"asked effect not replaced", true, false, false, true, MK_SHIFT, DROPEFFECT_COPY, DROPEFFECT_NONE},
    };
    // An effect asked for by a key is never exchanged for another: Shift with only copy allowed
    // gives none. Without a key the preferred move may fall back to copy.
    for (const TCase &c : cases)
        EXPECT_EQ(ShellDropEffectRule(c.Target, c.SameFolder, c.Trash, c.SameFs, c.Keys, c.Allowed), c.Effect)
            << c.Label;
}

TEST_F(PIDLFcts, DropEffectsThroughTheNamespace)
{
    ASSERT_TRUE(NativeCreateDir(T() + QStringLiteral("/a")));
    ASSERT_TRUE(NativeCreateDir(T() + QStringLiteral("/b")));
    ASSERT_TRUE(WriteFile(T() + QStringLiteral("/a/f"), "x"));
    TOwned f(GetPIDLFromPath(T() + QStringLiteral("/a/f")));
    TOwned a(GetPIDLFromPath(T() + QStringLiteral("/a")));
    TOwned b(GetPIDLFromPath(T() + QStringLiteral("/b")));
    // Holds borrowed pointers, so f has to outlive the calls below.
    const std::vector<PCItemIDList> dragged{f.P};
    EXPECT_EQ(DropPIDLTargetGetEffect(dragged, a.P, MK_LBUTTON), DROPEFFECT_NONE) << "its own folder";
    // Both folders lie in the same temporary folder and so on one file system, which makes the
    // plain drag a move.
    EXPECT_EQ(DropPIDLTargetGetEffect(dragged, b.P, MK_LBUTTON), DROPEFFECT_MOVE);
    EXPECT_EQ(DropPIDLTargetGetEffect(dragged, b.P, KeyStateFromShiftState(Qt::ControlModifier, Qt::LeftButton)),
              DROPEFFECT_COPY);
    EXPECT_EQ(DropPIDLTargetGetEffect(dragged, f.P, MK_LBUTTON), DROPEFFECT_NONE) << "a plain file";
    // Control would ask for a copy, but the trash rule comes first.
    EXPECT_EQ(DropPIDLTargetGetEffect(dragged, TLRecyclePIDL, MK_CONTROL), DROPEFFECT_MOVE);
    EXPECT_EQ(DropPIDLTargetGetEffect(dragged, TLMyComputerPIDL, MK_LBUTTON), DROPEFFECT_NONE);

    EXPECT_EQ(KeyStateFromShiftState(Qt::NoModifier, Qt::RightButton), MK_RBUTTON);
    // With no button pressed the left one is assumed; the line above shows that a right button
    // alone is kept.
    EXPECT_EQ(KeyStateFromShiftState(Qt::ShiftModifier | Qt::AltModifier, Qt::NoButton),
              MK_LBUTTON | MK_SHIFT | MK_ALT);
}

// ---------------------------------------------------------------------------
// Times across a daylight-saving change, in a process of its own (TZ is read
// at start).

int BerlinTimesScenario()
{
    // Failures are counted, not asserted, because this runs in the child process, where the parent
    // sees only the exit code.
    int failures = 0;
    for (const QDate d : {QDate(2024, 1, 15), QDate(2024, 7, 15)}) {
        const QDateTime local(d, QTime(12, 34, 56, 789), Qt::LocalTime);
        const FILETIME ft = DateTimeToFileTime(local);
        const QDateTime utc = FileTimeToQDateTime(ft);
        // Berlin is one hour ahead of UTC in January and two in July, so 12:34:56.789 local time
        // becomes 11:34:56.789 and 10:34:56.789. An offset fixed at either value would fail for
        // the other date.
        const int expectedOffsetHours = d.month() == 1 ? 1 : 2;
        if (utc.time() != QTime(12 - expectedOffsetHours, 34, 56, 789))
            ++failures;
        // Going back to local time has to restore the very same moment, milliseconds included.
        if (FileTimeToDateTime(ft) != local)
            ++failures;
    }
    return failures;
}
// The name must match the value of TROVE_TEST_CHILD set by the test below.
TROVE_CHILD_SCENARIO("berlin-times", BerlinTimesScenario);

TEST(FileTimes, RoundTripAcrossDaylightSavingChange)
{
    QProcess child;
    // Starts from the current environment, so the child keeps whatever this program needs to run;
    // only two variables are set on top.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    env.insert(QStringLiteral("TROVE_TEST_CHILD"), QStringLiteral("berlin-times"));
    child.setProcessEnvironment(env);
    // Starts this same executable without arguments; the environment variable selects the
    // scenario.
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(60000));
    // Checked first, because the exit code means nothing after a crash.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    // A zeroed FILETIME stands for "no time" and must not turn into a date in 1601.
    EXPECT_FALSE(FileTimeToDateTime(FILETIME{}).isValid());
}

} // namespace

namespace {

TEST_F(PIDLFcts, TypeTipAndIconOfNamespaceItems)
{
    // Set before any text is produced, as the labels and the size below are compared in English.
    LocaleScopeEnglish english;
    ASSERT_TRUE(WriteFile(T() + QStringLiteral("/notes.txt"), "12345"));
    ASSERT_TRUE(NativeCreateDir(T() + QStringLiteral("/sub")));
    TOwned file(GetPIDLFromPath(T() + QStringLiteral("/notes.txt")));
    TOwned sub(GetPIDLFromPath(T() + QStringLiteral("/sub")));
    TShellFolderPtr parent;
    PCItemIDList fileElement = nullptr, subElement = nullptr;
    SHBindToParent(file.P, nullptr, &parent, &fileElement);
    // Binding again replaces parent, but both items lie in the same folder, so it still fits
    // fileElement, which points into file.P.
    SHBindToParent(sub.P, nullptr, &parent, &subElement);

    WIN32_FIND_DATAW fd;
    ASSERT_TRUE(parent->GetFindData(fileElement, &fd));
    // For a file the result has to equal that of the overload which sees only the find data.
    EXPECT_EQ(GetItemType(parent, fileElement, file.P, fd, true), GetItemType(fd, true));
    // A namespace item has no find data, so an empty record is passed and the type comes from the
    // item itself, with a leading space.
    EXPECT_EQ(GetItemType(TLDesktopFolder, TLMyComputerPIDL, TLMyComputerPIDL, WIN32_FIND_DATAW{}, true),
              u' ' + XdgFolderTypeName());

    QString tip;
    EXPECT_TRUE(GetFileToolTip(parent, fileElement, tip, QStringLiteral("notes.txt")));
    EXPECT_TRUE(tip.startsWith(QStringLiteral("notes.txt\nType: "))) << tip.toStdString();
    // The five characters written above give "5 B"; the folder's tooltip further down has no size
    // line.
    EXPECT_TRUE(tip.contains(QStringLiteral("\nSize: 5 B\n"))) << tip.toStdString();
    EXPECT_TRUE(GetFileToolTip(parent, subElement, tip, QStringLiteral("sub")));
    EXPECT_FALSE(tip.contains(QStringLiteral("Size:")));
    // Without a folder the call fails and has to clear tip, which still holds the text for "sub".
    EXPECT_FALSE(GetFileToolTip(nullptr, subElement, tip, QStringLiteral("sub")));
    EXPECT_TRUE(tip.isEmpty());

    // Folders have fixed image indexes, 3 or 4 depending on the flag, and need no extension.
    EXPECT_EQ(GetAssociatedIcon(QString(), false, FILE_ATTRIBUTE_DIRECTORY), 3);
    EXPECT_EQ(GetAssociatedIcon(QString(), true, FILE_ATTRIBUTE_DIRECTORY), 4);
    // The leading dot and the letter case of the extension make no difference.
    EXPECT_EQ(GetAssociatedIcon(QStringLiteral("txt"), false, 0), GetAssociatedIcon(QStringLiteral(".TXT"), false, 0));
    // Even a file without an extension gets a valid index, so callers need no special case for it.
    EXPECT_GE(GetAssociatedIcon(QString(), false, 0), 0);
}

} // namespace
