/*
 * Builds the choices offered when an archive is created and keeps them consistent while the user
 * changes them. The format table decides which levels, methods and features exist; free functions
 * turn a format, level and method into option lists with a preselected entry. TArcCreationOptions
 * holds the current lists and rebuilds the dependent ones after a change, from format to level to
 * method to dictionary to solid block size, so each step must be up to date before the next is
 * built. Other helpers turn captions and list values back into numbers and derive the archive's
 * file name.
 */
#include "vfs/uArcCreationOptions.h"

#include "platform/lang/TLLanguage.h"

#include <QThread>

#include <iterator>

using namespace NCompressMethodID;

namespace {

constexpr TMethodIDSet Methods7z = MethodBit(kCopy) | MethodBit(kLZMA) | MethodBit(kLZMA2) | MethodBit(kPPMd) |
                                   MethodBit(kBZip2) | MethodBit(kDeflate) | MethodBit(kDeflate64);
// Zip uses kPPMdZip, a different id from the kPPMd of 7z. The format table repeats the number of
// bits set here (five, and seven for 7z), so a change to a set needs the count changed as well.
constexpr TMethodIDSet MethodsZip =
    MethodBit(kLZMA) | MethodBit(kBZip2) | MethodBit(kDeflate) | MethodBit(kDeflate64) | MethodBit(kPPMdZip);

constexpr int64_t KB = 1024;
constexpr int64_t MB = 1024 * 1024;

// Constant is the key handed to TLText, not the caption itself.
struct TLevelName
{
    int32_t Level;
    const char *Constant;
};
// Levels 2, 4, 6 and 8 have no name, which keeps them out of the lists even where a format's mask
// has their bits set.
constexpr TLevelName LevelNames[] = {
    {0, "TLArcCompLvlStore"},  {1, "TLArcCompLvlFastest"}, {3, "TLArcCompLvlFast"},
    {5, "TLArcCompLvlNormal"}, {7, "TLArcCompLvlMaximum"}, {9, "TLArcCompLvlUltra"},
};

// The position is the numeric TCompressMethodID, so the order must follow that enum. "PPMd" stands
// at 3 and at 7, which makes the way back from text ambiguous; see ConvertMethodStrToMethodID.
const char *const MethodNames[] = {"Copy", "LZMA",   "LZMA2", "PPMd",  "BZip2", "Deflate", "Deflate64",
                                   "PPMd", "SHA256", "SHA1",  "CRC32", "CRC64", "GNU",     "POSIX"};
constexpr int MethodCount = static_cast<int>(std::size(MethodNames));

void Add(TArcOptionList &list, const QString &caption, int64_t value)
{
    list.Entries.append({caption, value});
}

// From the last entry backwards, the first whose value is not larger than
// the default; the first entry when there is none.
void SetNearestSelect(TArcOptionList &list, int64_t defaultValue)
{
    // An index of -1 stands for an empty list.
    list.ItemIndex = list.Entries.isEmpty() ? -1 : 0;
    // The lists are filled in ascending order, so the first hit from the end is the largest value
    // within the default. With 100 KB to 900 KB and a default of 500 KB this stops at index 4.
    for (int32_t i = list.Count() - 1; i >= 0; --i) {
        if (list.Entries[i].Value <= defaultValue) {
            list.ItemIndex = i;
            return;
        }
    }
}

void AddDictionarySize(TArcOptionList &list, int64_t size)
{
    Add(list, DictionarySizeText(size), size);
}

// 1 MB, 2 MB, 3 MB, 4 MB, 6 MB, ... 768 MB, 1024 MB: powers of two and the
// midpoints between them, up to 1 GiB.
QList<int64_t> MegabyteSeries()
{
    QList<int64_t> sizes;
    for (int i = 20; i <= 30; ++i) {
        for (int j = 0; j <= 1; ++j) {
            // Skips 1.5 MB, which DictionarySizeText could show only as 1536 KB.
            if (i == 20 && j > 0)
                continue;
            const int64_t size = (int64_t(1) << i) + j * (int64_t(1) << (i - 1));
            // Drops the last midpoint: i = 30 with j = 1 would be 1536 MB.
            if (size <= 1024 * MB)
                sizes.append(size);
        }
    }
    return sizes;
}

// Memory compression with a dictionary would need. No estimate is made, so
// only the default by level decides; kept as a seam so a real estimate can
// limit the choice later.
int64_t GetMemoryUsage(int64_t /*dictionary*/)
{
    return 0;
}

// 8, 12, 16, 24, ... 192, 256.
QList<int64_t> FastBytesSeries()
{
    QList<int64_t> values;
    for (int i = 3; i <= 8; ++i)
        for (int j = 0; j <= 1; ++j) {
            // j = 1 adds half of the power: i = 3 gives 8 and 12, i = 7 gives 128 and 192. For i =
            // 8 only 256 passes the check below, as 384 is too large.
            const int64_t v = (int64_t(1) << i) + j * (int64_t(1) << (i - 1));
            if (v <= 256)
                values.append(v);
        }
    return values;
}

} // namespace

