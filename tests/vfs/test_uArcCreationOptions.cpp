/*
 * Checks the rules that fill the choices for creating an archive: level, method, dictionary, word
 * size, solid block, threads, encryption and archive name. Table-driven tests call one rule
 * function and compare the returned TArcOptionList, its captions, values and selection, with
 * literals kept here, so a changed rule has to be changed on both sides. The cascade and language
 * tests drive a TArcCreationOptions object instead, where a change of format, level, method or
 * dictionary rebuilds the lists that depend on it. Formats are looked up by name in Cg_Formats,
 * except in the row test, which compares by position.
 */
#include "vfs/uArcCreationOptions.h"

#include "platform/lang/TLLanguage.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace NCompressMethodID;

namespace {

// Builds expected caption lists from literals read as UTF-8, so a caption outside ASCII would
// compare correctly as well.
QStringList L(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *s : items)
        out.append(QString::fromUtf8(s));
    return out;
}

// Linear search with an exact, case-sensitive comparison; -1 when no row has the name. The result
// is the table position that FormatChanged expects.
int FormatIndexByName(const char *name)
{
    for (int i = 0; i < Cg_FormatsCount; ++i)
        if (Cg_Formats[i].Name == QLatin1String(name))
            return i;
    return -1;
}

// Returns a reference into the table itself, not a copy. The name has to be spelled exactly as in
// Cg_Formats, because the index found goes straight into the array.
const TFormatInfo &F(const char *name)
{
    return Cg_Formats[FormatIndexByName(name)];
}

// Turns a caption into the position that MethodChanged, LevelChanged and DictionaryChanged take,
// so the cascade test can pick entries by their text. A caption that is not in the list gives -1.
int IndexOfCaption(const TArcOptionList &list, const char *caption)
{
    return static_cast<int>(list.Captions().indexOf(QString::fromUtf8(caption)));
}

// Both units are 64-bit so that products stay exact: 2048 * MB is 2147483648, one more than a
// 32-bit int can hold.
constexpr int64_t KB = 1024;
constexpr int64_t MB = 1024 * 1024;

} // namespace

