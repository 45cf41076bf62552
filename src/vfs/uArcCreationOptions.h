// The choices the create-archive dialog offers: the table of the formats we
// can write and, derived from the chosen format, level and method, the lists
// of levels, methods, dictionary sizes, word sizes, solid block sizes, thread
// counts and encryption modes, each with its default entry, plus which
// controls are enabled and the archive file name.
//
// Everything here is a pure function of its arguments (the processor count is
// handed in), so a dialog fills its combo boxes from the returned lists and
// tests check the rules without widgets.
#pragma once

#include "vfs/sevenzip/u7zOutArchive.h"
#include "vfs/uArchiveType.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// The method ordinals are the writer's: method sets are bit masks over them.
// A set of methods, bit n for the method of ordinal n.
using TMethodIDSet = uint16_t;
constexpr TMethodIDSet MethodBit(NCompressMethodID::TCompressMethodID id)
{
    return static_cast<TMethodIDSet>(1u << static_cast<unsigned>(id));
}
constexpr bool MethodInSet(TMethodIDSet set, NCompressMethodID::TCompressMethodID id)
{
    return (set & MethodBit(id)) != 0;
}

// One row of the format table.
struct TFormatInfo
{
    QString Name;
    uint32_t LevelsMask; // bit n: level n is offered (only named levels count)
    TArchiveType ArcType;
    TMethodIDSet MethodIDs;
    int32_t NumMethods;
    NCompressMethodID::TCompressMethodID DefaultMethod;
    QString Extension;    // ".*" stands for the source's own extension
    QString ExtensionTar; // used when a TAR archive is made first
    bool Filter;
    bool Solid;
    bool MultiThread;
    bool SFX;
    bool Encrypt;
    bool EncryptFileNames;
    bool MonoFile; // one file only: several items or a folder need a TAR first
};

constexpr int Cg_FormatsCount = 7;
// In list order; the index is what is remembered as the last format.
extern const TFormatInfo Cg_Formats[Cg_FormatsCount];

// One list the dialog shows: entry texts, the value each stands for and the
// selected entry (-1 = none).
struct TArcOptionEntry
{
    QString Caption;
    int64_t Value = 0;
};

struct TArcOptionList
{
    QList<TArcOptionEntry> Entries;
    int32_t ItemIndex = -1;

    int32_t Count() const { return static_cast<int32_t>(Entries.size()); }
    bool HasSelection() const { return ItemIndex >= 0 && ItemIndex < Count(); }
    // Value / text of the selected entry, or the fallback / empty when none is selected.
    int64_t SelectedValue(int64_t fallback = -1) const;
    QString SelectedText() const;
    QStringList Captions() const;
    QList<int64_t> Values() const;
};

// Level names in the current language; empty for a number without a name.
QString LevelName(int32_t level);
// The level number whose name, in the current language, is exactly the text; else -1.
int32_t ConvertLevelStrToLevelInt(const QString &text);
// A remembered level that is not 1, 3, 5, 7 or 9 becomes 5, so Store is never
// reselected from memory.
int32_t NormalizeRememberedLevel(int32_t rememberedLevel);

// Display name of a method ("PPMd" for both PPMd ids).
QString CMethodsNames(NCompressMethodID::TCompressMethodID id);
// The first method, in ordinal order, whose name is exactly the text; else -1.
// "PPMd" therefore always gives kPPMd, also for Zip.
int32_t ConvertMethodStrToMethodID(const QString &text);

// The list builders. Level entries carry the level number as value, method
// entries the id their text converts to, so the dialog need not read texts
// back (which would break after a language change).
TArcOptionList SetLevel(const TFormatInfo &format, int32_t rememberedLevel);
TArcOptionList SetMethod(const TFormatInfo &format);
// Values are bytes. Empty for LZMA2 and the methods without a dictionary choice.
TArcOptionList SetDictionary(int32_t level, int32_t method);
TArcOptionList SetOrder(int32_t level, int32_t method);
// Values: 0 = non-solid, 20..36 = log2 of the block size in bytes, 64 = solid.
TArcOptionList SetSolidBlockSize(const TFormatInfo &format, int32_t level, const TArcOptionList &dictionary);
TArcOptionList SetNumThreads(const TFormatInfo &format, int32_t method, int32_t processors);
TArcOptionList SetEncryptionMethod(const TFormatInfo &format);

// Text of the label beside the thread list.
QString NumThreadsLabel(int32_t processors);

// The solid block value of the list turned into what the writer takes:
// 0 for non-solid, -1 for solid (no limit), else the block size in bytes
// (64-bit: the entries of 4 GB and above do not fit 32 bits).
int64_t SolidBlockSizeBytes(int64_t value);

// Size text of a dictionary entry: MB, KB or bytes, whichever divides exactly.
QString DictionarySizeText(int64_t bytes);

struct TArcControlsEnabled
{
    bool SolidBlock = false;      // list and label
    bool NumThreads = false;      // list and label
    bool CreateTarBefore = false; // "C&reate a TAR before"
    bool Password = false;        // password, confirmation, labels, show box, encryption mode
    bool EncryptFileNames = false;
};
TArcControlsEnabled CheckControlsEnable(const TFormatInfo &format);

// The archive file name for a name mask. tarFirst is "C&reate a TAR before"
// enabled and checked.
QString SetArchiveName(const QString &dstFilenameMask, const TFormatInfo &format, bool tarFirst);

// All lists of the dialog with the rebuild cascade of each change, for a
// dialog to mirror into its controls. The processor count is fixed at
// construction so the rules stay testable.
struct TArcCreationOptions
{
    explicit TArcCreationOptions(int32_t processors);

    int32_t Processors;
    int32_t FormatIndex = -1;
    TArcOptionList Levels;
    TArcOptionList Methods;
    TArcOptionList Dictionaries;
    TArcOptionList Orders;
    TArcOptionList SolidBlocks;
    TArcOptionList Threads;
    TArcOptionList EncryptionMethods;
    TArcControlsEnabled Enabled;

    const TFormatInfo &Format() const;
    int32_t Level() const;  // -1 when no level is selected
    int32_t Method() const; // -1 when no method is selected

    // Each selects the entry and rebuilds what depends on it.
    void FormatChanged(int32_t formatIndex, int32_t rememberedLevel);
    void LevelChanged(int32_t itemIndex);
    void MethodChanged(int32_t itemIndex);
    void DictionaryChanged(int32_t itemIndex);
    void OrderChanged(int32_t itemIndex);

private:
    void RebuildMethodDependants();
};

// Logical processors of this machine.
int32_t GetNumberOfProcessors();
