// Archives made during the test run by the real tools: the 7z command of
// p7zip-full, tar with gzip/bzip2/xz, and python3's zipfile and tarfile for
// the ones no tool makes on purpose (empty, hostile). Every archive is made
// from one source tree whose names, sizes, modes and times are fixed, so
// listings and extractions can be compared with the 7z command's.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>

namespace testsupport {

class TArchiveCorpus
{
public:
    // The kinds Make knows:
    //   "7z", "zip", "tar", "tar.gz", "tar.bz2", "tar.xz", "wim"
    //   "7z.001"       a 7z in volumes of 20,000 bytes (answers the first volume)
    //   "zip-zipcrypto", "zip-aes"   data encrypted with Password()
    //   "7z-hdrenc"    7z with encrypted headers (-mhe=on)
    //   "zip-empty"    a zip with no entry
    //   "zip-damaged"  the "zip" with bytes of its first entry's data changed
    //   "7z-truncated" the "7z" cut to half its size
    static QStringList Kinds();

    TArchiveCorpus();

    bool IsValid() const { return FDir.isValid(); }
    // A folder of the corpus's own, for extractions and scratch files.
    QString Root() const { return FDir.path(); }
    // The tree the archives hold: see the .cpp for what is in it.
    QString SourceTree() const { return FDir.path() + QStringLiteral("/src"); }
    // Makes the archive of the kind once and answers its path; empty (and a
    // test failure) when the tool failed.
    QString Make(const QString &kind);
    static QString Password() { return QStringLiteral("Secret"); }

    // A fresh empty folder below Root().
    QString NewFolder(const QString &name);

private:
    QTemporaryDir FDir;
    bool FSourceMade = false;
    void MakeSource();
};

// Deterministic bytes that do not compress, the same for a seed: volumes,
// progress and full disks have something to cross.
QByteArray NoiseBytes(int n, uint32_t seed);

// Runs python3 (Debian's, with its standard library) on a script; true when
// it exits with 0. Fixtures only.
bool RunPython(const QString &script, const QString &workDir, QByteArray *output = nullptr);

// One entry as "7z l -slt" reports it.
struct TSltEntry
{
    QString Path;
    int64_t Size = 0;
    bool Folder = false;
    QString Modified;   // "YYYY-MM-DD hh:mm:ss" as printed (local time)
    QString Attributes; // as printed, e.g. "D_ drwxr-xr-x" or "A_ -rw-r--r--"
};
// The 7z command's listing of an archive, in its order; empty with a test
// failure when the command fails.
QList<TSltEntry> ListWith7z(const QString &archive, const QString &password = {});
// Extracts the whole archive with the 7z command into an existing folder.
bool ExtractWith7z(const QString &archive, const QString &destination, const QString &password = {});
// "diff -r" of two trees: empty when they are equal, else diff's output.
QByteArray DiffTrees(const QString &a, const QString &b);

} // namespace testsupport
