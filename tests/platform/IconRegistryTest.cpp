/*
 * Checks a registry that turns icon descriptions into integer indexes and gives the description
 * back for an index. A description is either a theme name with a chain of fallback names or the
 * path of an image file, and equal descriptions must share one index. The standard icons hold the
 * first siStandardIconCount indexes, so the tests compare against that constant to tell a fixed
 * entry from an added one. Tests that count entries build their own registry, because the shared
 * instance would carry additions over from elsewhere. The last test runs the same lookups from
 * several threads and checks that the indexes still agree.
 */
#include "platform/shellns/TLIconRegistry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QMimeDatabase>
#include <QThread>

#include <atomic>
#include <limits>
#include <memory>
#include <set>
#include <thread>
#include <vector>

// Readable failures for specs (found by argument-dependent lookup).
void PrintTo(const TIconSpec &s, std::ostream *os)
{
    *os << "{theme \"" << s.ThemeName.toStdString() << "\" fallbacks [" << s.Fallbacks.join(',').toStdString()
        << "] file \"" << s.FilePath.toStdString() << "\"}";
}

namespace {

TEST(IconRegistry, StandardIconsComeFirstInTheirOrder)
{
    // The position of a row is the index it must have: siFolderClosed sits in row 3, and the loop
    // below compares the constant with the row number.
    const std::pair<int, const char *> table[] = {
        {siUnknownFile, "application-x-generic"},
        {siDocument, "text-x-generic"},
        {siApplication, "application-x-executable"},
        {siFolderClosed, "folder"},
        {siFolderOpen, "folder-open"},
        {siComputer, "computer"},
        {siDriveFixed, "drive-harddisk"},
        {siDriveRemovable, "drive-removable-media"},
        {siDriveOptical, "drive-optical"},
        {siNetworkFolder, "network-workgroup"},
        {siNetworkMount, "folder-remote"},
        {siTrashEmpty, "user-trash"},
        {siTrashFull, "user-trash-full"},
        {siHome, "user-home"},
        {siDesktop, "user-desktop"},
        {siDocuments, "folder-documents"},
        {siDownloads, "folder-download"},
        {siMusic, "folder-music"},
        {siPictures, "folder-pictures"},
        {siVideos, "folder-videos"},
        {siTemplates, "folder-templates"},
        {siPublicShare, "folder-publicshare"},
    };
    // A standard icon added without a row here stops the build instead of going untested.
    static_assert(std::size(table) == siStandardIconCount);
    // Pins one constant to a literal, so reordering the constants and the table together still
    // shows up.
    EXPECT_EQ(siFolderClosed, 3);

    TTLIconRegistry r;
    EXPECT_EQ(r.Count(), siStandardIconCount);
    for (int i = 0; i < int(std::size(table)); ++i) {
        const auto &[index, name] = table[i];
        EXPECT_EQ(index, i);
        // A standard entry carries a theme name alone; its fallbacks and file path are empty.
        EXPECT_EQ(r.Spec(index), (TIconSpec{QString::fromLatin1(name), {}, {}})) << name;
        // Asking by name finds the fixed entry rather than adding one.
        EXPECT_EQ(r.IndexOfThemeIcon(QString::fromLatin1(name)), index) << name;
    }
    // The lookups by name above must not have grown the registry.
    EXPECT_EQ(r.Count(), siStandardIconCount);
    EXPECT_EQ(TTLIconRegistry::Instance().Spec(siFolderClosed).ThemeName, QStringLiteral("folder"));
}

TEST(IconRegistry, SameChainSameIndex)
{
    // Identity covers the whole chain, name and fallbacks in order, after unusable parts have been
    // dropped.
    TTLIconRegistry r;
    const QStringList chain{"text-x-script", "text-x-generic"};
    const int py = r.IndexOfThemeIcon("text-x-python", chain);
    // The first icon that is not a standard one gets an index at or above the fixed range.
    EXPECT_GE(py, siStandardIconCount);
    EXPECT_EQ(r.IndexOfThemeIcon("text-x-python", chain), py);
    EXPECT_EQ(r.Spec(py), (TIconSpec{"text-x-python", chain, {}}));
    // Other fallbacks are another icon; none at all too.
    EXPECT_NE(r.IndexOfThemeIcon("text-x-python", {"text-x-generic"}), py);
    EXPECT_NE(r.IndexOfThemeIcon("text-x-python"), py);
    // Empty, repeated and unusable entries do not make a chain differ.
    EXPECT_EQ(r.IndexOfThemeIcon("text-x-python", {"", "text-x-script", "text-x-python", "../x", "text-x-generic"}),
              py);
    // Three entries were added: python with both fallbacks, python with text-x-generic alone, and
    // python with none. The untidy chain adds nothing, since dropping the empty name, the repeated
    // text-x-python and "../x" leaves exactly the first chain.
    EXPECT_EQ(r.Count(), siStandardIconCount + 3);
}

TEST(IconRegistry, UnusableThemeNames)
{
    // A theme name must be a plain name: null, dot entries, names with a slash and names with an
    // embedded NUL all end at the unknown-file icon.
    TTLIconRegistry r;
    for (const QString &bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../../etc/passwd"),
                               QStringLiteral("a/b"), QStringLiteral("x") + QChar(0) + QStringLiteral("y")})
        EXPECT_EQ(r.IndexOfThemeIcon(bad), siUnknownFile) << bad.toStdString();
    // An unusable name gives way to its first usable fallback.
    EXPECT_EQ(r.IndexOfThemeIcon("a/b", {"", "folder"}), siFolderClosed);
    // "a/b" with the fallbacks "" and "folder" shrinks to plain "folder", which is the fixed
    // entry, so neither this call nor the rejected names add an entry.
    EXPECT_EQ(r.Count(), siStandardIconCount);
}

