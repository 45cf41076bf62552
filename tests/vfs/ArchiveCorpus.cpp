/*
 * Builds archives with command-line tools from one fixed source tree, and wraps 7z, python3 and
 * diff so that tests have a reference to compare with. Make is the way in: it has the tree written
 * on first use, picks a file name and a command from the kind, and keeps the finished file under
 * Root() for later calls. The damaged and truncated kinds derive from the whole zip and 7z, which
 * Make gets by calling itself. When a tool fails, Make, ListWith7z, ExtractWith7z and RunPython
 * record a non-fatal test failure and answer empty or false, so callers must check the result.
 */
#include "ArchiveCorpus.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// Makes one shell word of a path. A single quote cannot be escaped inside single quotes, so each
// one closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
QString Quoted(const QString &s)
{
    QString out = s;
    out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

bool ShellOk(const QString &command, const QString &what)
{
    const TRunResult r = Shell(command, 120000);
    if (r.ExitCode != 0) {
        // ADD_FAILURE rather than an ASSERT macro, which returns without a value and so cannot
        // stand in a function that answers bool.
        ADD_FAILURE() << what.toStdString() << " failed (" << r.ExitCode << "): " << r.StdErr.toStdString()
                      << r.StdOut.left(2000).toStdString();
        return false;
    }
    return true;
}

} // namespace

QStringList TArchiveCorpus::Kinds()
{
    // Each kind listed here needs its own branch in Make, which reports any other string as
    // unknown.
    return {QStringLiteral("7z"),          QStringLiteral("zip"),         QStringLiteral("tar"),
            QStringLiteral("tar.gz"),      QStringLiteral("tar.bz2"),     QStringLiteral("tar.xz"),
            QStringLiteral("wim"),         QStringLiteral("7z.001"),      QStringLiteral("zip-zipcrypto"),
            QStringLiteral("zip-aes"),     QStringLiteral("7z-hdrenc"),   QStringLiteral("zip-empty"),
            QStringLiteral("zip-damaged"), QStringLiteral("7z-truncated")};
}

TArchiveCorpus::TArchiveCorpus() = default;

QString TArchiveCorpus::NewFolder(const QString &name)
{
    const QString p = Root() + QLatin1Char('/') + name;
    QDir().mkpath(p);
    return p;
}

// The tree: files of several sizes and modes, an empty file and an empty
// folder, a name outside ASCII, and two folders whose names differ only in
// case. Every time is fixed, so listings compare exactly.
void TArchiveCorpus::MakeSource()
{
    if (FSourceMade)
        return;
    // Set before the work, so the tree is written once per corpus. A test that changes
    // SourceTree() afterwards changes what archives made later hold.
    FSourceMade = true;
    const QString s = SourceTree();
    // mkpath creates missing parents, so "sub" needs no entry of its own. "Foo" and "foo" stay two
    // folders only on a case-sensitive file system.
    for (const char *d : {"sub/deeper", "Foo", "foo", "emptydir"})
        QDir().mkpath(s + QLatin1Char('/') + QLatin1String(d));
    WriteFile(s + QStringLiteral("/a.txt"), "alpha\n");
    WriteFile(s + QStringLiteral("/script.sh"), "#!/bin/sh\necho hi\n");
    WriteFile(s + QStringLiteral("/empty.txt"), QByteArray());
    // Noise keeps its size when packed, so the 7z in volumes of 20,000 bytes really spans several:
    // 100,000 bytes need about five.
    WriteFile(s + QStringLiteral("/sub/b.bin"), NoiseBytes(100000, 7));
    WriteFile(s + QStringLiteral("/sub/deeper/c.txt"), QByteArray(3000, 'c'));
    WriteFile(s + QString::fromUtf8("/sub/Größe.txt"), "umlaut\n");
    WriteFile(s + QStringLiteral("/Foo/x.txt"), "upper\n");
    WriteFile(s + QStringLiteral("/foo/y.txt"), "lower\n");
    // This must stay the last step: creating a file updates its folder's time, so anything written
    // after the touch would bring the current time back into listings.
    ShellOk(QStringLiteral("chmod 0755 %1/script.sh && chmod 0600 %1/a.txt && "
                           "find %1 -exec touch -h -d '2021-03-04 05:06:07' {} +")
                .arg(Quoted(s)),
            QStringLiteral("fixing the source tree's modes and times"));
}

