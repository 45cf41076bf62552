/*
 * Holds the constant table of algorithms and derives every result name from it, so a name is
 * spelled in one place only. Rows are found by using the enumerator as an index, which means the
 * table must keep exactly the order of THashAlgo. A missing row would still compile and leave a
 * zeroed entry with a null name at the end, while one too many is a compile error. The table
 * consists of constants and is ready before any code runs, whereas the C_ strings are built during
 * start-up.
 */
#include "hashtool/HashCatalogue.h"

namespace {

// clang-format off
const std::array<THashCatalogueRow, kHashAlgoCount> kCatalogue = {{
    {haCRC16, u"CRC (16)", "CRC16", 4, true},
    {haCRC32, u"CRC (32)", "CRC32", 8, false},
    {haHaval128, u"Haval (128)", "Haval128", 32, false},
    {haHaval160, u"Haval (160)", "Haval160", 40, false},
    {haHaval192, u"Haval (192)", "Haval192", 48, false},
    {haHaval224, u"Haval (224)", "Haval224", 56, false},
    {haHaval256, u"Haval (256)", "Haval256", 64, false},
    {haMD2, u"MD2 (128)", "MD2", 32, false},
    {haMD4, u"MD4 (128)", "MD4", 32, false},
    {haMD5, u"MD5 (128)", "MD5", 32, true},
    {haPanama, u"Panama (256)", "Panama", 64, false},
    {haRipeMD128, u"Ripe MD (128)", "RipeMD128", 32, false},
    {haRipeMD160, u"Ripe MD (160)", "RipeMD160", 40, false},
    {haRipeMD256, u"Ripe MD (256)", "RipeMD256", 64, false},
    {haRipeMD320, u"Ripe MD (320)", "RipeMD320", 80, false},
    // The names keep their historical bit counts; the values are longer:
    // Sapphire gives its full 64 bytes, Tiger its 192 bits.
    {haSapphire, u"Sapphire (128)", "Sapphire", 128, false},
    {haSHA1, u"SHA-1 (160)", "SHA1", 40, true},
    {haSHA256, u"SHA-2 (256)", "SHA256", 64, true},
    {haSHA384, u"SHA-2 (384)", "SHA384", 96, false},
    {haSHA512, u"SHA-2 (512)", "SHA512", 128, true},
    {haSHA3_256, u"SHA-3 (256)", "SHA3_256", 64, true},
    {haSHA3_384, u"SHA-3 (384)", "SHA3_384", 96, false},
    {haSHA3_512, u"SHA-3 (512)", "SHA3_512", 128, true},
    {haSnefru128, u"Snefru (128)", "Snefru128", 32, false},
    {haSnefru256, u"Snefru (256)", "Snefru256", 64, false},
    {haSquare, u"Square (128)", "Square", 32, false},
    {haTiger, u"Tiger (128)", "Tiger", 48, false},
    {haWhirlpool, u"Whirlpool (512)", "Whirlpool", 128, false},
    {haWhirlpool1, u"Whirlpool1 (512)", "Whirlpool1", 128, false},
}};
// clang-format on

} // namespace

// Hands out the table itself, not a copy; the reference stays valid for the whole run, and row i
// is the one whose Algo equals i.
const std::array<THashCatalogueRow, kHashAlgoCount> &HashCatalogue()
{
    return kCatalogue;
}

QString HashResultName(THashAlgo algo)
{
    // The index is not checked, so algo must lie between 0 and kHashAlgoCount - 1. For example,
    // haSHA256 is 17 and picks "SHA-2 (256)". The text is read up to its terminating zero and
    // copied into a new string.
    return QString::fromUtf16(kCatalogue[algo].Name);
}

// These must be defined below the table's header, whose extern declaration gives the constants
// external linkage. Initialisers of static objects in other source files may run earlier and find
// them still empty; HashResultName does not have that problem. A new algorithm needs its entry
// here and in the header's list.
const QString C_CRC16_NAME = HashResultName(haCRC16), C_CRC32_NAME = HashResultName(haCRC32),
              C_Haval128_NAME = HashResultName(haHaval128), C_Haval160_NAME = HashResultName(haHaval160),
              C_Haval192_NAME = HashResultName(haHaval192), C_Haval224_NAME = HashResultName(haHaval224),
              C_Haval256_NAME = HashResultName(haHaval256), C_MD2_NAME = HashResultName(haMD2),
              C_MD4_NAME = HashResultName(haMD4), C_MD5_NAME = HashResultName(haMD5),
              C_Panama_NAME = HashResultName(haPanama), C_RipeMD128_NAME = HashResultName(haRipeMD128),
              C_RipeMD160_NAME = HashResultName(haRipeMD160), C_RipeMD256_NAME = HashResultName(haRipeMD256),
              C_RipeMD320_NAME = HashResultName(haRipeMD320), C_Sapphire_NAME = HashResultName(haSapphire),
              C_SHA1_NAME = HashResultName(haSHA1), C_SHA256_NAME = HashResultName(haSHA256),
              C_SHA384_NAME = HashResultName(haSHA384), C_SHA512_NAME = HashResultName(haSHA512),
              C_SHA3_256_NAME = HashResultName(haSHA3_256), C_SHA3_384_NAME = HashResultName(haSHA3_384),
              C_SHA3_512_NAME = HashResultName(haSHA3_512), C_Snefru128_NAME = HashResultName(haSnefru128),
              C_Snefru256_NAME = HashResultName(haSnefru256), C_Square_NAME = HashResultName(haSquare),
              C_Tiger_NAME = HashResultName(haTiger), C_Whirlpool_NAME = HashResultName(haWhirlpool),
              C_Whirlpool1_NAME = HashResultName(haWhirlpool1);
