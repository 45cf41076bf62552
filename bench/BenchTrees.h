// Holding a copy against its source: the same names at the same places, the
// same kinds, and every file the same bytes. What a copy or extraction
// benchmark checks after each round, so a failed piece of work never passes
// for a fast one.
#pragma once

#include <QString>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

// Every entry under root by its path relative to root: 'f' file, 'd' folder,
// 'l' link, 'o' anything else.
inline std::map<std::string, char> TreeEntries(const std::filesystem::path &root)
{
    namespace fs = std::filesystem;
    std::map<std::string, char> entries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        const char kind = fs::is_symlink(st) ? 'l' : fs::is_directory(st) ? 'd' : fs::is_regular_file(st) ? 'f' : 'o';
        entries[fs::relative(it->path(), root, ec).string()] = kind;
    }
    return entries;
}

inline bool SameBytes(const std::filesystem::path &a, const std::filesystem::path &b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (;;) {
        fa.read(ba.data(), std::streamsize(ba.size()));
        fb.read(bb.data(), std::streamsize(bb.size()));
        const std::streamsize na = fa.gcount(), nb = fb.gcount();
        if (na != nb || std::memcmp(ba.data(), bb.data(), size_t(na)) != 0)
            return false;
        if (na == 0 || !fa || !fb)
            return !fa.good() == !fb.good();
    }
}

// Whether the tree copy holds what source holds (a single file: the same
// bytes); why not in why.
inline bool SameTree(const QString &source, const QString &copy, QString *why = nullptr)
{
    namespace fs = std::filesystem;
    const fs::path src(source.toStdString()), dst(copy.toStdString());
    const auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    std::error_code ec;
    if (!fs::is_directory(src, ec))
        return SameBytes(src, dst) || fail(QStringLiteral("%1 differs from its source").arg(copy));
    const auto a = TreeEntries(src), b = TreeEntries(dst);
    if (a != b)
        return fail(QStringLiteral("the copy holds %1 entries, its source %2 (or other names or kinds)")
                        .arg(b.size())
                        .arg(a.size()));
    for (const auto &[name, kind] : a)
        if (kind == 'f' && !SameBytes(src / name, dst / name))
            return fail(QStringLiteral("%1 differs from its source").arg(QString::fromStdString(name)));
    return true;
}
