// The Keccak sponge: SHA-3, Keccak and SHAKE against the published values,
// the relation between Keccak and SHA-3, feeding in pieces, final bits and
// the refusals.
#include "HashTestSupport.h"
#include "hash/DECHashSHA3.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using hashtest::HexOf;

QString Hex(const QByteArray &Bytes)
{
    return QString::fromLatin1(Bytes.toHex().toUpper());
}

// The examples of FIPS 202 and the Keccak team's values for the submission's padding.
TEST(DECHashSHA3, PublishedVectors)
{
    const QByteArray a3(200, char(0xA3));
    const struct
    {
        TDECHashClass Class;
        QByteArray Message;
        const char *Digest;
    } vectors[] = {
        {THash_SHA3_224::Class(), "", "6B4E03423667DBB73B6E15454F0EB1ABD4597F9A1B078E3F5B5A6BC7"},
        {THash_SHA3_224::Class(), "abc", "E642824C3F8CF24AD09234EE7D3C766FC9A3A5168D0C94AD73B46FDF"},
        {THash_SHA3_224::Class(), a3, "9376816ABA503F72F96CE7EB65AC095DEEE3BE4BF9BBC2A1CB7E11E0"},
        {THash_SHA3_256::Class(), "", "A7FFC6F8BF1ED76651C14756A061D662F580FF4DE43B49FA82D80A4B80F8434A"},
        {THash_SHA3_256::Class(), "abc", "3A985DA74FE225B2045C172D6BD390BD855F086E3E9D525B46BFE24511431532"},
        {THash_SHA3_256::Class(), a3, "79F38ADEC5C20307A98EF76E8324AFBFD46CFD81B22E3973C65FA1BD9DE31787"},
        {THash_SHA3_384::Class(), "",
         "0C63A75B845E4F7D01107D852E4C2485C51A50AAAA94FC61995E71BBEE983A2AC3713831264ADB47FB6BD1E058D5F004"},
        {THash_SHA3_384::Class(), "abc",
         "EC01498288516FC926459F58E2C6AD8DF9B473CB0FC08C2596DA7CF0E49BE4B298D88CEA927AC7F539F1EDF228376D25"},
        {THash_SHA3_384::Class(), a3,
         "1881DE2CA7E41EF95DC4732B8F5F002B189CC1E42B74168ED1732649CE1DBCDD76197A31FD55EE989F2D7050DD473E8F"},
        {THash_SHA3_512::Class(), "",
         "A69F73CCA23A9AC5C8B567DC185A756E97C982164FE25859E0D1DCC1475C80A615B2123AF1F5F94C11E3E9402C3AC558F500199D95B6D"
         "3E301758586281DCD26"},
        {THash_SHA3_512::Class(), "abc",
         "B751850B1A57168A5693CD924B6B096E08F621827444F70D884F5D0240D2712E10E116E9192AF3C91A7EC57647E3934057340B4CF408D"
         "5A56592F8274EEC53F0"},
        {THash_SHA3_512::Class(), a3,
         "E76DFAD22084A8B1467FCF2FFA58361BEC7628EDF5F3FDC0E4805DC48CAEECA81B7C13C30ADF52A3659584739A2DF46BE589C51CA1A4A"
         "8416DF6545A1CE8BA00"},
        {THash_Keccak_256::Class(), "", "C5D2460186F7233C927E7DB2DCC703C0E500B653CA82273B7BFAD8045D85A470"},
        {THash_Keccak_256::Class(), "abc", "4E03657AEA45A94FC7D47BA826C8D667C0D1E6E33A64A036EC44F58FA12D6C45"},
    };
    for (const auto &v : vectors) {
        EXPECT_EQ(HexOf(v.Class, v.Message), v.Digest)
            << v.Class->ClassName() << " of " << v.Message.size() << " bytes";
        // The same, fed in pieces of random sizes around the rate.
        EXPECT_EQ(hashtest::HexInPieces(v.Class, v.Message, 3), v.Digest) << v.Class->ClassName();
    }

    const struct
    {
        TDECHashClass Class;
        uint16_t Size;
        QByteArray Message;
        const char *Digest;
    } shakes[] = {
        {THash_Shake128::Class(), 32, "", "7F9C2BA4E88F827D616045507605853ED73B8093F6EFBC88EB1A6EACFA66EF26"},
        {THash_Shake128::Class(), 32, "abc", "5881092DD818BF5CF8A3DDB793FBCBA74097D5C526A6D35F97B83351940F2CC8"},
        {THash_Shake256::Class(), 64, "",
         "46B9DD2B0BA88D13233B3FEB743EEB243FCD52EA62B81B82B50C27646ED5762FD75DC4DDD8C0F200CB05019D67B592F6FC821C49479AB"
         "48640292EACB3B7C4BE"},
    };
    for (const auto &s : shakes) {
        auto hash = s.Class->Create();
        static_cast<THash_ShakeBase &>(*hash).SetHashSize(s.Size);
        hash->CalcBytes(s.Message);
        EXPECT_EQ(hash->DigestAsString(TFormat_HEX::Class()), s.Digest) << s.Class->ClassName();
    }
}

