// The class or CRC preset behind each catalogue row.
#include "hashtool/HashCatalogue.h"

#include "hash/DECCRC.h"
#include "hash/DECHashBase.h"
#include "hash/DECUtil.h"

#include "hash/DECHashHaval.h"
#include "hash/DECHashMD.h"
#include "hash/DECHashPanama.h"
#include "hash/DECHashSHA.h"
#include "hash/DECHashSHA3.h"
#include "hash/DECHashSapphire.h"
#include "hash/DECHashSnefru.h"
#include "hash/DECHashSquare.h"
#include "hash/DECHashTiger.h"
#include "hash/DECHashWhirlpool.h"

#include <climits>

namespace {

// Keeps the running CRC state in FDef between calls, so Init has to come before the first Calc,
// and each file needs its own Init.
class TCRCCalculator final : public THashCalculator
{
public:
    TCRCCalculator(TCRCType type, int digits) : FType(type), FDigits(digits) {}
    void Init() override { CRCInit(FDef, FType); }
    void Calc(const uint8_t *data, size_t size) override { CRCCode(FDef, data, uint32_t(size)); }
    // Pads with leading zeros to the fixed width, as small values would otherwise give shorter
    // text: 0x1F with four digits becomes "001F". The conversion yields lower-case letters, hence
    // toUpper.
    QString Done() override { return QStringLiteral("%1").arg(CRCDone(FDef), FDigits, 16, QLatin1Char('0')).toUpper(); }

private:
    TCRCDef FDef{};
    TCRCType FType;
    int FDigits;
};

// Adapts a hash class to the calculator interface. THash is held by value, so it must be
// default-constructible and offer Init, Calc, Done and DigestAsString.
template <class THash> class TClassCalculator final : public THashCalculator
{
public:
    void Init() override { FHash.Init(); }
    void Calc(const uint8_t *data, size_t size) override
    {
        // The classes take at most INT32_MAX bytes a call; the worker's blocks are far smaller.
        while (size > 0) {
            // The minimum is taken before narrowing, so a large size cannot turn negative. A block
            // of 3,000,000,000 bytes goes in as 2,147,483,647 and then 852,516,353; an empty block
            // makes no call.
            const int32_t n = int32_t(std::min<size_t>(size, INT32_MAX));
            FHash.Calc(data, n);
            data += n;
            size -= size_t(n);
        }
    }
    QString Done() override
    {
        // Has to precede DigestAsString, which reads the finished digest. At two characters per
        // byte, the 64 bytes of Whirlpool give the 128 digits its catalogue row states.
        FHash.Done();
        return FHash.DigestAsString(TFormat_HEX::Class());
    }

private:
    THash FHash;
};

template <class THash> std::unique_ptr<THashCalculator> Make()
{
    return std::make_unique<TClassCalculator<THash>>();
}

} // namespace

// The caller owns the new calculator and must call Init before feeding it. Because of the default
// branch, compilers normally give no warning for an enumerator without a case; such a row simply
// yields null.
std::unique_ptr<THashCalculator> CreateHashCalculator(THashAlgo algo)
{
    switch (algo) {
    case haCRC16:
        // The second argument is the text width and has to agree with Digits in the catalogue row:
        // 4 here, 8 for the 32-bit CRC.
        return std::make_unique<TCRCCalculator>(CRC_16CCITT, 4);
    case haCRC32:
        return std::make_unique<TCRCCalculator>(CRC_32CCITT, 8);
    case haHaval128:
        return Make<THash_Haval128>();
    case haHaval160:
        return Make<THash_Haval160>();
    case haHaval192:
        return Make<THash_Haval192>();
    case haHaval224:
        return Make<THash_Haval224>();
    case haHaval256:
        return Make<THash_Haval256>();
    case haMD2:
        return Make<THash_MD2>();
    case haMD4:
        return Make<THash_MD4>();
    case haMD5:
        return Make<THash_MD5>();
    case haRipeMD128:
        return Make<THash_RipeMD128>();
    case haRipeMD160:
        return Make<THash_RipeMD160>();
    case haRipeMD256:
        return Make<THash_RipeMD256>();
    case haRipeMD320:
        return Make<THash_RipeMD320>();
    case haPanama:
        return Make<THash_Panama>();
    case haSapphire:
        return Make<THash_Sapphire>();
    case haSHA1:
        return Make<THash_SHA1>();
    case haSHA256:
        return Make<THash_SHA256>();
    case haSHA384:
        return Make<THash_SHA384>();
    case haSHA512:
        return Make<THash_SHA512>();
    case haSHA3_256:
        return Make<THash_SHA3_256>();
    case haSHA3_384:
        return Make<THash_SHA3_384>();
    case haSHA3_512:
        return Make<THash_SHA3_512>();
    case haSnefru128:
        return Make<THash_Snefru128>();
    case haSnefru256:
        return Make<THash_Snefru256>();
    case haSquare:
        return Make<THash_Square>();
    case haTiger:
        return Make<THash_Tiger>();
    case haWhirlpool:
        // The plain Whirlpool row uses the Whirlpool-T class and the Whirlpool1 row the final
        // version; exchanging them would change the values published under both names.
        return Make<THash_WhirlpoolT>();
    case haWhirlpool1:
        return Make<THash_Whirlpool1>();
    default:
        return nullptr;
    }
}

bool HashAlgoAvailable(THashAlgo algo)
{
    // Builds a calculator and discards it at once, so the answer cannot drift from the switch
    // above, at the cost of constructing one hash object per call.
    return CreateHashCalculator(algo) != nullptr;
}