QString TArchiveCorpus::Make(const QString &kind)
{
    MakeSource();
    const QString r = Root();
    // The name keeps the real extension at its end: "tar.gz" gives corpus.tar.gz, "zip-aes" gives
    // corpus-aes.zip and "7z-hdrenc" gives corpus-hdrenc.7z. For volumes, 7z is told multi.7z and
    // appends .001 itself.
    QString name = QStringLiteral("corpus.") + kind;
    if (kind == QLatin1String("7z.001"))
        name = QStringLiteral("multi.7z.001");
    else if (kind.startsWith(QLatin1String("zip-")))
        name = QStringLiteral("corpus-") + kind.mid(4) + QStringLiteral(".zip");
    else if (kind.startsWith(QLatin1String("7z-")))
        name = QStringLiteral("corpus-") + kind.mid(3) + QStringLiteral(".7z");
    const QString out = r + QLatin1Char('/') + name;
    // Besides saving time, this keeps "7z a" from adding to an archive that is already there.
    if (QFileInfo::exists(out))
        return out;

    const QString src = Quoted(SourceTree());
    const QString pw = Password();
    QString cmd;
    // Packing from inside the tree gives entry names such as sub/b.bin, with no leading folder or
    // "./". The shell's * skips dot-names, so one added at the top of the tree would not be
    // packed.
    if (kind == QLatin1String("7z") || kind == QLatin1String("zip") || kind == QLatin1String("wim"))
        cmd = QStringLiteral("cd %1 && 7z a -bd -t%2 %3 * >/dev/null").arg(src, kind, Quoted(out));
    else if (kind == QLatin1String("tar"))
        cmd = QStringLiteral("cd %1 && tar -cf %2 *").arg(src, Quoted(out));
    else if (kind == QLatin1String("tar.gz"))
        cmd = QStringLiteral("cd %1 && tar -czf %2 *").arg(src, Quoted(out));
    else if (kind == QLatin1String("tar.bz2"))
        cmd = QStringLiteral("cd %1 && tar -cjf %2 *").arg(src, Quoted(out));
    else if (kind == QLatin1String("tar.xz"))
        cmd = QStringLiteral("cd %1 && tar -cJf %2 *").arg(src, Quoted(out));
    else if (kind == QLatin1String("7z.001"))
        cmd = QStringLiteral("cd %1 && 7z a -bd -t7z -v20000b %2 * >/dev/null")
                  .arg(src, Quoted(r + QStringLiteral("/multi.7z")));
    else if (kind == QLatin1String("zip-zipcrypto"))
        cmd = QStringLiteral("cd %1 && 7z a -bd -tzip -mem=ZipCrypto -p%2 %3 * >/dev/null").arg(src, pw, Quoted(out));
    else if (kind == QLatin1String("zip-aes"))
        cmd = QStringLiteral("cd %1 && 7z a -bd -tzip -mem=AES256 -p%2 %3 * >/dev/null").arg(src, pw, Quoted(out));
    else if (kind == QLatin1String("7z-hdrenc"))
        cmd = QStringLiteral("cd %1 && 7z a -bd -t7z -mhe=on -p%2 %3 * >/dev/null").arg(src, pw, Quoted(out));
    else if (kind == QLatin1String("zip-empty")) {
        // Closing a zip opened for writing without adding anything leaves just the end record,
        // which is a valid archive.
        if (!RunPython(QStringLiteral("import zipfile\nzipfile.ZipFile(%1, 'w').close()\n").arg(Quoted(out)), r))
            return {};
        return out;
    } else if (kind == QLatin1String("zip-damaged")) {
        const QString zip = Make(QStringLiteral("zip"));
        if (zip.isEmpty())
            return {};
        QByteArray bytes = ReadFile(zip);
        // The first local header is 30 bytes plus the name; the damage goes
        // well inside the first entry's data, never into a header.
        const int at = bytes.indexOf("sub/b.bin");
        if (at < 0) {
            ADD_FAILURE() << "the corpus zip lacks sub/b.bin";
            return {};
        }
        // Changes 60 bytes, from 200 to 259 past the start of the name. The noise file's data is
        // far longer than that, so the headers stay intact. XOR with a non-zero value alters every
        // byte it touches, and the file keeps its size.
        for (int i = at + 200; i < at + 260 && i < bytes.size(); ++i)
            bytes[i] = char(bytes[i] ^ 0x5A);
        WriteFile(out, bytes);
        return out;
    } else if (kind == QLatin1String("7z-truncated")) {
        const QString full = Make(QStringLiteral("7z"));
        if (full.isEmpty())
            return {};
        // A 7z file keeps its main header at the end, so the first half still has the signature
        // but not the list of entries.
        const QByteArray bytes = ReadFile(full);
        WriteFile(out, bytes.left(bytes.size() / 2));
        return out;
    } else {
        ADD_FAILURE() << "unknown corpus kind " << kind.toStdString();
        return {};
    }
    // The file is checked as well as the exit code, since for volumes the command names multi.7z
    // while the path answered is multi.7z.001.
    if (!ShellOk(cmd, QStringLiteral("making ") + name) || !QFileInfo::exists(out))
        return {};
    return out;
}

