// Two folder trees "A" and "B" in a temporary folder for folder-comparison
// tests: files with given contents, folders, symbolic and hard links, all
// with one fixed modification time unless a test sets another, so that dates
// differ only where a test means them to.
#pragma once

#include "compare/folder/FolderCompare.h"
#include "platform/nativefs/TLNativePath.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace folderfixture {

// 2024-03-01 12:00:00 UTC, on the nanosecond.
constexpr int64_t kFixedTimeNs = 1709294400LL * 1000000000LL + 123456789LL;

class TFolderTreeFixture
{
public:
    TFolderTreeFixture()
    {
        EXPECT_TRUE(FDir.isValid());
        A = FDir.filePath(QStringLiteral("A"));
        B = FDir.filePath(QStringLiteral("B"));
        QDir().mkpath(A);
        QDir().mkpath(B);
    }

    QString Root() const { return FDir.path(); }
    QString Side(char side) const { return side == 'A' ? A : B; }
    QString Path(char side, const QString &rel) const { return Side(side) + QLatin1Char('/') + rel; }

    // A file with its folders, at the fixed time unless timeNs is given.
    void File(char side, const QString &rel, const QByteArray &content, int64_t timeNs = kFixedTimeNs)
    {
        const QString path = Path(side, rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(content);
        f.close();
        FTimes[path] = timeNs;
    }
    void Folder(char side, const QString &rel) { QDir().mkpath(Path(side, rel)); }
    void SymLink(char side, const QString &rel, const QString &target)
    {
        const QString path = Path(side, rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_EQ(::symlink(target.toUtf8().constData(), ToNativePath(path).constData()), 0);
    }
    void HardLink(char side, const QString &rel, const QString &existingRel)
    {
        ASSERT_EQ(::link(ToNativePath(Path(side, existingRel)).constData(), ToNativePath(Path(side, rel)).constData()), 0);
    }
    void Fifo(char side, const QString &rel) { ASSERT_EQ(::mkfifo(ToNativePath(Path(side, rel)).constData(), 0644), 0); }

    // Puts every file and folder (not links) at its time; call after the
    // trees are made (adding entries changes a folder's time).
    void SetTimes()
    {
        for (const QString &root : {A, B})
            SetTimesBelow(root);
    }

    QString A, B;

private:
    void SetTimesBelow(const QString &folder)
    {
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &fi : entries) {
            if (fi.isSymLink())
                continue;
            if (fi.isDir())
                SetTimesBelow(fi.filePath());
            else if (fi.isFile())
                SetTime(fi.filePath(), FTimes.value(fi.filePath(), kFixedTimeNs));
        }
        SetTime(folder, kFixedTimeNs);
    }
    static void SetTime(const QString &path, int64_t ns)
    {
        struct timespec ts[2];
        ts[0].tv_sec = ts[1].tv_sec = time_t(ns / 1000000000LL);
        ts[0].tv_nsec = ts[1].tv_nsec = long(ns % 1000000000LL);
        ::utimensat(AT_FDCWD, ToNativePath(path).constData(), ts, AT_SYMLINK_NOFOLLOW);
    }

    QTemporaryDir FDir;
    QMap<QString, int64_t> FTimes;
};

// What a record says, keyed by its relative path (the left item's, else the
// right item's) with "/" after a folder's.
struct TRecordMark
{
    TLFolderDiff::TExistenceInSide Existence;
    uint8_t CommentID;
    bool operator==(const TRecordMark &o) const { return Existence == o.Existence && CommentID == o.CommentID; }
};

inline std::ostream &operator<<(std::ostream &os, const TRecordMark &m)
{
    return os << "{es " << int(m.Existence) << ", 0x" << std::hex << int(m.CommentID) << std::dec << "}";
}

inline QString RecordKey(const TLFolderDiff::TFolderDiffItem &D)
{
    const TLFolderDiff::TFolderItem *it = D.FolderItem1 ? D.FolderItem1 : D.FolderItem2;
    return it->RelativePath + (D.IsFolder ? QStringLiteral("/") : QString());
}

inline std::map<std::string, TRecordMark> Marks(const TLFolderDiff::TFolderCompare &C)
{
    std::map<std::string, TRecordMark> out;
    for (const auto &D : C.FFolderDiffItems)
        out[RecordKey(*D).toStdString()] = {D->Existence, D->CommentID};
    return out;
}

// Runs a whole comparison of the fixture's two trees on this thread.
inline bool RunCompare(TLFolderDiff::TFolderCompare &C, const TFolderTreeFixture &F)
{
    TLFolderDiff::TFolderCompareControl control;
    return C.Run(F.A, F.B, control);
}

} // namespace folderfixture
