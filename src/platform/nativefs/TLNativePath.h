// Conversion between the program's paths (QString) and the byte names the
// Linux kernel uses. File names need not be UTF-8: bytes that are not part of a
// valid UTF-8 sequence map to U+DC80..U+DCFF and back, so every name survives
// a round trip byte for byte. These two routines are the only conversion the
// program uses for file names.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

QByteArray ToNativePath(const QString &path);
QString FromNativePath(const QByteArray &bytes);
QString FromNativePath(const char *bytes, qsizetype length);

// True when the text holds an escaped byte, i.e. a name that is not valid UTF-8.
bool HasEscapedBytes(const QString &path);

// The components of an absolute path, "." dropped and ".." taken back by
// name (links are not followed; ".." at the root stays at the root). ok is
// false for a path that does not start with "/".
QStringList AbsolutePathComponents(const QString &absolutePath, bool *ok = nullptr);
// The same path rebuilt from those components ("/" for the root).
QString LexicallyNormalAbsolutePath(const QString &absolutePath);

// A program and its arguments as exec wants them: native bytes (lossless for
// names that are not UTF-8), the program first, a null pointer last. Built
// before a process is started, so the start itself allocates nothing.
class TNativeArgv
{
public:
    TNativeArgv(const QString &program, const QStringList &args)
    {
        FBytes.reserve(size_t(args.size()) + 1);
        FBytes.push_back(ToNativePath(program));
        for (const QString &a : args)
            FBytes.push_back(ToNativePath(a));
        for (QByteArray &b : FBytes)
            FPointers.push_back(b.data());
        FPointers.push_back(nullptr);
    }
    TNativeArgv(const TNativeArgv &) = delete;
    TNativeArgv &operator=(const TNativeArgv &) = delete;
    char *const *Argv() const { return FPointers.data(); }
    const char *Program() const { return FPointers.front(); }

private:
    std::vector<QByteArray> FBytes;
    std::vector<char *> FPointers;
};
