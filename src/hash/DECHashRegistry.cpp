// Registration of every hash class, in the published order. Two of that list
// are left out: the password hash (nothing in the program derives keys) and
// the first version of Whirlpool (its random S-box cannot be generated, and
// nothing uses that version), so the registry holds 36 classes.
#include "hash/DECHashBase.h"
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
    List.RegisterClass(THash_SHA3_224::Class());
    List.RegisterClass(THash_SHA3_256::Class());
    List.RegisterClass(THash_SHA3_384::Class());
    List.RegisterClass(THash_SHA3_512::Class());
    List.RegisterClass(THash_Keccak_224::Class());
    List.RegisterClass(THash_Keccak_256::Class());
    List.RegisterClass(THash_Keccak_384::Class());
    List.RegisterClass(THash_Keccak_512::Class());
    List.RegisterClass(THash_Shake128::Class());
    List.RegisterClass(THash_Shake256::Class());
    List.RegisterClass(THash_Haval128::Class());
    List.RegisterClass(THash_Haval160::Class());
    List.RegisterClass(THash_Haval192::Class());
    List.RegisterClass(THash_Haval224::Class());
    List.RegisterClass(THash_Haval256::Class());
    List.RegisterClass(THash_Tiger::Class());
    List.RegisterClass(THash_Panama::Class());
    List.RegisterClass(THash_Whirlpool1::Class());
    // Whirlpool-0 would come here; its random S-box cannot be generated, and
    // nothing in the program uses that first version.
    List.RegisterClass(THash_WhirlpoolT::Class());
    List.RegisterClass(THash_Square::Class());
    List.RegisterClass(THash_Snefru128::Class());
    List.RegisterClass(THash_Snefru256::Class());
    List.RegisterClass(THash_Sapphire::Class());
}
