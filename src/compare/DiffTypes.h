// Records and enumerations shared by the diff engine and the compare tools.
#pragma once

#include <QtGlobal>

enum TChangeKind : quint8 {
    ckNone = 0,   // the two elements match
    ckAdd = 1,    // only in sequence 2
    ckDelete = 2, // only in sequence 1
    ckModify = 3, // an element of sequence 1 replaced by one of sequence 2
};

enum TDiffAlgorithm : quint8 {
    algND = 0,
    algNP = 1,
};

// One aligned position of the result. Positions are 0-based for key lists
// and 1-based for strings; an addition carries the last consumed position of
// sequence 1 (a deletion: of sequence 2).
struct TCompareRec {
    TChangeKind Kind = ckNone;
    qint32 oldIndex1 = -1;
    qint32 oldIndex2 = -1;
    // The two elements: code units for strings, keys for lists. They share
    // one storage, as the record is copied millions of times for big files.
    union {
        struct {
            char16_t chr1;
            char16_t chr2;
        };
        struct {
            quint32 int1;
            quint32 int2;
        };
    };
    TCompareRec() : int1(0), int2(0) {}
};

struct TDiffStats {
    qint32 matches = 0;
    qint32 adds = 0;
    qint32 deletes = 0;
    qint32 modifies = 0;
};

// One sub-problem waiting on the engine's stack.
struct TDiffVars {
    qint32 offset1 = 0;
    qint32 offset2 = 0;
    qint32 len1 = 0;
    qint32 len2 = 0;
};

// The diagonal arrays are indexed -MAX_DIAGONAL .. MAX_DIAGONAL, so a
// sequence holds at most MAX_DIAGONAL - 1 elements.
constexpr qint32 MAX_DIAGONAL = 0xFFFFFF;