// Compares the format table field by field, including the order of its rows.
TEST(ArcCreationOptions, FormatTableRows)
{
    // Holds the expected fields of one TFormatInfo. Rows are matched by position, so a format
    // inserted in the middle of Cg_Formats needs its row at the same place here.
    struct Row
    {
        const char *name;
        uint32_t mask;
        TArchiveType type;
        TMethodIDSet methods;
        int numMethods;
        TCompressMethodID def;
        const char *ext, *extTar;
        bool filter, solid, mt, sfx, enc, encNames, mono;
    };
    // The masks agree with the level lists tested further down if bit n offers level n. GZip's
    // 0x2A2 has bits 1, 5, 7 and 9, which gives Fastest, Normal, Maximum and Ultra. 7zip's 0x3FF
    // sets bits 0 to 9, yet six levels are listed, because 2, 4, 6 and 8 have no name.
    const Row rows[] = {
        {"7zip", 0x3FF, at7z,
         MethodBit(kCopy) | MethodBit(kLZMA) | MethodBit(kLZMA2) | MethodBit(kPPMd) | MethodBit(kBZip2) |
             MethodBit(kDeflate) | MethodBit(kDeflate64),
         7, kLZMA2, ".7z", ".7z", true, true, true, true, true, true, false},
        {"Zip", 0x2AB, atZip,
         MethodBit(kLZMA) | MethodBit(kBZip2) | MethodBit(kDeflate) | MethodBit(kDeflate64) | MethodBit(kPPMdZip), 5,
         kDeflate, ".zip", ".zip", false, false, true, false, true, false, false},
        {"GZip", 0x2A2, atGz, MethodBit(kDeflate), 1, kDeflate, ".gz", ".tgz", false, false, false, false, false, false,
         true},
        {"BZip2", 0x2AA, atBz2, MethodBit(kBZip2), 1, kBZip2, ".*.bz2", ".tbz2", false, false, true, false, false,
         false, true},
        {"Xz", 0x2AA, atXz, MethodBit(kLZMA2), 1, kLZMA2, ".*.xz", ".txz", false, false, true, false, false, false,
         true},
        {"Tar", 0x001, atTar, static_cast<TMethodIDSet>(MethodBit(kGnu) | MethodBit(kPosix)), 2, kGnu, ".tar", ".tar",
         false, false, false, false, false, false, false},
        {"Wim", 0x001, atWim, 0, 0, kCopy, ".wim", ".wim", false, false, false, false, false, false, false},
    };
    // Has to stop the test on a mismatch: the loop runs to Cg_FormatsCount and would read past the
    // seven rows if the table had grown.
    ASSERT_EQ(Cg_FormatsCount, 7);
    for (int i = 0; i < Cg_FormatsCount; ++i) {
        const Row &r = rows[i];
        const TFormatInfo &f = Cg_Formats[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(f.Name, QLatin1String(r.name));
        EXPECT_EQ(f.LevelsMask, r.mask);
        EXPECT_EQ(f.ArcType, r.type);
        EXPECT_EQ(f.MethodIDs, r.methods);
        EXPECT_EQ(f.NumMethods, r.numMethods);
        // The methods are a bit set with one bit per id, so the separately stored count must equal
        // the number of bits set: seven for 7zip, none for Wim.
        EXPECT_EQ(__builtin_popcount(f.MethodIDs), f.NumMethods);
        EXPECT_EQ(f.DefaultMethod, r.def);
        // A leading ".*" keeps the source's own extension. ArchiveNames shows the effect: ".*.bz2"
        // turns report.txt into report.txt.bz2, while ".gz" turns it into report.gz.
        EXPECT_EQ(f.Extension, QLatin1String(r.ext));
        EXPECT_EQ(f.ExtensionTar, QLatin1String(r.extTar));
        EXPECT_EQ(f.Filter, r.filter);
        EXPECT_EQ(f.Solid, r.solid);
        EXPECT_EQ(f.MultiThread, r.mt);
        EXPECT_EQ(f.SFX, r.sfx);
        EXPECT_EQ(f.Encrypt, r.enc);
        EXPECT_EQ(f.EncryptFileNames, r.encNames);
        EXPECT_EQ(f.MonoFile, r.mono);
    }
}

// Level and method texts have to lead back to their numbers, because the selected caption is
// converted with these functions elsewhere in the tests.
TEST(ArcCreationOptions, LevelAndMethodNamesConvertBack)
{
    // The last two rows are texts without a level: the match is case-sensitive, so "normal" gives
    // -1 just as the empty text does.
    const struct
    {
        const char *text;
        int level;
    } levels[] = {{"Store", 0},   {"Fastest", 1}, {"Fast", 3},    {"Normal", 5},
                  {"Maximum", 7}, {"Ultra", 9},   {"normal", -1}, {"", -1}};
    for (const auto &c : levels) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ConvertLevelStrToLevelInt(QString::fromUtf8(c.text)), c.level);
        // The way back is tried for real levels only; -1 marks a text that has no level and so no
        // name to return.
        if (c.level >= 0) {
            EXPECT_EQ(LevelName(c.level), QString::fromUtf8(c.text));
        }
    }
    // Level 2 is a bit in 7zip's mask but has no name. The empty text is what keeps such a level
    // out of the lists.
    EXPECT_TRUE(LevelName(2).isEmpty());

    // "PPMd" is shared by both PPMd ids and always comes back as the first.
    EXPECT_EQ(CMethodsNames(kPPMdZip), QStringLiteral("PPMd"));
    EXPECT_EQ(ConvertMethodStrToMethodID(QStringLiteral("PPMd")), kPPMd);
    EXPECT_EQ(ConvertMethodStrToMethodID(QStringLiteral("Deflate64")), kDeflate64);
    EXPECT_EQ(ConvertMethodStrToMethodID(QStringLiteral("POSIX")), kPosix);
    EXPECT_EQ(ConvertMethodStrToMethodID(QStringLiteral("lzma")), -1); // case-sensitive
    // Walks the ids as consecutive integers from kCopy to kPosix. kPPMdZip is left out because its
    // text converts to kPPMd, so the round trip cannot hold for it.
    for (int id = kCopy; id <= kPosix; ++id)
        if (id != kPPMdZip) {
            EXPECT_EQ(ConvertMethodStrToMethodID(CMethodsNames(static_cast<TCompressMethodID>(id))), id);
        }
}

