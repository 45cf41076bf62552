// The records of a folder comparison: one item per listed entry of a side,
// one pair record per row of the two trees, and the marks a user sets on a
// row. In their own namespace: the folder tabs have a record of the same name.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace TLFolderDiff {

// Where a compared item exists. esUnk: a folder involved was not listed,
// so nothing can be said.
enum TExistenceInSide : uint8_t { esUnk = 0, esLeft = 1, esRight = 2, esBoth = 3 };

// The mark of a row; the numbers are also the tags of the frame's actions.
enum TOperationTodo : uint8_t {
    otNone = 0,
    otCopyLTR = 1,
    otCopyRTL = 2,
    otMoveLTR = 3,
    otMoveRTL = 4,
    otDelLeft = 5,
    otDelRight = 6,
    otDelBoth = 7,
    otCompare = 8,
    otQuickViewLeft = 9,
    otQuickViewRight = 10,
    otEditLeft = 11,
    otEditRight = 12,
};

// Bits of TFolderDiffItem::CommentID.
enum : uint8_t {
    cidBoth = 0x01,          // items on both sides; exactly 0x01 = identical
    cidRightOnly = 0x02,
    cidLeftOnly = 0x04,
    cidContent = 0x08,       // contents differ (or could not be compared: see CompareFailed)
    cidSize = 0x10,
    cidDate = 0x20,
    cidNameCase = 0x40,
    cidContentSkipped = 0x80, // link, hard link or online-only: content not compared
};

struct TFolderDiffItem;

// One listed entry of one side.
struct TFolderItem
{
    QString AbsolutePath;           // listed folder + "/" + Name
    QString RelativePath;           // below the compared root, "/"-separated
    QString RelativePathForCompare; // the pairing key: RelativePath, "/" + it for a folder
    QString Name;
    int64_t Size = 0;               // -1 for a folder
    int64_t ModDate = 0;            // last-write time, ns since the Unix epoch (full resolution)
    uint32_t CRC32Content = 0;      // not used by the comparison
    bool IsFolder = false;
    bool IsSysOrHidden = false;
    bool IsLink = false;            // a symbolic link (the listing never follows one into a folder
                                    // when links are ignored)
    uint32_t HardLinks = 1;         // st_nlink
    TFolderItem *ParentItem = nullptr;
    bool InternalHit = false;
    bool FolderCrawled = false;
    TFolderItem *PairedItem = nullptr;     // the item of the other side it was paired with
    TFolderDiffItem *DiffItem = nullptr;   // the record that took it
};

// One compared pair: one row in both trees.
struct TFolderDiffItem
{
    TOperationTodo OperationTodo = otNone;
    TExistenceInSide Existence = esUnk;
    bool Modified = false;
    bool IsFolder = false;
    uint8_t CommentID = 0;
    // The content comparison failed (a read or open error): the pair is
    // shown as different (cidContent) and never as identical.
    bool CompareFailed = false;
    QString DisplayName;
    TFolderDiffItem *ParentItem = nullptr;
    std::vector<TFolderDiffItem *> ChildrenItems; // owned by the comparison's record list
    int IconIndex = -1;
    TFolderItem *FolderItem1 = nullptr;
    TFolderItem *FolderItem2 = nullptr;
    bool IsVisible = true;
};

} // namespace TLFolderDiff