// clang-format off
const TFormatInfo Cg_Formats[Cg_FormatsCount] = {
    // Name, LevelsMask, ArcType, MethodIDs, NumMethods, DefaultMethod, Extension, ExtensionTar,
    // Filter, Solid, MultiThread, SFX, Encrypt, EncryptFileNames, MonoFile
    {QStringLiteral("7zip"), 0x3FF, at7z, Methods7z, 7, kLZMA2, QStringLiteral(".7z"), QStringLiteral(".7z"),
     true, true, true, true, true, true, false},
    {QStringLiteral("Zip"), 0x2AB, atZip, MethodsZip, 5, kDeflate, QStringLiteral(".zip"), QStringLiteral(".zip"),
     false, false, true, false, true, false, false},
    {QStringLiteral("GZip"), 0x2A2, atGz, MethodBit(kDeflate), 1, kDeflate, QStringLiteral(".gz"), QStringLiteral(".tgz"),
     false, false, false, false, false, false, true},
    {QStringLiteral("BZip2"), 0x2AA, atBz2, MethodBit(kBZip2), 1, kBZip2, QStringLiteral(".*.bz2"), QStringLiteral(".tbz2"),
     false, false, true, false, false, false, true},
    {QStringLiteral("Xz"), 0x2AA, atXz, MethodBit(kLZMA2), 1, kLZMA2, QStringLiteral(".*.xz"), QStringLiteral(".txz"),
     false, false, true, false, false, false, true},
    {QStringLiteral("Tar"), 0x001, atTar, static_cast<TMethodIDSet>(MethodBit(kGnu) | MethodBit(kPosix)), 2, kGnu,
     QStringLiteral(".tar"), QStringLiteral(".tar"), false, false, false, false, false, false, false},
    {QStringLiteral("Wim"), 0x001, atWim, 0, 0, kCopy, QStringLiteral(".wim"), QStringLiteral(".wim"),
     false, false, false, false, false, false, false},
};
// clang-format on

int64_t TArcOptionList::SelectedValue(int64_t fallback) const
{
    // The entry is read only when something is selected; a list may be empty, with an index of -1.
    return HasSelection() ? Entries[ItemIndex].Value : fallback;
}

QString TArcOptionList::SelectedText() const
{
    return HasSelection() ? Entries[ItemIndex].Caption : QString();
}

QStringList TArcOptionList::Captions() const
{
    // Keeps the order of Entries, so a row of a control filled from this is also a valid
    // ItemIndex.
    QStringList out;
    for (const auto &e : Entries)
        out.append(e.Caption);
    return out;
}

QList<int64_t> TArcOptionList::Values() const
{
    QList<int64_t> out;
    for (const auto &e : Entries)
        out.append(e.Value);
    return out;
}

QString LevelName(int32_t level)
{
    // A level without a name gives an empty string, which SetLevel takes as the sign to leave it
    // out.
    for (const auto &l : LevelNames)
        if (l.Level == level)
            return TLText(l.Constant);
    return {};
}