TEST(IconRegistry, InvalidIndexGivesUnknownFile)
{
    TTLIconRegistry r;
    // Taken as a value, so the comparisons below do not depend on storage inside the registry.
    const TIconSpec unknown = r.Spec(siUnknownFile);
    EXPECT_EQ(unknown.ThemeName, QStringLiteral("application-x-generic"));
    // r.Count() is the first index past the end. The two integer limits would expose a range check
    // that overflows while calculating with the index.
    for (int i :
         {-1, -1000, r.Count(), r.Count() + 1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()})
        EXPECT_EQ(r.Spec(i), unknown) << i;
}

TEST(IconRegistry, IconFiles)
{
    TTLIconRegistry r;
    const int a = r.IndexOfIconFile("/usr/share/pixmaps/app.png");
    EXPECT_GE(a, siStandardIconCount);
    // A file entry is the reverse of a theme entry: the path is set, while name and fallbacks stay
    // empty.
    EXPECT_EQ(r.Spec(a), (TIconSpec{{}, {}, "/usr/share/pixmaps/app.png"}));
    EXPECT_EQ(r.IndexOfIconFile("/usr/share/pixmaps/app.png"), a);
    // Paths are tidied before the lookup: "/usr/share/icons/../pixmaps/./app.png" becomes
    // "/usr/share/pixmaps/app.png" and finds the entry made above.
    EXPECT_EQ(r.IndexOfIconFile("/usr/share/icons/../pixmaps/./app.png"), a);
    // A file named like a theme icon is still a file.
    EXPECT_NE(r.IndexOfIconFile("/folder"), siFolderClosed);
    // Without a leading slash there is no fixed place to look, and "~" is not expanded to a home
    // folder.
    for (const char *bad : {"", "app.png", "./app.png", "~/app.png"})
        EXPECT_EQ(r.IndexOfIconFile(QString::fromLatin1(bad)), siUnknownFile) << bad;
}

TEST(IconRegistry, MimeTypesCarryTheirGenericFallback)
{
    TTLIconRegistry r;
    const QMimeDatabase db;
    // The second column is the name the chain must end with: text types end at text-x-generic, the
    // others at application-x-generic.
    const std::pair<const char *, const char *> cases[] = {
        {"text/x-python", "text-x-generic"},          {"text/plain", "text-x-generic"},
        {"image/png", "application-x-generic"},       {"application/pdf", "application-x-generic"},
        {"inode/directory", "application-x-generic"},
    };
    for (const auto &[mime, generic] : cases) {
        SCOPED_TRACE(mime);
        // The expected names come from Qt's MIME database, so the test follows the data installed
        // on the machine.
        const QMimeType type = db.mimeTypeForName(QString::fromLatin1(mime));
        ASSERT_TRUE(type.isValid());
        const int index = r.IndexForMimeType(QString::fromLatin1(mime));
        const TIconSpec spec = r.Spec(index);
        EXPECT_TRUE(spec.FilePath.isEmpty());
        EXPECT_EQ(spec.ThemeName, type.iconName());
        // The theme name is put in front because the generic name may be the icon's own name and
        // not one of its fallbacks.
        QStringList chain = QStringList{spec.ThemeName} + spec.Fallbacks;
        EXPECT_TRUE(chain.contains(type.genericIconName())) << chain.join(',').toStdString();
        EXPECT_EQ(chain.last(), QString::fromLatin1(generic));
        EXPECT_EQ(r.IndexForMimeType(QString::fromLatin1(mime)), index);
        // MIME names match without regard to case; TEXT/PLAIN must not become a second entry.
        EXPECT_EQ(r.IndexForMimeType(QString::fromLatin1(mime).toUpper()), index);
        // MIME icons live in the same table as theme icons, so asking with the resulting chain
        // leads back to the same index.
        EXPECT_EQ(r.IndexOfThemeIcon(spec.ThemeName, spec.Fallbacks), index);
    }
    EXPECT_EQ(r.Spec(r.IndexForMimeType("inode/directory")).Fallbacks.first(), QStringLiteral("folder"));

    // A type the database does not know still counts as a document when it begins with "text/";
    // other unknown or malformed names give the unknown-file icon.
    EXPECT_EQ(r.IndexForMimeType("text/x-no-such-type-here"), siDocument);
    EXPECT_EQ(r.IndexForMimeType("nosuch/type"), siUnknownFile);
    EXPECT_EQ(r.IndexForMimeType(""), siUnknownFile);
    EXPECT_EQ(r.IndexForMimeType("garbage without slash"), siUnknownFile);
}