QByteArray NoiseBytes(int n, uint32_t seed)
{
    QByteArray b(n, Qt::Uninitialized);
    uint32_t x = seed;
    for (int i = 0; i < n; ++i) {
        // A linear congruential step that wraps at 32 bits. Its low bits repeat after short
        // periods, so the top byte is taken: seed 7 gives 1025555898 and a first byte of 61.
        x = x * 1664525u + 1013904223u;
        b[i] = char(x >> 24);
    }
    return b;
}

bool RunPython(const QString &script, const QString &workDir, QByteArray *output)
{
    const QString file = workDir + QStringLiteral("/fixture.py");
    WriteFile(file, script.toUtf8());
    const TRunResult r = Run(QStringLiteral("/usr/bin/python3"), {file}, 60000);
    // Removed whether or not the script succeeded, so it does not turn up when a test lists
    // workDir. The fixed name allows one run at a time per folder.
    QFile::remove(file);
    if (output)
        *output = r.StdOut;
    if (r.ExitCode != 0)
        ADD_FAILURE() << "python3 failed: " << r.StdErr.toStdString();
    return r.ExitCode == 0;
}

QList<TSltEntry> ListWith7z(const QString &archive, const QString &password)
{
    QStringList args{QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-bd")};
    args << (QStringLiteral("-p") + password) << archive;
    const TRunResult r = Run(QStringLiteral("7z"), args, 120000);
    QList<TSltEntry> entries;
    if (r.ExitCode != 0) {
        ADD_FAILURE() << "7z l failed: " << r.StdErr.toStdString();
        return entries;
    }
    // Entries follow the "----------" line, one block of "Key = Value"
    // lines each, separated by blank lines.
    const QList<QByteArray> lines = r.StdOut.split('\n');
    bool inEntries = false;
    TSltEntry cur;
    bool have = false;
    // Stores the current entry if any line was read for it, so repeated blank lines add nothing,
    // then resets it so no value carries over to the next.
    auto flush = [&] {
        if (have)
            entries << cur;
        cur = TSltEntry();
        have = false;
    };
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!inEntries) {
            // What comes before describes the archive itself and has a Path too, which must not
            // become an entry. The shorter "--" line there does not match.
            inEntries = line.startsWith(QLatin1String("----------"));
            continue;
        }
        if (line.isEmpty()) {
            flush();
            continue;
        }
        // Splits at the first " = ", so "Path = a = b" keeps "a = b" as its value. Trimming turns
        // an empty value into "Comment =", where dropping the last two characters leaves the key.
        const int eq = line.indexOf(QLatin1String(" = "));
        const QString key = eq < 0 ? line.left(line.size() - 2) : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 3);
        // An entry starts at its first line: "Path", or another key for the
        // unnamed stream of a compressed file.
        if (key == QLatin1String("Path") && have)
            flush();
        have = true;
        if (key == QLatin1String("Path"))
            cur.Path = value;
        else if (key == QLatin1String("Size"))
            cur.Size = value.toLongLong();
        else if (key == QLatin1String("Folder"))
            cur.Folder = value == QLatin1String("+");
        else if (key == QLatin1String("Modified"))
            cur.Modified = value;
        else if (key == QLatin1String("Attributes"))
            cur.Attributes = value;
    }
    // The last entry may end with the output instead of a blank line.
    flush();
    return entries;
}

bool ExtractWith7z(const QString &archive, const QString &destination, const QString &password)
{
    // -y answers 7z's questions with yes, so existing files are overwritten and the run does not
    // wait for input.
    const TRunResult r = Run(QStringLiteral("7z"),
                             {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-y"),
                              QStringLiteral("-p") + password, QStringLiteral("-o") + destination, archive},
                             300000);
    if (r.ExitCode != 0)
        ADD_FAILURE() << "7z x failed: " << r.StdErr.toStdString();
    return r.ExitCode == 0;
}

QByteArray DiffTrees(const QString &a, const QString &b)
{
    const TRunResult r = Run(QStringLiteral("diff"), {QStringLiteral("-r"), a, b}, 120000);
    // The exit code is appended so that a failure is never empty, even if diff printed nothing.
    // diff compares names and contents, not modes or times.
    return r.ExitCode == 0 ? QByteArray() : r.StdOut + r.StdErr + "(exit " + QByteArray::number(r.ExitCode) + ")";
}

} // namespace testsupport