int32_t ConvertLevelStrToLevelInt(const QString &text)
{
    // Compares with what TLText returns at the time of the call, so the text has to be in the
    // language in use now. Anything else gives -1.
    for (const auto &l : LevelNames)
        if (TLText(l.Constant) == text)
            return l.Level;
    return -1;
}

int32_t NormalizeRememberedLevel(int32_t rememberedLevel)
{
    // Only the odd levels are restored. Store (0) is not among them, so a remembered 0 preselects
    // Normal (5), as does any unknown value.
    switch (rememberedLevel) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 9:
        return rememberedLevel;
    default:
        return 5;
    }
}

QString CMethodsNames(TCompressMethodID id)
{
    // The range check guards the array access; an id outside the table gives an empty name.
    const int i = static_cast<int>(id);
    return i >= 0 && i < MethodCount ? QString::fromLatin1(MethodNames[i]) : QString();
}

int32_t ConvertMethodStrToMethodID(const QString &text)
{
    // The first match wins, so "PPMd" always gives 3 and never 7. The comparison is
    // case-sensitive.
    for (int i = 0; i < MethodCount; ++i)
        if (text == QLatin1String(MethodNames[i]))
            return i;
    return -1;
}

TArcOptionList SetLevel(const TFormatInfo &format, int32_t rememberedLevel)
{
    TArcOptionList list;
    for (int32_t n = 0; n <= 9; ++n) {
        const QString name = LevelName(n);
        // Bit n of the mask allows level n. Zip's 0x2AB has bits 0, 1, 3, 5, 7 and 9, hence six
        // entries; the 0x3FF of 7zip allows all ten, but only the six named ones get in.
        if ((format.LevelsMask & (1u << n)) != 0 && !name.isEmpty())
            Add(list, name, n);
    }
    const int32_t wanted = NormalizeRememberedLevel(rememberedLevel);
    // The first entry stays selected when the wanted level is not offered. Tar has only level 0,
    // so Store is taken whatever was remembered; GZip has no level 3, so a remembered 3 ends at
    // Fastest, not at the nearest level.
    list.ItemIndex = list.Entries.isEmpty() ? -1 : 0;
    for (int32_t i = list.Count() - 1; i >= 0; --i) {
        if (list.Entries[i].Value == wanted) {
            list.ItemIndex = i;
            break;
        }
    }
    return list;
}

TArcOptionList SetMethod(const TFormatInfo &format)
{
    TArcOptionList list;
    for (int id = kCopy; id <= kPosix; ++id) {
        const auto method = static_cast<TCompressMethodID>(id);
        if (!MethodInSet(format.MethodIDs, method))
            continue;
        const QString name = CMethodsNames(method);
        // The entry stands for what its text converts back to, so a Zip
        // "PPMd" is handled as kPPMd by every rule, like its text would be.
        Add(list, name, ConvertMethodStrToMethodID(name));
        // Compares the id from the format table, not the value stored in the entry, since the two
        // differ for kPPMdZip.
        if (method == format.DefaultMethod)
            list.ItemIndex = list.Count() - 1;
    }
    return list;
}

QString DictionarySizeText(int64_t bytes)
{
    // Takes the largest unit that divides the size without a remainder: 900 KB stays "900 KB",
    // while 1024 KB becomes 1 MB. No size is ever rounded.
    if (bytes % MB == 0)
        return QString::number(bytes / MB) + u' ' + TLText("TLUnitMB");
    if (bytes % KB == 0)
        return QString::number(bytes / KB) + u' ' + TLText("TLUnitKB");
    return QString::number(bytes) + u' ' + TLText("TLUnitByte");
}