// Keccak and SHA-3 differ only by SHA-3's two domain bits 0, 1: Keccak over the
// message followed by those two bits is SHA-3 of the message; and no message
// gives both the same digest.
TEST(DECHashSHA3, KeccakIsSha3WithoutTheDomainBits)
{
    const struct
    {
        TDECHashClass Keccak, Sha3;
    } pairs[] = {{THash_Keccak_224::Class(), THash_SHA3_224::Class()},
                 {THash_Keccak_256::Class(), THash_SHA3_256::Class()},
                 {THash_Keccak_384::Class(), THash_SHA3_384::Class()},
                 {THash_Keccak_512::Class(), THash_SHA3_512::Class()}};
    for (const auto &p : pairs) {
        for (qsizetype size : {0, 1, 71, 72, 103, 104, 135, 136, 143, 144, 1000}) {
            const QByteArray message = hashtest::Bytes(size, unsigned(size));
            const QString sha3 = HexOf(p.Sha3, message);
            EXPECT_NE(HexOf(p.Keccak, message), sha3) << p.Keccak->ClassName() << " " << size;

            auto keccak = p.Keccak->Create();
            static_cast<TDECHashBit &>(*keccak).SetFinalByteLength(2);
            keccak->CalcBytes(message + char(0x02)); // the last byte's two low bits: 0 then 1
            EXPECT_EQ(keccak->DigestAsString(TFormat_HEX::Class()), sha3) << p.Keccak->ClassName() << " " << size;
        }
    }
}

// Trailing message bits: when they leave the queue one bit short of the rate
// the padding needs a block of its own, and when they and SHAKE's four domain
// bits pass a byte the sponge takes a whole byte first. Both are checked
// against Keccak of the same bit string, which has no domain bits (SHAKE256
// and Keccak-256 share their rate).
TEST(DECHashSHA3, FinalBitsAndDomainBitsMeetKeccak)
{
    for (qsizetype size : {0, 1, 130, 134, 135, 136, 300}) {
        const QByteArray message = hashtest::Bytes(size, 11);
        for (uint8_t bits = 1; bits <= 7; ++bits) {
            const uint8_t last = 0x5A & ((1u << bits) - 1);

            // SHA3-256 of message + bits is Keccak-256 of message + bits + "01".
            THash_SHA3_256 sha3;
            sha3.SetFinalByteLength(bits);
            sha3.CalcBytes(message + char(last));
            THash_Keccak_256 keccak;
            const uint32_t withDomain = last | (2u << bits);
            const uint32_t total = bits + 2;
            if (total <= 7) {
                keccak.SetFinalByteLength(uint8_t(total));
                keccak.CalcBytes(message + char(withDomain));
            } else if (total == 8) {
                keccak.CalcBytes(message + char(withDomain));
            } else {
                keccak.SetFinalByteLength(uint8_t(total - 8));
                keccak.CalcBytes(message + char(withDomain & 0xFF) + char(withDomain >> 8));
            }
            EXPECT_EQ(sha3.DigestAsString(TFormat_HEX::Class()), keccak.DigestAsString(TFormat_HEX::Class()))
                << size << " bytes + " << int(bits) << " bits";

            // SHAKE256 (32 bytes) of message + bits is Keccak-256 of message + bits + "1111".
            THash_Shake256 shake;
            shake.SetHashSize(32);
            shake.SetFinalByteLength(bits);
            shake.CalcBytes(message + char(last));
            const uint32_t shakeBits = last | (0xFu << bits);
            const uint32_t shakeTotal = bits + 4;
            THash_Keccak_256 keccak2;
            if (shakeTotal <= 7) {
                keccak2.SetFinalByteLength(uint8_t(shakeTotal));
                keccak2.CalcBytes(message + char(shakeBits));
            } else if (shakeTotal == 8) {
                keccak2.CalcBytes(message + char(shakeBits));
            } else {
                keccak2.SetFinalByteLength(uint8_t(shakeTotal - 8));
                keccak2.CalcBytes(message + char(shakeBits & 0xFF) + char(shakeBits >> 8));
            }
            EXPECT_EQ(Hex(shake.DigestAsBytes()), keccak2.DigestAsString(TFormat_HEX::Class()))
                << size << " bytes + " << int(bits) << " bits";
        }
    }
}

