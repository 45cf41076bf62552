// Detail columns of the virtual folders: headers, column states and row texts.
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLMounts.h"
#include "platform/shellns/TLShellFolders.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <map>

using namespace testsupport;

namespace {

// The ID list is freed on return, so the folder must not depend on it. On failure the result can
// be null, which callers have to check.
TShellFolderPtr BindVirtual(const QUuid &clsid)
{
    TOwnedPidl pidl(ILCreateVirtualFolder(clsid));
    TShellFolderPtr folder;
    EXPECT_EQ(SHGetDesktopFolder()->BindToObject(pidl.P, &folder), S_OK);
    return folder;
}

struct THeader
{
    QString Text;
    int Format;
    uint32_t State;
};

// The headers a folder describes, with the state of each column.
std::vector<THeader> Headers(const TShellFolderPtr &folder)
{
    std::vector<THeader> out;
    // The number of columns is found by asking for headers, with a null item, until a call fails.
    // The limit of 64 ends the loop even for a folder that never fails.
    for (uint32_t c = 0; c < 64; ++c) {
        SHELLDETAILS d;
        if (FAILED(folder->GetDetailsOf(nullptr, c, &d)))
            break;
        // None of the expected states has this value, so a call that returns S_OK without writing
        // a state is noticed.
        uint32_t state = 0xDEAD;
        EXPECT_EQ(folder->GetDefaultColumnState(c, &state), S_OK) << c;
        out.push_back({d.Text, d.Format, state});
    }
    uint32_t state = 0xDEAD;
    // The size is the first index past the end: with four columns, 0 to 3 are valid and 4 must be
    // refused.
    EXPECT_EQ(folder->GetDefaultColumnState(uint32_t(out.size()), &state), E_INVALIDARG);
    return out;
}

// The mount table is one instance shared by the whole process. Setting the source alone is not
// enough, so each change is followed by a reload; the destructor clears the source again, also
// when an ASSERT leaves the test early.
class TScopedMountTable
{
public:
    explicit TScopedMountTable(const QString &path)
    {
        TMountTable::Instance().SetSourceForTests(path);
        TMountTable::Instance().Reload();
    }
    ~TScopedMountTable()
    {
        TMountTable::Instance().SetSourceForTests(QString());
        TMountTable::Instance().Reload();
    }
};

} // namespace

TEST(ShellColumns, HeadersAndStatesOfTheVirtualFolders)
{
    struct TCase
    {
        QUuid Folder;
        std::vector<THeader> Expected;
    };
    const TCase cases[] = {
        {CLSID_RecycleBin,
         {{QStringLiteral("Name"), 0, 0x11},
          {QStringLiteral("Original Location"), 0, 0x11},
          {QStringLiteral("Date Deleted"), 0, 0x13},
          {QStringLiteral("Size"), 1, 0x12}}},
        {CLSID_MyComputer,
         {{QStringLiteral("Name"), 0, 0x11},
          {QStringLiteral("Type"), 0, 0x11},
          {QStringLiteral("Total size"), 1, 0x12},
          {QStringLiteral("Free space"), 1, 0x12},
          {QStringLiteral("File system"), 0, 0x11}}},
    };
    for (const TCase &k : cases) {
        SCOPED_TRACE(k.Folder.toString().toStdString());
        const TShellFolderPtr folder = BindVirtual(k.Folder);
        ASSERT_TRUE(folder);
        const std::vector<THeader> got = Headers(folder);
        // The loop below indexes both lists by the size of one, so a different count has to stop
        // the test here.
        ASSERT_EQ(got.size(), k.Expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Text, k.Expected[i].Text) << i;
            EXPECT_EQ(got[i].Format, k.Expected[i].Format) << i;
            EXPECT_EQ(got[i].State, k.Expected[i].State) << i;
        }
    }

    // A folder that tells no states answers E_NOTIMPL for every column.
    const TShellFolderPtr network = BindVirtual(CLSID_NetworkPlaces);
    ASSERT_TRUE(network);
    uint32_t state = 0xDEAD;
    EXPECT_EQ(network->GetDefaultColumnState(0, &state), E_NOTIMPL);
    // The failing call still writes its output: the marker value must have been replaced by 0.
    EXPECT_EQ(state, 0u);
}

