// Helpers of the hash library's tests.
#pragma once

#include "TestSupport.h"
#include "hash/DECHashBase.h"
#include "hash/DECUtil.h"

#include <QByteArray>
#include <QString>

#include <random>

namespace hashtest {

// The upper-case hexadecimal digest of a whole message.
inline QString HexOf(TDECHashClass Class, const QByteArray &Message)
{
    auto hash = Class->Create();
    hash->CalcBytes(Message);
    return hash->DigestAsString(TFormat_HEX::Class());
}

// The same message fed in pieces of random sizes (fixed seed).
inline QString HexInPieces(TDECHashClass Class, const QByteArray &Message, unsigned Seed)
{
    std::mt19937 random(Seed);
    auto hash = Class->Create();
    hash->Init();
    qsizetype pos = 0;
    while (pos < Message.size()) {
        const int maxPiece = std::uniform_int_distribution<int>(0, 2)(random) == 0 ? 3 : 700;
        const qsizetype piece =
            std::min<qsizetype>(Message.size() - pos, std::uniform_int_distribution<int>(0, maxPiece)(random));
        hash->Calc(Message.constData() + pos, static_cast<int32_t>(piece));
        pos += piece;
    }
    hash->Done();
    return hash->DigestAsString(TFormat_HEX::Class());
}

// Deterministic pseudo-random bytes.
inline QByteArray Bytes(qsizetype Size, unsigned Seed = 7)
{
    std::mt19937 random(Seed);
    QByteArray data(Size, Qt::Uninitialized);
    for (qsizetype i = 0; i < Size; ++i)
        data[i] = static_cast<char>(random() & 0xFF);
    return data;
}

} // namespace hashtest

namespace hashtest {

// An algorithm class that keeps a copy of every block it compresses.
template <class T> class TBlockProbe : public T
{
public:
    QList<QByteArray> Blocks;

protected:
    void DoTransform(const void *Buffer) override
    {
        Blocks.append(QByteArray(static_cast<const char *>(Buffer), this->BlockSize()));
        T::DoTransform(Buffer);
    }
};

} // namespace hashtest

namespace hashtest {

// An algorithm class with its bit counter in reach of the test.
template <class T> class TCounted : public T
{
public:
    uint32_t *Count() { return this->FCount; }
};

} // namespace hashtest