// The expected selections follow two steps. A remembered 0 or a number without a name becomes 5,
// Normal; then a level the format does not offer falls back to the first entry. That is why GZip
// with 3 selects Fastest and not Normal: 3 has a name, so the first step leaves it alone.
TEST(ArcCreationOptions, LevelListsAndRememberedLevel)
{
    const struct
    {
        const char *format;
        int remembered;
        QStringList captions;
        const char *selected;
    } cases[] = {
        {"7zip", 5, L({"Store", "Fastest", "Fast", "Normal", "Maximum", "Ultra"}), "Normal"},
        {"7zip", 9, L({"Store", "Fastest", "Fast", "Normal", "Maximum", "Ultra"}), "Ultra"},
        // Store is never reselected from memory, nor is a number without a name.
        {"7zip", 0, L({"Store", "Fastest", "Fast", "Normal", "Maximum", "Ultra"}), "Normal"},
        {"Zip", 4, L({"Store", "Fastest", "Fast", "Normal", "Maximum", "Ultra"}), "Normal"},
        {"Zip", -1, L({"Store", "Fastest", "Fast", "Normal", "Maximum", "Ultra"}), "Normal"},
        {"GZip", 3, L({"Fastest", "Normal", "Maximum", "Ultra"}), "Fastest"}, // no Fast: first entry
        {"BZip2", 3, L({"Fastest", "Fast", "Normal", "Maximum", "Ultra"}), "Fast"},
        {"Xz", 7, L({"Fastest", "Fast", "Normal", "Maximum", "Ultra"}), "Maximum"},
        {"Tar", 5, L({"Store"}), "Store"},
        {"Wim", 9, L({"Store"}), "Store"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " remembered " + std::to_string(c.remembered));
        const TArcOptionList levels = SetLevel(F(c.format), c.remembered);
        EXPECT_EQ(levels.Captions(), c.captions);
        EXPECT_EQ(levels.SelectedText(), QString::fromUtf8(c.selected));
        // The number stored in the selected entry and the one its caption converts to must agree.
        // This holds while the captions are in the current language; the last test covers the case
        // where they are not.
        EXPECT_EQ(levels.SelectedValue(), ConvertLevelStrToLevelInt(levels.SelectedText()));
    }

    // After a Tar archive the remembered level is 0; the next format gets Normal.
    TArcCreationOptions o(8);
    o.FormatChanged(FormatIndexByName("Tar"), 5);
    EXPECT_EQ(o.Level(), 0);
    o.FormatChanged(FormatIndexByName("7zip"), o.Level());
    EXPECT_EQ(o.Levels.SelectedText(), QStringLiteral("Normal"));
}