TEST(ShellColumns, ComputerRowsTellKindFileSystemAndSizes)
{
    QTemporaryDir tmp;
    const QString net = tmp.path() + QStringLiteral("/net");
    ASSERT_TRUE(QDir().mkpath(net));
    const QString info = tmp.path() + QStringLiteral("/mountinfo");
    // Two mounts in the kernel's mountinfo format, the root and the net folder. The fields after
    // the lone hyphen give the file system type and the source; ext4 is expected to show as a
    // local disk and nfs4 as a network drive.
    ASSERT_TRUE(WriteFile(info, "21 1 259:777 / / rw,relatime - ext4 /dev/nosuch1 rw\n"
                                "22 21 0:777 / " +
                                    ToNativePath(net) + " rw,relatime - nfs4 server:/export rw\n"));
    TScopedMountTable mounts(info);

    const TShellFolderPtr computer = BindVirtual(CLSID_MyComputer);
    ASSERT_TRUE(computer);
    std::unique_ptr<IEnumIDList> e;
    ASSERT_EQ(computer->EnumObjects(SHCONTF_FOLDERS, &e), S_OK);
    // Keyed by parsing name, so the checks below do not rest on the order of enumeration.
    std::map<QString, QStringList> rows;
    PItemIDList child = nullptr;
    while (e->Next(&child, nullptr)) {
        // The enumerator hands over each child; the owner frees it at the end of the round, after
        // its texts have been read.
        TOwnedPidl owned(child);
        QString parsing;
        computer->GetDisplayNameOf(child, SHGDN_FORPARSING, &parsing);
        QStringList texts;
        for (uint32_t c = 0; c < 5; ++c) {
            SHELLDETAILS d;
            EXPECT_EQ(computer->GetDetailsOf(child, c, &d), S_OK);
            texts << d.Text;
        }
        SHELLDETAILS d;
        // The computer folder has the five columns 0 to 4, so 5 is the first invalid one.
        EXPECT_EQ(computer->GetDetailsOf(child, 5, &d), E_INVALIDARG);
        rows[parsing] = texts;
    }
    ASSERT_EQ(rows.size(), 2u);
    const QStringList root = rows[QStringLiteral("/")];
    EXPECT_EQ(root[0], QStringLiteral("File System"));
    EXPECT_EQ(root[1], QStringLiteral("Local disk"));
    // The sizes depend on the machine the test runs on, so only their presence is checked.
    EXPECT_FALSE(root[2].isEmpty());
    EXPECT_FALSE(root[3].isEmpty());
    EXPECT_EQ(root[4], QStringLiteral("ext4"));
    const QStringList remote = rows[net];
    // The root gets a fixed label, while other volumes are named after the last component of their
    // mount folder.
    EXPECT_EQ(remote[0], QStringLiteral("net"));
    EXPECT_EQ(remote[1], QStringLiteral("Network drive"));
    EXPECT_EQ(remote[4], QStringLiteral("nfs4"));

    // A volume whose folder is gone shows no sizes.
    ASSERT_TRUE(QDir(net).removeRecursively());
    // The item is built by hand from the mount path, so no new enumeration is needed after the
    // folder has been removed.
    TOwnedPidl gone(ILCreateElement(ikFolderPath, ToNativePath(net)));
    SHELLDETAILS d;
    EXPECT_EQ(computer->GetDetailsOf(gone.P, 2, &d), S_OK);
    EXPECT_TRUE(d.Text.isEmpty());
    // The type comes from the mount table, which still lists the volume, so it outlives the
    // folder.
    EXPECT_EQ(computer->GetDetailsOf(gone.P, 4, &d), S_OK);
    EXPECT_EQ(d.Text, QStringLiteral("nfs4"));
}