TArcOptionList SetDictionary(int32_t level, int32_t method)
{
    TArcOptionList list;
    const int64_t maxRam = 0; // no memory estimate (see GetMemoryUsage): never limits
    const auto fitsMemory = [maxRam](int64_t dictionary) {
        return maxRam == 0 || GetMemoryUsage(dictionary) <= maxRam;
    };
    switch (method) {
    case kLZMA: {
        const int64_t def = level >= 9   ? 64 * MB
                            : level >= 7 ? 32 * MB
                            : level >= 5 ? 16 * MB
                            : level >= 3 ? 1 * MB
                                         : 64 * KB;
        // 64 KB lies below the megabyte series and is added by hand. It stays selected for levels
        // under 3, whose default is smaller than the 1 MB that follows.
        AddDictionarySize(list, 64 * KB);
        list.ItemIndex = 0;
        for (int64_t size : MegabyteSeries()) {
            AddDictionarySize(list, size);
            // Each size that still fits moves the selection on, so the last one wins. At level 5
            // (16 MB) it ends at index 8, after 64 KB, 1, 2, 3, 4, 6, 8 and 12 MB.
            if (size <= def && fitsMemory(size))
                list.ItemIndex = list.Count() - 1;
        }
        break;
    }
    case kPPMd: {
        const int64_t def = level >= 9 ? 192 * MB : level >= 7 ? 64 * MB : level >= 5 ? 16 * MB : 4 * MB;
        for (int64_t size : MegabyteSeries())
            AddDictionarySize(list, size);
        SetNearestSelect(list, def);
        break;
    }
    case kBZip2: {
        const int64_t def = level >= 5 ? 900 * KB : level >= 3 ? 500 * KB : 100 * KB;
        for (int k = 1; k <= 9; ++k)
            AddDictionarySize(list, k * 100 * KB);
        SetNearestSelect(list, def);
        break;
    }
    // Deflate and Deflate64 each have one fixed window size, so there is a single entry and
    // nothing to choose.
    case kDeflate:
        AddDictionarySize(list, 32 * KB);
        list.ItemIndex = 0;
        break;
    case kDeflate64:
        AddDictionarySize(list, 64 * KB);
        list.ItemIndex = 0;
        break;
    default:
        break;
    }
    return list;
}

// The meaning of the values depends on the method: match length (fast bytes) for LZMA and Deflate,
// model order for PPMd.
TArcOptionList SetOrder(int32_t level, int32_t method)
{
    TArcOptionList list;
    QList<int64_t> values;
    int64_t def = 0;
    switch (method) {
    case kLZMA:
    case kLZMA2:
        values = FastBytesSeries();
        // 273 is the longest match LZMA can code. Appending it behind 256 keeps the list
        // ascending, as SetNearestSelect needs.
        values.append(273);
        def = level >= 7 ? 64 : 32;
        break;
    case kPPMd:
        values = {2, 3};
        for (int i = 2; i <= 7; ++i)
            for (int j = 0; j <= 3; ++j) {
                // Four steps for each power of two: i = 2 gives 4, 5, 6, 7, then 8, 10, 12, 14,
                // then 16, 20, 24, 28. From i = 5 on every value is 32 or more and is dropped, so
                // 32 enters just once, below.
                const int64_t v = (int64_t(1) << i) + j * (int64_t(1) << (i - 2));
                if (v < 32)
                    values.append(v);
            }
        values.append(32);
        def = level >= 9 ? 32 : level >= 7 ? 16 : level >= 5 ? 6 : 4;
        break;
    case kDeflate:
    case kDeflate64:
        values = FastBytesSeries();
        values.append(method == kDeflate ? 258 : 257);
        def = level >= 9 ? 128 : level >= 7 ? 64 : 32;
        break;
    default:
        return list;
    }
    for (int64_t v : values)
        Add(list, QString::number(v), v);
    SetNearestSelect(list, def);
    return list;
}