// The selection is the format's DefaultMethod. Zip lists PPMd last while 7zip has it before BZip2:
// the two formats carry different ids, kPPMdZip and kPPMd, under the same text. Wim has no
// methods, so its list is empty and its selected text too.
TEST(ArcCreationOptions, MethodListsPerFormat)
{
    const struct
    {
        const char *format;
        QStringList captions;
        const char *selected;
    } cases[] = {
        {"7zip", L({"Copy", "LZMA", "LZMA2", "PPMd", "BZip2", "Deflate", "Deflate64"}), "LZMA2"},
        {"Zip", L({"LZMA", "BZip2", "Deflate", "Deflate64", "PPMd"}), "Deflate"},
        {"GZip", L({"Deflate"}), "Deflate"},
        {"BZip2", L({"BZip2"}), "BZip2"},
        {"Xz", L({"LZMA2"}), "LZMA2"},
        {"Tar", L({"GNU", "POSIX"}), "GNU"},
        {"Wim", {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        const TArcOptionList methods = SetMethod(F(c.format));
        EXPECT_EQ(methods.Captions(), c.captions);
        EXPECT_EQ(methods.SelectedText(), QString::fromUtf8(c.selected));
        // An entry's value is the id its caption converts to. ChangeCascade depends on it: Zip
        // with PPMd has to report kPPMd to receive PPMd's dictionaries.
        for (const auto &e : methods.Entries)
            EXPECT_EQ(e.Value, ConvertMethodStrToMethodID(e.Caption));
    }
    // Zip's PPMd entry stands for kPPMd, as its text does.
    const TArcOptionList zip = SetMethod(F("Zip"));
    EXPECT_EQ(zip.Entries.last().Value, kPPMd);
}

// The offered sizes depend on the method alone, the selected one on method and level together.
TEST(ArcCreationOptions, DictionaryListsAndDefaults)
{
    // From 2 MB on, a power of two is followed by one and a half times itself: 2, 3, 4, 6, 8, 12
    // and so on up to 1024.
    const QList<int64_t> megabytes = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256, 384, 512, 768, 1024};
    QList<int64_t> series;
    for (int64_t m : megabytes)
        series.append(m * MB);
    // LZMA offers one size more than PPMd, the 64 KB in front, and selects it at levels 0 and 1.
    QList<int64_t> lzma = {64 * KB};
    lzma.append(series);
    // Nine steps of 100 KB counted with 1024 bytes, so the largest is 921600 bytes and not 900000.
    QList<int64_t> bzip2;
    for (int k = 1; k <= 9; ++k)
        bzip2.append(k * 100 * KB);

    // The method is a plain int so that -1, the answer for a format without methods, can be passed
    // as well. It gives an empty list, as do LZMA2, Copy and GNU, which have no dictionary choice.
    const struct
    {
        int method;
        int level;
        QList<int64_t> values;
        int64_t selected; // -1 = no selection
    } cases[] = {
        {kLZMA, 0, lzma, 64 * KB},
        {kLZMA, 1, lzma, 64 * KB},
        {kLZMA, 3, lzma, 1 * MB},
        {kLZMA, 5, lzma, 16 * MB},
        {kLZMA, 7, lzma, 32 * MB},
        {kLZMA, 9, lzma, 64 * MB},
        {kPPMd, 1, series, 4 * MB},
        {kPPMd, 5, series, 16 * MB},
        {kPPMd, 7, series, 64 * MB},
        {kPPMd, 9, series, 192 * MB},
        {kBZip2, 1, bzip2, 100 * KB},
        {kBZip2, 3, bzip2, 500 * KB},
        {kBZip2, 5, bzip2, 900 * KB},
        {kBZip2, 9, bzip2, 900 * KB},
        {kDeflate, 9, {32 * KB}, 32 * KB},
        {kDeflate64, 1, {64 * KB}, 64 * KB},
        {kLZMA2, 9, {}, -1},
        {kCopy, 5, {}, -1},
        {kGnu, 0, {}, -1},
        {-1, 5, {}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("method " + std::to_string(c.method) + " level " + std::to_string(c.level));
        const TArcOptionList d = SetDictionary(c.level, c.method);
        EXPECT_EQ(d.Values(), c.values);
        // The argument is what comes back when nothing is selected. As sizes are positive, -1
        // cannot be mistaken for one.
        EXPECT_EQ(d.SelectedValue(-1), c.selected);
    }
}

// Fixes the wording of sizes and the layout of the solid block list, captions and values side by
// side.
TEST(ArcCreationOptions, DictionaryAndSolidTexts)
{
    const TArcOptionList lzma = SetDictionary(9, kLZMA);
    EXPECT_EQ(lzma.Entries.first().Caption, QStringLiteral("64 KB"));
    EXPECT_EQ(lzma.Entries.last().Caption, QStringLiteral("1024 MB"));
    EXPECT_EQ(SetDictionary(5, kBZip2).Entries.first().Caption, QStringLiteral("100 KB"));
    // The unit is the largest of B, KB and MB that divides the size exactly. 1536 bytes are one
    // and a half KB and stay in bytes; 1536 KB are one and a half MB and stay in KB. There is no
    // GB step, hence "1024 MB" above.
    EXPECT_EQ(DictionarySizeText(1536), QStringLiteral("1536 B"));
    EXPECT_EQ(DictionarySizeText(1536 * KB), QStringLiteral("1536 KB"));

    const TArcOptionList solid = SetSolidBlockSize(F("7zip"), 5, lzma);
    QStringList expected = L({"Non solid"});
    // The sizes are powers of two given by exponent: 20 makes 1 << 0, "1 MB"; 29 makes "512 MB";
    // 30 starts again at 1 << 0 with "1 GB"; 36 makes "64 GB".
    for (int i = 20; i <= 36; ++i)
        expected.append(QString::number(1 << (i % 10)) + (i < 30 ? " MB" : " GB"));
    expected.append(QStringLiteral("Solid"));
    EXPECT_EQ(solid.Captions(), expected);
    // The values are the exponents themselves, not byte counts. 0 and 64 lie outside 20 to 36 and
    // stand for "Non solid" and "Solid"; SolidBlockSizeBytes translates them.
    QList<int64_t> values = {0};
    for (int i = 20; i <= 36; ++i)
        values.append(i);
    values.append(64);
    EXPECT_EQ(solid.Values(), values);
}

// Word sizes work like dictionaries: the list comes from the method, the selection from method and
// level.
TEST(ArcCreationOptions, WordSizeListsAndDefaults)
{
    const QList<int64_t> lzma = {8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256, 273};
    const QList<int64_t> ppmd = {2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32};
    // The first eleven LZMA sizes, 8 to 256, are shared. Just the largest one differs: 273 for
    // LZMA, 258 for Deflate and 257 for Deflate64.
    QList<int64_t> deflate = lzma.mid(0, 11);
    deflate.append(258);
    QList<int64_t> deflate64 = lzma.mid(0, 11);
    deflate64.append(257);

    // LZMA and LZMA2 use the same list and stay at 64 from level 7 to 9, whereas Deflate goes on
    // to 128 at level 9. BZip2, Copy and POSIX have no word size, so nothing is selected.
    const struct
    {
        int method;
        int level;
        QList<int64_t> values;
        int64_t selected;
    } cases[] = {
        {kLZMA, 5, lzma, 32},       {kLZMA, 7, lzma, 64},        {kLZMA2, 9, lzma, 64},
        {kLZMA2, 1, lzma, 32},      {kPPMd, 1, ppmd, 4},         {kPPMd, 5, ppmd, 6},
        {kPPMd, 7, ppmd, 16},       {kPPMd, 9, ppmd, 32},        {kDeflate, 5, deflate, 32},
        {kDeflate, 7, deflate, 64}, {kDeflate, 9, deflate, 128}, {kDeflate64, 9, deflate64, 128},
        {kBZip2, 9, {}, -1},        {kCopy, 9, {}, -1},          {kPosix, 0, {}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("method " + std::to_string(c.method) + " level " + std::to_string(c.level));
        const TArcOptionList o = SetOrder(c.level, c.method);
        EXPECT_EQ(o.Values(), c.values);
        EXPECT_EQ(o.SelectedValue(-1), c.selected);
        // Word sizes are shown as bare numbers, without a unit.
        for (const auto &e : o.Entries)
            EXPECT_EQ(e.Caption, QString::number(e.Value));
    }
}

// The default solid block is 128 times the selected dictionary, but at most 4 GB: 64 KB gives 8
// MB, 16 MB gives 2 GB, and 1 GB would give 128 GB and is held at 4 GB. Without a real dictionary
// choice, meaning no entries, a single entry or no selection, the default is "Solid".
TEST(ArcCreationOptions, SolidBlockDefaultFollowsDictionary)
{
    // Builds a dictionary list by hand, so the rule is tested apart from SetDictionary. Two sizes
    // are needed to count as a choice; selected is a position, and -1 leaves the list without a
    // selection.
    const auto dict = [](std::initializer_list<int64_t> sizes, int selected) {
        TArcOptionList l;
        for (int64_t s : sizes)
            l.Entries.append({DictionarySizeText(s), s});
        l.ItemIndex = selected;
        return l;
    };
    const struct
    {
        const char *label;
        const char *format;
        int level;
        TArcOptionList dictionary;
        const char *selected; // "" = empty list
    } cases[] = {
        {"64 KB", "7zip", 5, dict({64 * KB, MB}, 0), "8 MB"},
        {"1 MB", "7zip", 5, dict({64 * KB, MB}, 1), "128 MB"},
        {"16 MB", "7zip", 5, dict({64 * KB, 16 * MB}, 1), "2 GB"},
        {"32 MB", "7zip", 5, dict({64 * KB, 32 * MB}, 1), "4 GB"},
        {"1 GB: capped at 4 GB", "7zip", 5, dict({64 * KB, 1024 * MB}, 1), "4 GB"},
        {"empty list", "7zip", 5, {}, "Solid"},
        {"single entry (Deflate)", "7zip", 5, dict({32 * KB}, 0), "Solid"},
        {"no selection", "7zip", 5, dict({64 * KB, MB}, -1), "Solid"},
        {"Store", "7zip", 0, dict({64 * KB, MB}, 1), ""},
        {"Zip has no solid blocks", "Zip", 5, dict({64 * KB, MB}, 1), ""},
        {"Xz has no solid blocks", "Xz", 9, {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const TArcOptionList s = SetSolidBlockSize(F(c.format), c.level, c.dictionary);
        // An empty expected text means that no list is offered at all, which is the case for Store
        // and for formats without solid blocks. There is no selection to compare then.
        if (*c.selected == 0) {
            EXPECT_EQ(s.Count(), 0);
            continue;
        }
        EXPECT_EQ(s.SelectedText(), QString::fromUtf8(c.selected));
    }
}

// Translates list values to bytes: n becomes 2 to the power of n, 0 stays 0, and 64 becomes -1,
// which no size can be. The values from 31 up need 64-bit arithmetic, since 2 to the power of 31
// already exceeds a signed 32-bit int.
TEST(ArcCreationOptions, SolidBlockValuesKeepSizesAbove4GB)
{
    EXPECT_EQ(SolidBlockSizeBytes(0), 0);
    EXPECT_EQ(SolidBlockSizeBytes(64), -1);
    EXPECT_EQ(SolidBlockSizeBytes(20), MB);
    EXPECT_EQ(SolidBlockSizeBytes(31), 2048 * MB);
    EXPECT_EQ(SolidBlockSizeBytes(32), int64_t(4096) * MB);
    EXPECT_EQ(SolidBlockSizeBytes(36), int64_t(64) * 1024 * MB);
}

// The list runs from 1 to twice the number of processors, limited by what format and method can
// use; the selection is the processor count, limited the same way.
TEST(ArcCreationOptions, ThreadListsOnEightProcessors)
{
    // Both ends are included, so range(1, 1) is the single value 1.
    const auto range = [](int from, int to) {
        QList<int64_t> v;
        for (int i = from; i <= to; ++i)
            v.append(i);
        return v;
    };
    // With 24 processors LZMA2 would reach 48 and is held at 32; Zip with 100 would reach 200 and
    // is held at 128. 7zip's LZMA is limited to 2 threads, its PPMd and Deflate to 1. GZip and Tar
    // get an empty list because their formats are not multi-threaded.
    const struct
    {
        const char *format;
        int method;
        int processors;
        QList<int64_t> values;
        int64_t selected;
    } cases[] = {
        {"7zip", kLZMA2, 8, range(1, 16), 8},
        {"7zip", kLZMA, 8, range(1, 2), 2},
        {"7zip", kBZip2, 8, range(1, 16), 8},
        {"7zip", kPPMd, 8, range(1, 1), 1},
        {"7zip", kDeflate, 8, range(1, 1), 1},
        {"Zip", kDeflate, 8, range(1, 16), 8},
        {"Zip", kLZMA, 8, range(1, 16), 8}, // Zip's limit holds whatever the method
        {"Zip", kDeflate, 100, range(1, 128), 100},
        {"7zip", kLZMA2, 24, range(1, 32), 24},
        {"7zip", kLZMA, 1, range(1, 2), 1},
        {"Xz", kLZMA2, 2, range(1, 4), 2},
        {"BZip2", kBZip2, 8, range(1, 16), 8},
        {"GZip", kDeflate, 8, {}, -1},
        {"Tar", kGnu, 8, {}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " method " + std::to_string(c.method) +
                     " P=" + std::to_string(c.processors));
        const TArcOptionList t = SetNumThreads(F(c.format), c.method, c.processors);
        EXPECT_EQ(t.Values(), c.values);
        EXPECT_EQ(t.SelectedValue(-1), c.selected);
    }
    EXPECT_EQ(NumThreadsLabel(8), QStringLiteral("/ 8"));
}

// Encryption choices and enabled controls both follow the format row.
TEST(ArcCreationOptions, EncryptionAndEnabledControls)
{
    EXPECT_EQ(SetEncryptionMethod(F("7zip")).Captions(), L({"AES-256"}));
    const TArcOptionList zip = SetEncryptionMethod(F("Zip"));
    EXPECT_EQ(zip.Captions(), L({"ZipCrypto", "AES-256"}));
    // ZipCrypto comes first and is the one selected at the start; AES-256 has to be chosen.
    EXPECT_EQ(zip.ItemIndex, 0);
    for (const char *name : {"GZip", "BZip2", "Xz", "Tar", "Wim"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SetEncryptionMethod(F(name)).Count(), 0);
        // An empty list must say "nothing selected" with -1, not point at a position 0 that does
        // not exist.
        EXPECT_EQ(SetEncryptionMethod(F(name)).ItemIndex, -1);
    }

    // Solid, threads, password and names repeat the Solid, MultiThread, Encrypt and
    // EncryptFileNames flags of the format table. The tar column is true for the six formats other
    // than Tar itself.
    const struct
    {
        const char *format;
        bool solid, threads, tar, password, names;
    } cases[] = {
        {"7zip", true, true, true, true, true},     {"Zip", false, true, true, true, false},
        {"GZip", false, false, true, false, false}, {"BZip2", false, true, true, false, false},
        {"Xz", false, true, true, false, false},    {"Tar", false, false, false, false, false},
        {"Wim", false, false, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        const TArcControlsEnabled e = CheckControlsEnable(F(c.format));
        EXPECT_EQ(e.SolidBlock, c.solid);
        EXPECT_EQ(e.NumThreads, c.threads);
        EXPECT_EQ(e.CreateTarBefore, c.tar);
        EXPECT_EQ(e.Password, c.password);
        EXPECT_EQ(e.EncryptFileNames, c.names);
    }
}

// The last extension of the mask gives way to the format's, so archive.tar.gz becomes
// archive.tar.tar. Formats whose extension begins with ".*" keep the old one, unless it is missing
// or is itself "*". With tarFirst the format's ExtensionTar is used. A dot in a folder name, as in
// dir.v2, is not an extension.
TEST(ArcCreationOptions, ArchiveNames)
{
    const struct
    {
        const char *mask;
        const char *format;
        bool tarFirst;
        const char *expected;
    } cases[] = {
        {"report.txt", "7zip", false, "report.7z"},
        {"report.txt", "GZip", false, "report.gz"},
        {"report.txt", "BZip2", false, "report.txt.bz2"},
        {"report.txt", "Xz", false, "report.txt.xz"},
        {"report.txt", "GZip", true, "report.tgz"},
        {"report.txt", "BZip2", true, "report.tbz2"},
        {"report.txt", "Xz", true, "report.txz"},
        {"Photos.*", "7zip", false, "Photos.7z"},
        {"Photos.*", "BZip2", false, "Photos.bz2"},
        {"Photos.*", "Zip", true, "Photos.zip"},
        {"Photos", "Wim", false, "Photos.wim"},
        {"Photos", "Xz", false, "Photos.xz"},
        {"archive.tar.gz", "Tar", false, "archive.tar.tar"},
        {"*.*", "BZip2", false, "*.bz2"},
        {"dir.v2/Photos", "7zip", false, "dir.v2/Photos.7z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + c.format);
        EXPECT_EQ(SetArchiveName(QString::fromUtf8(c.mask), F(c.format), c.tarFirst), QString::fromUtf8(c.expected));
    }
}

// One object goes through a chain of changes, and each step starts from the state the previous one
// left, so the order of the blocks matters.
TEST(ArcCreationOptions, ChangeCascade)
{
    TArcCreationOptions o(8);
    o.FormatChanged(FormatIndexByName("7zip"), 9);
    // 7zip with LZMA2: no dictionary choice, so the solid block is "Solid".
    EXPECT_EQ(o.Methods.SelectedText(), QStringLiteral("LZMA2"));
    EXPECT_EQ(o.Dictionaries.Count(), 0);
    EXPECT_EQ(o.SolidBlocks.SelectedText(), QStringLiteral("Solid"));
    // The 8 is the processor count given to the constructor; LZMA2 can use that many threads.
    EXPECT_EQ(o.Threads.SelectedValue(), 8);
    EXPECT_EQ(o.EncryptionMethods.Captions(), L({"AES-256"}));

    // LZMA at Ultra: 64 MB, word size 64, solid 4 GB, two threads.
    o.MethodChanged(IndexOfCaption(o.Methods, "LZMA"));
    EXPECT_EQ(o.Dictionaries.SelectedText(), QStringLiteral("64 MB"));
    EXPECT_EQ(o.Orders.SelectedValue(), 64);
    // 128 times 64 MB would be 8 GB; the limit brings it down to 4 GB.
    EXPECT_EQ(o.SolidBlocks.SelectedText(), QStringLiteral("4 GB"));
    EXPECT_EQ(o.Threads.Values(), (QList<int64_t>{1, 2}));
    EXPECT_EQ(o.Threads.SelectedValue(), 2);

    // A smaller dictionary moves the solid default down.
    o.DictionaryChanged(IndexOfCaption(o.Dictionaries, "16 MB"));
    EXPECT_EQ(o.SolidBlocks.SelectedText(), QStringLiteral("2 GB"));

    // A level change goes back to the format's default method.
    o.LevelChanged(IndexOfCaption(o.Levels, "Fast"));
    EXPECT_EQ(o.Methods.SelectedText(), QStringLiteral("LZMA2"));
    EXPECT_EQ(o.Dictionaries.Count(), 0);
    // The LZMA choice leaves nothing behind: word size and threads are those of LZMA2 at Fast
    // again, and the limit of two threads is gone.
    EXPECT_EQ(o.Orders.SelectedValue(), 32);
    EXPECT_EQ(o.Threads.SelectedValue(), 8);

    // Store switches solid blocks off.
    o.LevelChanged(IndexOfCaption(o.Levels, "Store"));
    EXPECT_EQ(o.SolidBlocks.Count(), 0);

    // Zip with PPMd gets the PPMd lists.
    o.FormatChanged(FormatIndexByName("Zip"), 7);
    EXPECT_EQ(o.Methods.SelectedText(), QStringLiteral("Deflate"));
    EXPECT_EQ(o.Threads.Values().size(), 16);
    o.MethodChanged(IndexOfCaption(o.Methods, "PPMd"));
    // Zip's entry is kPPMdZip in the format table but is reported as kPPMd, which is the id the
    // dictionary and word size rules know.
    EXPECT_EQ(o.Method(), kPPMd);
    EXPECT_EQ(o.Dictionaries.Values(), SetDictionary(7, kPPMd).Values());
    EXPECT_EQ(o.Dictionaries.SelectedText(), QStringLiteral("64 MB"));
    EXPECT_EQ(o.Orders.SelectedValue(), 16);
    EXPECT_EQ(o.SolidBlocks.Count(), 0);
    // Encryption belongs to the format, so the method change has left this list as it was.
    EXPECT_EQ(o.EncryptionMethods.Captions(), L({"ZipCrypto", "AES-256"}));

    // BZip2 at Fast selects 500 KB, at Fastest 100 KB.
    o.FormatChanged(FormatIndexByName("BZip2"), 3);
    EXPECT_EQ(o.Dictionaries.SelectedText(), QStringLiteral("500 KB"));
    o.LevelChanged(IndexOfCaption(o.Levels, "Fastest"));
    EXPECT_EQ(o.Dictionaries.SelectedText(), QStringLiteral("100 KB"));
    EXPECT_FALSE(o.Enabled.Password);

    // Tar and Wim: only Store.
    o.FormatChanged(FormatIndexByName("Wim"), 5);
    EXPECT_EQ(o.Levels.Captions(), L({"Store"}));
    EXPECT_EQ(o.Methods.Count(), 0);
    EXPECT_EQ(o.Method(), -1);
    // A count cannot be negative, so a sum of 0 means that the four lists are empty.
    EXPECT_EQ(o.Dictionaries.Count() + o.Orders.Count() + o.SolidBlocks.Count() + o.Threads.Count(), 0);
}

// The captions of a filled list stay in the language they were built in. The rules must therefore
// work from the numbers stored in the entries.
TEST(ArcCreationOptions, LevelsSurviveALanguageChange)
{
    TArcCreationOptions o(4);
    o.FormatChanged(FormatIndexByName("7zip"), 7);
    const QString builtText = o.Levels.SelectedText();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lng = dir.filePath(QStringLiteral("Test.lng"));
    QFile f(lng);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Language]\nLanguageID=1031\nLanguageName=Test\n[Texts]\nTLArcCompLvlMaximum=Maximal\n");
    // Closing writes out what QFile still buffers; the loader reads the file by its path right
    // afterwards.
    f.close();
    ASSERT_TRUE(TLLoadLanguageFile(lng));
    // Runs on a failed ASSERT as well, which returns from the test early. The language is shared
    // by the whole process, and the other tests compare English captions.
    const auto restore = qScopeGuard([] { TLResetToEnglish(); });

    // The list still shows the old text, which no longer converts; the level
    // is taken from the entry's value, so the rules still get 7.
    EXPECT_EQ(ConvertLevelStrToLevelInt(builtText), -1);
    EXPECT_EQ(o.Level(), 7);
    // Selecting the same method again makes the rules run with the current level. Word size 64
    // belongs to level 7; had the level been lost and replaced by Normal, it would be 32.
    o.MethodChanged(o.Methods.ItemIndex);
    EXPECT_EQ(o.Orders.SelectedValue(), 64);
    EXPECT_EQ(LevelName(7), QStringLiteral("Maximal"));
}
