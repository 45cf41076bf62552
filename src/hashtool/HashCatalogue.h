// The algorithms the hash tool offers, in the order of every result list:
// each row's result name (the column title, the checksum-file extension and
// the name every writer goes by), its check box and settings key, its
// default tick and the length of its value text. Also the record of one
// file to hash and its results, which the window owns and the worker fills.
#pragma once

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

// Catalogue rows; the numbers are the positions in every results array.
enum THashAlgo : int
{
    haCRC16,
    haCRC32,
    haHaval128,
    haHaval160,
    haHaval192,
    haHaval224,
    haHaval256,
    haMD2,
    haMD4,
    haMD5,
    haPanama,
    haRipeMD128,
    haRipeMD160,
    haRipeMD256,
    haRipeMD320,
    haSapphire,
    haSHA1,
    haSHA256,
    haSHA384,
    haSHA512,
    haSHA3_256,
    haSHA3_384,
    haSHA3_512,
    haSnefru128,
    haSnefru256,
    haSquare,
    haTiger,
    haWhirlpool,
    haWhirlpool1,
};
constexpr int kHashAlgoCount = 29;

struct THashCatalogueRow
{
    THashAlgo Algo;
    const char16_t *Name; // the result name, e.g. "SHA-2 (256)"
    const char *Key;      // check box "chk" + Key, and the settings key
    int Digits;           // length of the value text
    bool Default;         // ticked when the settings hold no value
};

const std::array<THashCatalogueRow, kHashAlgoCount> &HashCatalogue();
// The result name of a row, as a string.
QString HashResultName(THashAlgo algo);

// The result names, process-wide, as every writer compares them.
extern const QString C_CRC16_NAME, C_CRC32_NAME, C_Haval128_NAME, C_Haval160_NAME, C_Haval192_NAME, C_Haval224_NAME,
    C_Haval256_NAME, C_MD2_NAME, C_MD4_NAME, C_MD5_NAME, C_Panama_NAME, C_RipeMD128_NAME, C_RipeMD160_NAME,
    C_RipeMD256_NAME, C_RipeMD320_NAME, C_Sapphire_NAME, C_SHA1_NAME, C_SHA256_NAME, C_SHA384_NAME, C_SHA512_NAME,
    C_SHA3_256_NAME, C_SHA3_384_NAME, C_SHA3_512_NAME, C_Snefru128_NAME, C_Snefru256_NAME, C_Square_NAME, C_Tiger_NAME,
    C_Whirlpool_NAME, C_Whirlpool1_NAME;

// One chosen algorithm at work on one file: fed block by block, then asked
// for its value as upper-case hexadecimal text.
class THashCalculator
{
public:
    virtual ~THashCalculator() = default;
    virtual void Init() = 0;
    virtual void Calc(const uint8_t *data, size_t size) = 0;
    // Finishes the value and answers its text.
    virtual QString Done() = 0;
};

// A fresh calculator of a row; null when this build has no class for it.
std::unique_ptr<THashCalculator> CreateHashCalculator(THashAlgo algo);
// Whether this build computes a row (the window offers only those).
bool HashAlgoAvailable(THashAlgo algo);

struct THashResult
{
    QString HashName;
    QString HashValue;
};
using THashResultArray = QList<THashResult>;

// One file to hash.
struct THashInput
{
    QString FileToHash;
    // The file's icon in the small system list; -1 until first shown.
    int32_t IconIndex = -1;
    // Why the file could not be read; empty otherwise.
    QString ErrorMsg;
    // Empty until the worker has finished the file, and for good when it
    // could not be read.
    THashResultArray Hashes;

    // The VirusTotal look-up of the file. Code: -1 asked without answer, -2
    // queued or being analysed, 0 unknown to the service, 1 a report, else
    // the service's code as it came.
    int32_t VTResponseCode = 0;
    int32_t VTPositives = 0;
    int32_t VTTotal = 0;
    // The state picture: 0 flagged by a quarter of the scanners or more, 1
    // clean, 2 unknown or no answer, 3 flagged by fewer than a quarter, 4 busy.
    int32_t VTColIcon = 0;
    // The file's SHA-256 value until an answer gives the report's address.
    QString VTPermalink;
    QString VTVerboseMsg;
    QString VTColText;
    int32_t VTRetrieved = 0;
    // The HTTP status of the failed request that left the file unanswered
    // (0: no exchange took place); tells the rate limit from other failures.
    int32_t VTFailStatus = 0;
};

// The choice of algorithms, by catalogue row.
using THashChoice = std::array<bool, kHashAlgoCount>;