TArcOptionList SetSolidBlockSize(const TFormatInfo &format, int32_t level, const TArcOptionList &dictionary)
{
    TArcOptionList list;
    if (!format.Solid || level == 0)
        return list;
    // Fewer than two entries means there is no real dictionary choice. The 1 is then too small for
    // every test in the loop, so the default stays 64, the "Solid" entry.
    const int64_t d = dictionary.Count() >= 2 ? dictionary.SelectedValue(1) : 1;

    Add(list, QStringLiteral("Non solid"), 0);
    list.ItemIndex = 0;
    int64_t def = 64;
    for (int i = 20; i <= 36; ++i) {
        const QString unit = TLText(i < 30 ? "TLUnitMB" : "TLUnitGB");
        // The stored value is the exponent, not the size; SolidBlockSizeBytes converts it. i % 10
        // gives the number within the unit: 20 is 1 MB, 29 is 512 MB, 30 is 1 GB and 36 is 64 GB.
        Add(list, QString::number(int64_t(1) << (i % 10)) + u' ' + unit, i);
        // The default block is 128 times the dictionary, rounded down to a power of two and capped
        // at 4 GB (i = 32). A 16 MB dictionary (2^24) passes up to i = 31, which is 2 GB.
        if (i <= 32 && d >= (int64_t(1) << (i - 7)))
            def = i;
    }
    Add(list, QStringLiteral("Solid"), 64);
    SetNearestSelect(list, def);
    return list;
}

TArcOptionList SetNumThreads(const TFormatInfo &format, int32_t method, int32_t processors)
{
    TArcOptionList list;
    if (!format.MultiThread)
        return list;
    int32_t limit = 1;
    // Zip is tested before the method, so its limit holds even when LZMA is chosen. A method not
    // named here keeps one thread.
    if (format.ArcType == atZip)
        limit = 128;
    else if (method == kLZMA)
        limit = 2;
    else if (method == kLZMA2 || method == kBZip2)
        limit = 32;
    // Offers up to twice the processor count within the limit: with 4 processors LZMA2 gets 1 to
    // 8, LZMA only 1 and 2.
    for (int32_t n = 1; n <= 2 * processors && n <= limit; ++n)
        Add(list, QString::number(n), n);
    list.ItemIndex = list.Entries.isEmpty() ? -1 : 0;
    for (int32_t i = list.Count() - 1; i >= 0; --i) {
        // Preselects one thread per processor, or the highest count offered if the limit is lower.
        if (list.Entries[i].Value <= processors) {
            list.ItemIndex = i;
            break;
        }
    }
    return list;
}

QString NumThreadsLabel(int32_t processors)
{
    return QStringLiteral("/ ") + QString::number(processors);
}

TArcOptionList SetEncryptionMethod(const TFormatInfo &format)
{
    TArcOptionList list;
    if (format.ArcType == at7z) {
        // The value has a meaning only together with the format: AES-256 is 0 for 7z but 1 for
        // Zip, where 0 is ZipCrypto.
        Add(list, QStringLiteral("AES-256"), 0);
    } else if (format.ArcType == atZip) {
        Add(list, QStringLiteral("ZipCrypto"), 0);
        Add(list, QStringLiteral("AES-256"), 1);
    }
    list.ItemIndex = list.Entries.isEmpty() ? -1 : 0;
    return list;
}

int64_t SolidBlockSizeBytes(int64_t value)
{
    // Turns a value of the SetSolidBlockSize list into bytes: 24 gives 16777216 (16 MB). The
    // "Solid" entry (64) becomes -1 for no limit; 0 and unlisted values become 0, not solid.
    if (value >= 20 && value <= 36)
        return int64_t(1) << value;
    if (value == 64)
        return -1;
    return 0;
}

TArcControlsEnabled CheckControlsEnable(const TFormatInfo &format)
{
    TArcControlsEnabled e;
    e.SolidBlock = format.Solid;
    e.NumThreads = format.MultiThread;
    // Compares the name in the format table, so renaming that entry would change the result here.
    e.CreateTarBefore = format.Name != QLatin1String("Tar");
    e.Password = format.Encrypt;
    e.EncryptFileNames = format.EncryptFileNames;
    return e;
}