// The sponge's own states and refusals.
TEST(DECHashSHA3, LifecycleAndRefusals)
{
    // Sizes of the classes.
    const struct
    {
        TDECHashClass Class;
        int32_t Digest, Block;
    } sizes[] = {{THash_SHA3_224::Class(), 28, 144},   {THash_SHA3_256::Class(), 32, 136},
                 {THash_SHA3_384::Class(), 48, 104},   {THash_SHA3_512::Class(), 64, 72},
                 {THash_Keccak_224::Class(), 28, 144}, {THash_Keccak_512::Class(), 64, 72},
                 {THash_Shake128::Class(), 0, 168},    {THash_Shake256::Class(), 0, 136}};
    for (const auto &s : sizes) {
        EXPECT_EQ(s.Class->DigestSize(), s.Digest) << s.Class->ClassName();
        EXPECT_EQ(s.Class->BlockSize(), s.Block) << s.Class->ClassName();
    }

    // Calc before the first Init is refused like in every other class.
    for (TDECHashClass c : {THash_SHA3_256::Class(), THash_Keccak_512::Class(), THash_Shake128::Class()}) {
        auto fresh = c->Create();
        try {
            fresh->Calc("abc", 3);
            ADD_FAILURE() << c->ClassName() << " accepted Calc before Init";
        } catch (const EDECHashException &e) {
            EXPECT_EQ(e.Message(), "Hash must be initialized");
        }
    }

    // Calc after Done without Init is refused; a second Done keeps the digest.
    THash_SHA3_256 sha3;
    sha3.Init();
    sha3.Calc("abc", 3);
    sha3.Done();
    const QString digest = sha3.DigestAsString(TFormat_HEX::Class());
    try {
        sha3.Calc("d", 1);
        ADD_FAILURE() << "Calc after Done was accepted";
    } catch (const EDECHashException &e) {
        EXPECT_EQ(e.Message(), "Absorb: number of bits mod 8 <> 0 or squeezing active. Bits: 0, Squeezing: True");
    }
    sha3.Done();
    EXPECT_EQ(sha3.DigestAsString(TFormat_HEX::Class()), digest);
    // Init starts afresh.
    sha3.Init();
    sha3.Calc("abc", 3);
    sha3.Done();
    EXPECT_EQ(sha3.DigestAsString(TFormat_HEX::Class()), digest);

    // SHAKE: no length, no digest; 0 and 8192 bytes are refused; the length survives Init.
    THash_Shake128 shake;
    shake.CalcBytes("abc");
    EXPECT_TRUE(shake.DigestAsBytes().isEmpty());
    try {
        shake.SetHashSize(0);
        ADD_FAILURE() << "HashSize 0 was accepted";
    } catch (const EDECHashException &e) {
        EXPECT_EQ(e.Message(),
                  "Invalid Shake128 algorithm initialization parameters specified: HashSize must not be 0");
    }
    EXPECT_THROW(shake.SetHashSize(8192), std::out_of_range);
    shake.SetHashSize(8191);
    EXPECT_EQ(shake.CalcBytes("abc").size(), 8191);
    shake.SetHashSize(16);
    EXPECT_EQ(Hex(shake.CalcBytes("abc")), "5881092DD818BF5CF8A3DDB793FBCBA7");
    EXPECT_EQ(shake.HashSize(), 16);
    // A longer output begins with the shorter one.
    shake.SetHashSize(200);
    EXPECT_TRUE(
        Hex(shake.CalcBytes("abc")).startsWith("5881092DD818BF5CF8A3DDB793FBCBA74097D5C526A6D35F97B83351940F2CC8"));
}

} // namespace
