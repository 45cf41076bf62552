// Ini files are edited by hand and by other programs: whatever their bytes,
// the engine must read them without fault, give back exactly those bytes
// while the program changed nothing, and after changes write a text that
// reads back as the very copy it was written from.
#include "FuzzSupport.h"

#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/nativefs/TLNativePath.h"

#include <QList>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Everything the program can read of a copy.
struct TView
{
    QStringList Sections;
    QList<QStringList> Lines; // per section (the unnamed one first): key=value

    bool operator==(const TView &o) const { return Sections == o.Sections && Lines == o.Lines; }
};

TView ViewOf(const TMemIniFile &ini)
{
    TView v;
    v.Sections = ini.ReadSections();
    for (const QString &s : QStringList{QString()} + v.Sections) {
        QStringList lines;
        for (const QString &k : ini.ReadSection(s))
            lines << k + u'=' + ini.ReadString(s, k, QStringLiteral("\x01missing"));
        v.Lines << lines;
    }
    return v;
}

void Explain(const char *what, const TView &v)
{
    std::fprintf(stderr, "%s: sections %s\n", what, v.Sections.join(u'|').toUtf8().toHex(' ').constData());
    for (const QStringList &lines : v.Lines)
        for (const QString &l : lines)
            std::fprintf(stderr, "  %s\n",
                         QByteArray(reinterpret_cast<const char *>(l.utf16()), l.size() * 2).toHex().constData());
}

// A piece of the input, read as the engine reads file text.
QString Piece(const char *data, size_t size, fuzzsupport::TChoices &c)
{
    if (size == 0)
        return QString();
    const size_t at = c.Next(uint32_t(size));
    const size_t len = c.Next(uint32_t(std::min<size_t>(size - at, 24) + 1));
    return FromNativePath(data + at, qsizetype(len));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const auto *data = reinterpret_cast<const char *>(bytes);
    const QByteArray input(data, qsizetype(size));
    const QString path = fuzzsupport::WorkFolder() + QStringLiteral("/fuzz.ini");
    const QString again = fuzzsupport::WorkFolder() + QStringLiteral("/again.ini");
    if (!fuzzsupport::WriteBytes(path, data, size))
        std::abort();

    TMemIniFile ini(path);
    if (ini.ToText() != input || ini.Modified())
        std::abort(); // an untouched copy is the file, byte for byte

    fuzzsupport::TChoices c(data, size);
    const TView before = ViewOf(ini);
    const int ops = 1 + int(c.Next(6));
    for (int i = 0; i < ops; ++i) {
        const QStringList sections = QStringList{QString()} + before.Sections;
        const QString section = sections.at(qsizetype(c.Next(uint32_t(sections.size()))));
        const QStringList keys = ini.ReadSection(section);
        const QString key = keys.isEmpty() ? QStringLiteral("k") : keys.at(qsizetype(c.Next(uint32_t(keys.size()))));
        switch (c.Next(7)) {
        case 0:
            ini.WriteString(section, key, Piece(data, size, c));
            break;
        case 1:
            ini.DeleteKey(section, key);
            break;
        case 2:
            ini.EraseSection(section);
            break;
        case 3:
            ini.WriteString(section, Piece(data, size, c), Piece(data, size, c));
            break;
        case 4:
            ini.WriteString(Piece(data, size, c), QStringLiteral("Added"), Piece(data, size, c));
            break;
        case 5:
            ini.WriteString(section, QString(), QString());
            break;
        default:
            // Text as a file name read from disk is: pieces joined can make
            // a valid sequence of escaped bytes, which reads back decoded.
            ini.WriteLongString(section, QStringLiteral("Long"),
                                FromNativePath(ToNativePath(Piece(data, size, c).repeated(100))));
            break;
        }
    }

    // What is written reads back as the copy.
    const QByteArray text = ini.ToText();
    if (!fuzzsupport::WriteBytes(again, text.constData(), size_t(text.size())))
        std::abort();
    const TView written = ViewOf(TMemIniFile(again));
    if (!(written == ViewOf(ini))) {
        Explain("the copy", ViewOf(ini));
        Explain("the text written", written);
        std::abort();
    }

    // And lands on disk as it is.
    try {
        ini.UpdateFile();
    } catch (const EWriteError &) {
        std::abort();
    }
    if (ini.Modified())
        std::abort();
    if (TMemIniFile(path).ToText() != text)
        std::abort();
    return 0;
}