QString SetArchiveName(const QString &dstFilenameMask, const TFormatInfo &format, bool tarFirst)
{
    QString newExt = tarFirst ? format.ExtensionTar : format.Extension;

    // The extension is looked for in the name part only: a dot in a folder
    // name is no extension.
    const qsizetype nameStart = dstFilenameMask.lastIndexOf(u'/') + 1;
    const qsizetype dot = dstFilenameMask.lastIndexOf(u'.');
    // Without any dot the position is -1 and nameStart at least 0, so this is false as well.
    const bool hasExt = dot >= nameStart;
    const QString body = hasExt ? dstFilenameMask.left(dot) : dstFilenameMask;
    QString ownExt = hasExt ? dstFilenameMask.mid(dot) : QString();
    // A mask ending in ".*" names no real extension; clearing it keeps the asterisk out of the
    // result.
    if (ownExt == QLatin1String(".*"))
        ownExt.clear();

    // A ".*" in the format's extension stands for the file's own one. "a.txt" becomes "a.txt.bz2"
    // with BZip2 but "a.zip" with Zip, which has no placeholder. With tarFirst it becomes
    // "a.tbz2".
    if (newExt.contains(QLatin1String(".*")))
        newExt = ownExt + newExt.mid(2);
    return body + newExt;
}

// Builds no lists yet; FormatChanged has to run first to fill them.
TArcCreationOptions::TArcCreationOptions(int32_t processors) : Processors(processors) {}

const TFormatInfo &TArcCreationOptions::Format() const
{
    // An index out of range falls back to the first format, so the reference is always to a table
    // entry.
    const int32_t i = FormatIndex >= 0 && FormatIndex < Cg_FormatsCount ? FormatIndex : 0;
    return Cg_Formats[i];
}

int32_t TArcCreationOptions::Level() const
{
    return static_cast<int32_t>(Levels.SelectedValue(-1));
}

int32_t TArcCreationOptions::Method() const
{
    return static_cast<int32_t>(Methods.SelectedValue(-1));
}

void TArcCreationOptions::RebuildMethodDependants()
{
    Dictionaries = SetDictionary(Level(), Method());
    Orders = SetOrder(Level(), Method());
    // Reads the selection of Dictionaries, so it must come after the rebuild above. Levels and
    // Methods must already be current when this method is called.
    SolidBlocks = SetSolidBlockSize(Format(), Level(), Dictionaries);
    Threads = SetNumThreads(Format(), Method(), Processors);
}

void TArcCreationOptions::FormatChanged(int32_t formatIndex, int32_t rememberedLevel)
{
    FormatIndex = formatIndex >= 0 && formatIndex < Cg_FormatsCount ? formatIndex : 0;
    Levels = SetLevel(Format(), rememberedLevel);
    Methods = SetMethod(Format());
    // Takes level and method from the two lists just built; called earlier, it would work with
    // those of the previous format.
    RebuildMethodDependants();
    Enabled = CheckControlsEnable(Format());
    EncryptionMethods = SetEncryptionMethod(Format());
}

void TArcCreationOptions::LevelChanged(int32_t itemIndex)
{
    Levels.ItemIndex = itemIndex;
    // A new level starts again from the format's default method.
    Methods = SetMethod(Format());
    // Dictionary, order, solid block and thread selections return to their defaults too, since
    // their lists are built anew.
    RebuildMethodDependants();
}

void TArcCreationOptions::MethodChanged(int32_t itemIndex)
{
    Methods.ItemIndex = itemIndex;
    RebuildMethodDependants();
}

void TArcCreationOptions::DictionaryChanged(int32_t itemIndex)
{
    Dictionaries.ItemIndex = itemIndex;
    // Only the solid block default depends on the dictionary, so the order and thread choices are
    // left alone. A solid block size picked before is replaced by the new default.
    SolidBlocks = SetSolidBlockSize(Format(), Level(), Dictionaries);
}

void TArcCreationOptions::OrderChanged(int32_t itemIndex)
{
    Orders.ItemIndex = itemIndex;
    SolidBlocks = SetSolidBlockSize(Format(), Level(), Dictionaries);
}

int32_t GetNumberOfProcessors()
{
    // Qt counts logical processors and reports 1 when it cannot tell, so SetNumThreads has at
    // least one entry to offer.
    return QThread::idealThreadCount();
}