TEST(IconRegistry, DesktopIconKeys)
{
    TTLIconRegistry r;
    struct Case
    {
        const char *key;
        TIconSpec spec;
    };
    // One image ending (.png, .svg or .xpm in either case) is cut from a plain name, and just
    // once: "only.png.png" becomes "only.png". ".svgz" is not such an ending and stays.
    // Surrounding blanks go, and an absolute path is kept whole as a file.
    const Case cases[] = {
        {"accessories-text-editor", {"accessories-text-editor", {}, {}}},
        {"org.example.Viewer", {"org.example.Viewer", {}, {}}},
        {"gimp.png", {"gimp", {}, {}}},
        {"inkscape.svg", {"inkscape", {}, {}}},
        {"xterm.XPM", {"xterm", {}, {}}},
        {"game.svgz", {"game.svgz", {}, {}}},
        {"only.png.png", {"only.png", {}, {}}},
        {"  spaced  ", {"spaced", {}, {}}},
        {"/opt/app/icon.png", {{}, {}, "/opt/app/icon.png"}},
        {"/opt/app/icon", {{}, {}, "/opt/app/icon"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(r.Spec(r.IndexForDesktopIcon(QString::fromLatin1(c.key))), c.spec) << c.key;
    // Cutting the ending happens before the lookup, so "folder.png" finds the fixed "folder"
    // entry.
    EXPECT_EQ(r.IndexForDesktopIcon("folder.png"), siFolderClosed);
    EXPECT_EQ(r.IndexForDesktopIcon("/opt/app/icon.png"), r.IndexOfIconFile("/opt/app/icon.png"));
    // ".png" has no name left once the ending is cut; the two relative paths are neither a theme
    // name nor an absolute file.
    for (const char *bad : {"", "   ", ".png", "icons/app.png", "../app"})
        EXPECT_EQ(r.IndexForDesktopIcon(QString::fromLatin1(bad)), siUnknownFile) << bad;
}

TEST(IconRegistry, Overlays)
{
    EXPECT_EQ(TTLIconRegistry::OverlaySpec(oiShare), QStringLiteral("emblem-shared"));
    EXPECT_EQ(TTLIconRegistry::OverlaySpec(oiLink), QStringLiteral("emblem-symbolic-link"));
    EXPECT_EQ(TTLIconRegistry::OverlaySpec(oiUnreadable), QStringLiteral("emblem-unreadable"));
    // The numeric values are pinned as well as the names.
    EXPECT_EQ(oiShare, 0);
    EXPECT_EQ(oiLink, 1);
    EXPECT_EQ(oiUnreadable, 2);
    // An overlay index just past the end or below zero gives an empty name.
    EXPECT_TRUE(TTLIconRegistry::OverlaySpec(oiOverlayCount).isEmpty());
    EXPECT_TRUE(TTLIconRegistry::OverlaySpec(-1).isEmpty());
}

// Workers on std::thread and QThread ask at once for shared and own names,
// files and MIME types; every thread must see the same index for the same
// icon, distinct icons distinct indexes, and the count exactly what was added.
TEST(IconRegistry, ConcurrentAsksAgree)
{
    TTLIconRegistry r;
    constexpr int kThreads = 8;
    constexpr int kShared = 64;
    constexpr int kOwn = 16;
    const QStringList mimes{"text/x-python", "image/png", "application/pdf", "inode/directory"};

    struct TResult
    {
        // Shared and Files are indexed by icon number, so the threads' vectors can be compared
        // although they ask in different orders. Own, Mimes and Counts are in the order of the
        // calls.
        std::vector<int> Shared, Files, Own, Mimes;
        std::vector<int> Counts;
        TTLIconRegistry *Instance = nullptr;
    };
    // Sized before a thread starts: each worker writes its own element, and the vector does not
    // move under them.
    std::vector<TResult> results(kThreads);
    std::atomic<int> ready{0};
    // QThread::wait synchronises inside Qt, which the thread sanitizer cannot
    // see; this counter makes the hand-over of the results visible to it.
    std::atomic<int> finished{0};

    auto work = [&](int t) {
        TResult &res = results[size_t(t)];
        // -1 is not a valid index, so a slot left unanswered would fail the checks at the end.
        res.Shared.assign(kShared, -1);
        res.Files.assign(kShared, -1);
        ready.fetch_add(1);
        while (ready.load() < kThreads) // start together to collide on registrations
            std::this_thread::yield();
        for (int k = 0; k < kShared; ++k) {
            // Odd threads count down from 63, even ones start at t * 7 and wrap: thread 2 begins
            // at 14 and reaches 0 at k = 50. Either way i takes each value from 0 to 63 once.
            const int i = (t % 2) ? kShared - 1 - k : (k + t * 7) % kShared; // differing orders
            res.Shared[size_t(i)] = r.IndexOfThemeIcon(QStringLiteral("shared-%1").arg(i), {"text-x-generic"});
            res.Files[size_t(i)] = r.IndexOfIconFile(QStringLiteral("/icons/f%1.png").arg(i));
            // There are four MIME types, so they are asked for while i is 0 to 3, at a different
            // moment in each order.
            if (i < mimes.size())
                res.Mimes.push_back(r.IndexForMimeType(mimes[i]));
            res.Counts.push_back(r.Count());
            // The result is dropped on purpose; the call reads entries while other threads are
            // adding some.
            r.Spec(res.Shared[size_t(i)]);
        }
        for (int k = 0; k < kOwn; ++k)
            res.Own.push_back(r.IndexOfThemeIcon(QStringLiteral("own-%1-%2").arg(t).arg(k)));
        res.Instance = &TTLIconRegistry::Instance();
        // The release here pairs with the acquire load after the joins, which makes the results
        // written above visible to the main thread.
        finished.fetch_add(1, std::memory_order_release);
    };

    std::vector<std::thread> std_threads;
    std::vector<std::unique_ptr<QThread>> qt_threads;
    for (int t = 0; t < kThreads; ++t) {
        if (t % 2)
            std_threads.emplace_back(work, t);
        else {
            qt_threads.emplace_back(QThread::create(work, t));
            qt_threads.back()->start();
        }
    }
    for (auto &th : std_threads)
        th.join();
    for (auto &th : qt_threads)
        ASSERT_TRUE(th->wait());
    ASSERT_EQ(finished.load(std::memory_order_acquire), kThreads);

    // Collects the indexes that must be distinct; an insert that reports false means two icons got
    // the same one.
    std::set<int> all;
    for (int t = 0; t < kThreads; ++t) {
        const TResult &res = results[size_t(t)];
        EXPECT_EQ(res.Shared, results[0].Shared) << t;
        EXPECT_EQ(res.Files, results[0].Files) << t;
        EXPECT_EQ(res.Instance, &TTLIconRegistry::Instance());
        for (size_t k = 1; k < res.Counts.size(); ++k)
            EXPECT_LE(res.Counts[k - 1], res.Counts[k]) << "count never shrinks";
        for (int idx : res.Own)
            EXPECT_TRUE(all.insert(idx).second) << "own index handed out twice: " << idx;
    }
    for (int k = 0; k < kShared; ++k) {
        EXPECT_TRUE(all.insert(results[0].Shared[size_t(k)]).second);
        EXPECT_TRUE(all.insert(results[0].Files[size_t(k)]).second);
        EXPECT_EQ(r.Spec(results[0].Shared[size_t(k)]).ThemeName, QStringLiteral("shared-%1").arg(k));
        EXPECT_EQ(r.Spec(results[0].Files[size_t(k)]).FilePath, QStringLiteral("/icons/f%1.png").arg(k));
    }
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kOwn; ++k)
            EXPECT_EQ(r.Spec(results[size_t(t)].Own[size_t(k)]).ThemeName, QStringLiteral("own-%1-%2").arg(t).arg(k));
    for (int idx : all)
        EXPECT_GE(idx, siStandardIconCount);

    // Every thread answered the same for each MIME type (in its own order).
    std::set<int> mimeIndexes;
    // The workers have already registered these types, so asking again must not change the count
    // checked below.
    for (const QString &m : mimes)
        mimeIndexes.insert(r.IndexForMimeType(m));
    for (const TResult &res : results)
        for (int idx : res.Mimes)
            EXPECT_TRUE(mimeIndexes.count(idx)) << idx;
    // With no duplicates, the set holds 8 * 16 own, 64 shared and 64 file indexes, 256 together;
    // the MIME entries come on top.
    EXPECT_EQ(r.Count(), siStandardIconCount + int(all.size()) + int(mimeIndexes.size()));
}

} // namespace
