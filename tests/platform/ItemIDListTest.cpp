/*
 * Checks item ID lists, byte strings made of elements that each begin with a 16-bit count and end
 * in a zero count. The tests pin the exact bytes, the operations that copy, join, shorten and
 * compare lists, and the validation that raw bytes pass before they become a list. Lists are
 * allocated by the IL functions and must go back through ILFree, which the small holder type here
 * takes care of.
 */
#include "platform/shellns/TLItemIDList.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Owns one list and frees it at the end of the scope, also when an ASSERT leaves the test early.
// Copying is disabled because two holders would free the same list.
struct TList
{
    PItemIDList P;
    explicit TList(PItemIDList p) : P(p) {}
    ~TList() { ILFree(P); }
    TList(const TList &) = delete;
    TList &operator=(const TList &) = delete;
};

// Builds a list from a virtual folder followed by one name element per string. ILCombine returns a
// new list, so both inputs are freed in each round. The caller owns the result; with no names it
// is the folder alone.
PItemIDList Path(std::initializer_list<const char *> names)
{
    PItemIDList list = ILCreateVirtualFolder(QUuid(QStringLiteral("{20D04FE0-3AEA-1069-A2D8-08002B30309D}")));
    for (const char *n : names) {
        PItemIDList e = ILCreateElement(ikName, QByteArray(n));
        PItemIDList c = ILCombine(list, e);
        ILFree(list);
        ILFree(e);
        list = c;
    }
    return list;
}

TEST(ItemIDList, ByteFormat)
{
    TList e(ILCreateElement(ikName, QByteArray("abc\xFF", 4)));
    const QByteArray raw = ILToBytes(e.P);
    // The count 7 is stored low byte first and covers itself: 2 count bytes, 1 kind byte and 4
    // payload bytes. The zero count that ends the list brings the total to 9.
    EXPECT_EQ(raw, QByteArray("\x07\x00\x03" "abc\xFF\x00\x00", 9));
    EXPECT_EQ(ILGetSize(e.P), 9u);
    EXPECT_EQ(ILElementKind(e.P), ikName);
    EXPECT_EQ(ILElementPayload(e.P), QByteArray("abc\xFF", 4));

    TList empty(ILCreateEmpty());
    EXPECT_EQ(ILToBytes(empty.P), QByteArray("\x00\x00", 2));
    EXPECT_TRUE(ILIsEmpty(empty.P));
    EXPECT_TRUE(ILIsEmpty(nullptr));
    EXPECT_EQ(ILGetSize(nullptr), 0u);

    const QUuid g(QStringLiteral("{645FF040-5081-101B-9F08-00AA002F954E}"));
    TList v(ILCreateVirtualFolder(g));
    // 2 count bytes, 1 kind byte and 16 bytes of GUID.
    EXPECT_EQ(ILElementSize(v.P), 19);
    EXPECT_EQ(ILElementGuid(v.P), g);
    EXPECT_TRUE(ILElementGuid(e.P).isNull());
}

TEST(ItemIDList, StructureOperations)
{
    TList deep(Path({"usr", "share", "doc"}));
    // The virtual folder counts too: one element plus three names.
    EXPECT_EQ(ILGetCount(deep.P), 4);
    TList clone(ILClone(deep.P));
    EXPECT_TRUE(ILIsEqual(clone.P, deep.P));
    EXPECT_NE(clone.P, deep.P);

    PCItemIDList last = ILFindLastID(deep.P);
    EXPECT_EQ(ILElementPayload(last), QByteArray("doc"));
    EXPECT_GT(reinterpret_cast<const char *>(last), reinterpret_cast<const char *>(deep.P)) << "points into the list";

    TList parent(ILClone(deep.P));
    // Shortens the list in place, hence the clone; deep is still needed whole below.
    ASSERT_TRUE(ILRemoveLastID(parent.P));
    // With true as the last argument only the direct parent passes; with false a more distant
    // ancestor does too.
    EXPECT_TRUE(ILIsParent(parent.P, deep.P, true));
    TList top(Path({}));
    EXPECT_TRUE(ILIsParent(top.P, deep.P, false));
    EXPECT_FALSE(ILIsParent(top.P, deep.P, true));
    EXPECT_FALSE(ILIsParent(deep.P, deep.P, false)) << "a list is not its own parent";
    // "shared" begins with "share", so a comparison by text prefix instead of whole elements could
    // be misled here.
    TList other(Path({"usr", "shared"}));
    EXPECT_FALSE(ILIsParent(other.P, deep.P, false));

    TList first(ILCloneFirst(deep.P));
    EXPECT_EQ(ILGetCount(first.P), 1);
    TList combined(ILCombine(parent.P, ILFindLastID(deep.P)));
    EXPECT_TRUE(ILIsEqual(combined.P, deep.P));

    TList empty(ILCreateEmpty());
    EXPECT_FALSE(ILRemoveLastID(empty.P));
    // The cast selects the overload for constant lists, as a bare nullptr would not say which one
    // is meant.
    EXPECT_EQ(ILFindLastID(static_cast<PCItemIDList>(nullptr)), nullptr);
    EXPECT_TRUE(ILIsEqual(nullptr, nullptr));
    EXPECT_FALSE(ILIsEqual(empty.P, nullptr));
}

TEST(ItemIDList, OnlyWellFormedBytesBecomeLists)
{
    // A count includes its own two bytes, so 1 is impossible while 2 is an element without
    // content. The terminator must be complete and must be the last thing in the buffer.
    struct TCase
    {
        const char *Label;
        QByteArray Bytes;
        bool Valid;
    } cases[] = {
        {"empty list", QByteArray("\x00\x00", 2), true},
        {"one element", QByteArray("\x03\x00\x03\x00\x00", 5), true},
        {"bare count-only element", QByteArray("\x02\x00\x00\x00", 4), true},
        {"nothing", QByteArray(), false},
        {"one byte", QByteArray("\x00", 1), false},
        {"count of one", QByteArray("\x01\x00\x00\x00", 4), false},
        {"count past the end", QByteArray("\x09\x00\x03\x00\x00", 5), false},
        {"no terminator", QByteArray("\x03\x00\x03", 3), false},
        {"bytes after the terminator", QByteArray("\x00\x00\x07", 3), false},
        {"half terminator", QByteArray("\x03\x00\x03\x00", 4), false},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(ILIsValidBytes(c.Bytes.constData(), size_t(c.Bytes.size())), c.Valid) << c.Label;
        PItemIDList p = ILFromBytes(c.Bytes);
        EXPECT_EQ(p != nullptr, c.Valid) << c.Label;
        if (p) {
            EXPECT_EQ(ILToBytes(p), c.Bytes) << c.Label;
        }
        ILFree(p);
    }
    // The count field ends at 65535, so creation fails instead of wrapping round.
    EXPECT_EQ(ILCreateElement(ikName, QByteArray(70000, 'x')), nullptr) << "too long for a 16-bit count";
}

} // namespace
