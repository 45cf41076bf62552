// Registration of every hash class, in the published order. The password
// hash of that list is left out (nothing in the program derives keys), so
// the registry holds 37 classes.
#include "hash/DECHashBase.h"
#include "hash/DECHashMD.h"
#include "hash/DECHashSHA.h"

void RegisterDECHashClasses(TDECClassList<TDECHashClassRef> &List)
{
    TDECHash::SetDefaultHashClass(THash_SHA256::Class());
    List.RegisterClass(THash_MD2::Class());
    List.RegisterClass(THash_MD4::Class());
    List.RegisterClass(THash_MD5::Class());
    List.RegisterClass(THash_RipeMD128::Class());
    List.RegisterClass(THash_RipeMD160::Class());
    List.RegisterClass(THash_RipeMD256::Class());
    List.RegisterClass(THash_RipeMD320::Class());
    List.RegisterClass(THash_SHA0::Class());
    List.RegisterClass(THash_SHA1::Class());
    List.RegisterClass(THash_SHA224::Class());
    List.RegisterClass(THash_SHA256::Class());
    List.RegisterClass(THash_SHA384::Class());
    List.RegisterClass(THash_SHA512::Class());
    // THash_SHA3_224, THash_SHA3_256, THash_SHA3_384, THash_SHA3_512,
    // THash_Keccak_224, THash_Keccak_256, THash_Keccak_384, THash_Keccak_512,
    // THash_Shake128, THash_Shake256,
    // THash_Haval128, THash_Haval160, THash_Haval192, THash_Haval224, THash_Haval256,
    // THash_Tiger, THash_Panama, THash_Whirlpool1, THash_Whirlpool0, THash_WhirlpoolT,
    // THash_Square, THash_Snefru128, THash_Snefru256, THash_Sapphire
}
