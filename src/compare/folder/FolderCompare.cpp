#include "compare/folder/FolderCompare.h"

#include "compare/DiffReport.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLPathMatch.h"

#include <QCollator>
#include <QMutex>
#include <QWaitCondition>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TLFolderDiff {

// ---------------------------------------------------------------------------
// Content comparison

TContentResult CompareFileContents(const QString &path1, const QString &path2)
{
    // Non-blocking open: a pipe without a writer would otherwise hang here.
    const int fd1 = NativeOpen(path1, O_RDONLY | O_NONBLOCK);
    if (fd1 < 0)
        return TContentResult::Failed;
    const int fd2 = NativeOpen(path2, O_RDONLY | O_NONBLOCK);
    if (fd2 < 0) {
        ::close(fd1);
        return TContentResult::Failed;
    }
    struct stat st1, st2;
    TContentResult result = TContentResult::Same;
    if (::fstat(fd1, &st1) != 0 || ::fstat(fd2, &st2) != 0 || !S_ISREG(st1.st_mode) || !S_ISREG(st2.st_mode)) {
        // Pipes and devices could block forever or never end.
        result = TContentResult::Failed;
    } else if (st1.st_dev == st2.st_dev && st1.st_ino == st2.st_ino) {
        result = TContentResult::Same; // one file under two names
    } else {
        ::posix_fadvise(fd1, 0, 0, POSIX_FADV_SEQUENTIAL);
        ::posix_fadvise(fd2, 0, 0, POSIX_FADV_SEQUENTIAL);
        constexpr size_t kBlock = 128 * 1024;
        std::unique_ptr<char[]> buf1(new char[kBlock]), buf2(new char[kBlock]);
        // Reads exactly len bytes unless the file ends first; -1 on an error.
        auto readFull = [](int fd, char *buf, size_t len) -> ssize_t {
            size_t got = 0;
            while (got < len) {
                const ssize_t n = ::read(fd, buf + got, len - got);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    return -1;
                }
                if (n == 0)
                    break;
                got += size_t(n);
            }
            return ssize_t(got);
        };
        for (;;) {
            const ssize_t n1 = readFull(fd1, buf1.get(), kBlock);
            const ssize_t n2 = readFull(fd2, buf2.get(), kBlock);
            if (n1 < 0 || n2 < 0) {
                result = TContentResult::Failed;
                break;
            }
            if (n1 != n2 || std::memcmp(buf1.get(), buf2.get(), size_t(n1)) != 0) {
                result = TContentResult::Different;
                break;
            }
            if (n1 == 0)
                break;
        }
    }
    ::close(fd1);
    ::close(fd2);
    return result;
}

// ---------------------------------------------------------------------------
// Pause and abort

struct TFolderCompareControl::TGate
{
    QMutex Lock;
    QWaitCondition Resumed;
    std::atomic<bool> Paused{false};
};

TFolderCompareControl::TFolderCompareControl() : FGate(std::make_shared<TGate>()) {}

void TFolderCompareControl::SetPaused(bool paused)
{
    QMutexLocker lock(&FGate->Lock);
    FGate->Paused.store(paused);
    if (!paused)
        FGate->Resumed.wakeAll();
}

bool TFolderCompareControl::Paused() const { return FGate->Paused.load(); }

bool TFolderCompareControl::CheckPoint()
{
    // An abort asked while paused takes effect only once resumed: the thread
    // makes no progress at all while paused.
    if (FGate->Paused.load(std::memory_order_relaxed)) {
        QMutexLocker lock(&FGate->Lock);
        while (FGate->Paused.load())
            FGate->Resumed.wait(&FGate->Lock);
    }
    return Aborted.load(std::memory_order_relaxed);
}

void TFolderCompareControl::WakeAll()
{
    QMutexLocker lock(&FGate->Lock);
    FGate->Resumed.wakeAll();
}

// ---------------------------------------------------------------------------
// The comparison

struct TFolderCompare::TImpl
{
    TFolderCompare *Owner = nullptr;
    TFolderCompareControl *Control = nullptr;
    bool Aborted = false;
    // Running listing counters of the side being listed.
    uint32_t cntFolders = 0, cntFiles = 0;
    int64_t cntTotSize = 0;
    // Identities (device, inode) of the folders from the root down to the one
    // being listed: a link back to one of them is not followed again.
    std::vector<std::pair<uint64_t, uint64_t>> FolderStack;

    bool Check()
    {
        if (Control->CheckPoint())
            Aborted = true;
        return Aborted;
    }

    void UpdateListingCounts()
    {
        Control->NumberItemsToCompare.store(int(Owner->FFolderItems1.size() + Owner->FFolderItems2.size()),
                                            std::memory_order_relaxed);
        Control->NumberItemsCompared.store(0, std::memory_order_relaxed);
    }

    bool ListFolderContent(int dirFd, const QString &folderPath, const QString &prefix,
                           std::vector<std::unique_ptr<TFolderItem>> &list, TFolderItem *parent);
    void Classify(TFolderDiffItem &D);
};

namespace {

bool IsHiddenName(const QString &name) { return name.startsWith(QLatin1Char('.')); }

int64_t StatTimeNs(const struct stat &st)
{
    return int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

int Depth(const QString &relativePath) { return int(relativePath.count(QLatin1Char('/'))); }

} // namespace

// Lists one folder, open on dirFd (taken over), into list. A symbolic link is
// listed as what it points to (kind, size, time) and flagged IsLink; a link
// that points nowhere is listed as a file of the link's own size. A folder
// link is descended into only when links are not ignored, and never into a
// folder that is already being listed above it (a link cycle).
bool TFolderCompare::TImpl::ListFolderContent(int dirFd, const QString &folderPath, const QString &prefix,
                                              std::vector<std::unique_ptr<TFolderItem>> &list, TFolderItem *parent)
{
    TNativeNameReader reader(dirFd);
    if (!reader.IsOpen())
        return false;
    const TFolderCompareOptions &O = Owner->Options;
    const bool anyMask = O.Mask.isEmpty() || O.Mask == QLatin1String("*") || O.Mask == QLatin1String("*.*");
    const QString base = folderPath.endsWith(QLatin1Char('/')) ? folderPath : folderPath + QLatin1Char('/');
    QString name;
    while (!Aborted && reader.Next()) {
        reader.NameInto(name);
        const bool hidden = IsHiddenName(name);
        if (hidden && !O.IncludeHidden)
            continue;
        struct stat st;
        if (!reader.LStat(st))
            continue; // vanished meanwhile
        bool isLink = S_ISLNK(st.st_mode);
        if (isLink) {
            struct stat target;
            if (::fstatat(reader.DirFd(), reader.NativeName(), &target, 0) == 0)
                st = target;
        }
        const bool isFolder = S_ISDIR(st.st_mode);
        bool listed = true;
        if (!isFolder) {
            if (!anyMask && !PathMatchSpec(name, O.Mask))
                listed = false;
            else if (!O.MaskExclude.isEmpty() && PathMatchSpec(name, O.MaskExclude))
                listed = false;
        }
        if (listed) {
            auto item = std::make_unique<TFolderItem>();
            TFolderItem *it = item.get();
            it->ParentItem = parent;
            it->IsFolder = isFolder;
            it->Name = name;
            it->IsSysOrHidden = hidden;
            it->IsLink = isLink;
            it->HardLinks = uint32_t(st.st_nlink);
            it->ModDate = StatTimeNs(st);
            if (isFolder) {
                it->Size = -1;
                ++cntFolders;
            } else {
                it->Size = std::max<int64_t>(0, int64_t(st.st_size));
                ++cntFiles;
                cntTotSize += it->Size;
            }
            it->AbsolutePath = base + name;
            it->RelativePath = prefix + name;
            it->RelativePathForCompare = isFolder ? QLatin1Char('/') + it->RelativePath : it->RelativePath;
            list.push_back(std::move(item));

            if (isFolder && O.Recursive && !(O.IgnoreReparse && isLink)) {
                const std::pair<uint64_t, uint64_t> id{uint64_t(st.st_dev), uint64_t(st.st_ino)};
                if (std::find(FolderStack.begin(), FolderStack.end(), id) == FolderStack.end()) {
                    const int sub = ::openat(reader.DirFd(), reader.NativeName(),
                                             O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isLink ? 0 : O_NOFOLLOW));
                    if (sub >= 0) {
                        FolderStack.push_back(id);
                        it->FolderCrawled =
                            ListFolderContent(sub, it->AbsolutePath, it->RelativePath + QLatin1Char('/'), list, it);
                        FolderStack.pop_back();
                    }
                }
            }
        }
        UpdateListingCounts();
        Check();
    }
    return true;
}

void TFolderCompare::TImpl::Classify(TFolderDiffItem &D)
{
    const TFolderCompareOptions &O = Owner->Options;
    D.Existence = esUnk;
    D.Modified = false;
    D.CommentID = cidBoth;
    D.ParentItem = nullptr;
    TFolderItem *L = D.FolderItem1;
    TFolderItem *R = D.FolderItem2;
    if (!L) {
        R->InternalHit = true;
        D.Existence = (R->IsFolder && !R->FolderCrawled) ? esUnk : esRight;
        D.CommentID = cidRightOnly;
        D.IsFolder = R->IsFolder;
        D.DisplayName = R->Name;
        return;
    }
    if (!R) {
        L->InternalHit = true;
        D.Existence = (L->IsFolder && !L->FolderCrawled) ? esUnk : esLeft;
        D.CommentID = cidLeftOnly;
        D.IsFolder = L->IsFolder;
        D.DisplayName = L->Name;
        return;
    }
    L->InternalHit = R->InternalHit = true;
    D.IsFolder = R->IsFolder;
    D.DisplayName = R->Name;
    D.Existence = (!R->IsFolder || (L->FolderCrawled && R->FolderCrawled)) ? esBoth : esUnk;
    auto mark = [&D](uint8_t bit) {
        D.CommentID |= bit;
        D.Modified = true;
    };
    if (!O.IgnoreDate && L->ModDate != R->ModDate)
        mark(cidDate);
    if (L->Size != R->Size)
        mark(cidSize);
    if (!O.IgnoreNameCase && L->RelativePath != R->RelativePath)
        mark(cidNameCase);
    if (!O.IgnoreContent && !L->IsFolder && !R->IsFolder && L->Size == R->Size) {
        if ((O.IgnoreReparse && (L->IsLink || R->IsLink)) || (O.IgnoreHardLinks && (L->HardLinks > 1 || R->HardLinks > 1))) {
            D.CommentID |= cidContentSkipped;
        } else {
            // Online-only files do not exist here: nothing to skip for them.
            const TContentResult r = Owner->ContentComparer ? Owner->ContentComparer(L->AbsolutePath, R->AbsolutePath)
                                                            : CompareFileContents(L->AbsolutePath, R->AbsolutePath);
            if (r == TContentResult::Different) {
                mark(cidContent);
            } else if (r == TContentResult::Failed) {
                D.CompareFailed = true;
                mark(cidContent);
            }
        }
    }
}

TFolderCompare::TFolderCompare() : FImpl(std::make_unique<TImpl>()) { FImpl->Owner = this; }
TFolderCompare::~TFolderCompare() = default;

void TFolderCompare::Clear()
{
    TopLevelItems.clear();
    FFolderDiffItems.clear();
    FFolderItems1.clear();
    FFolderItems2.clear();
    ItemsModified = ItemsRightOnly = ItemsLeftOnly = 0;
    Folders1 = Files1 = Folders2 = Files2 = 0;
    TotSize1 = TotSize2 = 0;
}

bool TFolderCompare::Run(const QString &FolderPath1, const QString &FolderPath2, TFolderCompareControl &Control)
{
    Clear();
    FFolderPath1 = FolderPath1;
    FFolderPath2 = FolderPath2;
    TImpl &I = *FImpl;
    I.Control = &Control;
    I.Aborted = false;

    // Listing
    auto listSide = [&I](const QString &root, std::vector<std::unique_ptr<TFolderItem>> &list, uint32_t &folders,
                         uint32_t &files, int64_t &size) {
        I.cntFolders = I.cntFiles = 0;
        I.cntTotSize = 0;
        I.FolderStack.clear();
        struct stat st;
        const int fd = NativeOpen(root, O_RDONLY | O_DIRECTORY);
        if (fd >= 0) {
            if (::fstat(fd, &st) == 0)
                I.FolderStack.push_back({uint64_t(st.st_dev), uint64_t(st.st_ino)});
            I.ListFolderContent(fd, root, QString(), list, nullptr);
        }
        folders = I.cntFolders;
        files = I.cntFiles;
        size = I.cntTotSize;
    };
    if (!I.Check())
        listSide(FolderPath1, FFolderItems1, Folders1, Files1, TotSize1);
    if (!I.Aborted)
        listSide(FolderPath2, FFolderItems2, Folders2, Files2, TotSize2);
    if (I.Aborted) {
        Clear();
        return false;
    }
    auto byKey = [](const std::unique_ptr<TFolderItem> &a, const std::unique_ptr<TFolderItem> &b) {
        const int c = a->RelativePathForCompare.compare(b->RelativePathForCompare, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a->RelativePathForCompare < b->RelativePathForCompare;
    };
    std::sort(FFolderItems1.begin(), FFolderItems1.end(), byKey);
    std::sort(FFolderItems2.begin(), FFolderItems2.end(), byKey);

    // Pairing: equal keys first; then keys equal but for letter case, only
    // where one item of each side is left over with that key and the two
    // items' folders were paired with each other (so a side holding "Sub"
    // and "sub" never pairs both with one item of the other side).
    const size_t n1 = FFolderItems1.size(), n2 = FFolderItems2.size();
    Control.NumberItemsToCompare.store(int(n1 + n2));
    Control.NumberItemsCompared.store(0);
    std::vector<TFolderItem *> pairOf1(n1, nullptr);
    QHash<const TFolderItem *, TFolderItem *> partner; // both directions
    {
        QHash<QString, TFolderItem *> exact;
        exact.reserve(qsizetype(n2));
        for (auto &r : FFolderItems2)
            exact.insert(r->RelativePathForCompare, r.get());
        std::vector<size_t> leftOver1;
        for (size_t i = 0; i < n1; ++i) {
            TFolderItem *L = FFolderItems1[i].get();
            if (TFolderItem *R = exact.value(L->RelativePathForCompare)) {
                pairOf1[i] = R;
                partner.insert(L, R);
                partner.insert(R, L);
            } else {
                leftOver1.push_back(i);
            }
        }
        if (!leftOver1.empty()) {
            QHash<QString, std::vector<TFolderItem *>> folded2;
            for (auto &r : FFolderItems2)
                if (!partner.contains(r.get()))
                    folded2[r->RelativePathForCompare.toCaseFolded()].push_back(r.get());
            QHash<QString, int> folded1Count;
            for (size_t i : leftOver1)
                ++folded1Count[FFolderItems1[i]->RelativePathForCompare.toCaseFolded()];
            std::stable_sort(leftOver1.begin(), leftOver1.end(), [this](size_t a, size_t b) {
                return Depth(FFolderItems1[a]->RelativePath) < Depth(FFolderItems1[b]->RelativePath);
            });
            for (size_t i : leftOver1) {
                TFolderItem *L = FFolderItems1[i].get();
                const QString key = L->RelativePathForCompare.toCaseFolded();
                const auto it = folded2.constFind(key);
                if (it == folded2.constEnd() || it->size() != 1 || folded1Count.value(key) != 1)
                    continue;
                TFolderItem *R = it->front();
                const bool parentsMatch = (!L->ParentItem && !R->ParentItem) ||
                                          (L->ParentItem && partner.value(L->ParentItem) == R->ParentItem &&
                                           R->ParentItem);
                if (!parentsMatch)
                    continue;
                pairOf1[i] = R;
                partner.insert(L, R);
                partner.insert(R, L);
            }
        }
    }

    for (auto &it : FFolderItems1)
        it->InternalHit = false;
    for (auto &it : FFolderItems2)
        it->InternalHit = false;
    FFolderDiffItems.reserve(n1 + n2);
    QHash<const TFolderItem *, TFolderDiffItem *> recordOf;
    recordOf.reserve(qsizetype(n1 + n2));
    for (size_t i = 0; i < n1 && !I.Aborted; ++i) {
        auto D = std::make_unique<TFolderDiffItem>();
        D->FolderItem1 = FFolderItems1[i].get();
        D->FolderItem2 = pairOf1[i];
        I.Classify(*D);
        recordOf.insert(D->FolderItem1, D.get());
        if (D->FolderItem2)
            recordOf.insert(D->FolderItem2, D.get());
        FFolderDiffItems.push_back(std::move(D));
        Control.NumberItemsCompared.fetch_add(1, std::memory_order_relaxed);
        I.Check();
    }
    for (size_t i = 0; i < n2 && !I.Aborted; ++i) {
        TFolderItem *R = FFolderItems2[i].get();
        if (!R->InternalHit) {
            auto D = std::make_unique<TFolderDiffItem>();
            D->FolderItem2 = R;
            I.Classify(*D);
            recordOf.insert(R, D.get());
            FFolderDiffItems.push_back(std::move(D));
        }
        Control.NumberItemsCompared.fetch_add(1, std::memory_order_relaxed);
        I.Check();
    }
    if (I.Aborted) {
        Clear();
        return false;
    }

    // The record tree: a record's parent is the record of its items' folder.
    for (auto &D : FFolderDiffItems) {
        const TFolderItem *folder = D->FolderItem1 ? D->FolderItem1->ParentItem : D->FolderItem2->ParentItem;
        if (!folder)
            continue;
        TFolderDiffItem *P = recordOf.value(folder);
        D->ParentItem = P;
        P->ChildrenItems.push_back(D.get());
    }
    // Nothing below a pair that could not be listed can be stated either.
    std::vector<TFolderDiffItem *> stack;
    for (auto &D : FFolderDiffItems)
        if (D->Existence == esUnk && (!D->ParentItem || D->ParentItem->Existence != esUnk))
            stack.push_back(D.get());
    while (!stack.empty()) {
        TFolderDiffItem *D = stack.back();
        stack.pop_back();
        for (TFolderDiffItem *C : D->ChildrenItems) {
            C->Existence = esUnk;
            stack.push_back(C);
        }
    }

    // Display order: folders first, then by name in the user's order without
    // regard to case; equal names keep the pairing order.
    {
        QCollator collator;
        // Folded first: not every collation backend honours case-insensitivity.
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<std::pair<QCollatorSortKey, TFolderDiffItem *>> keys;
        keys.reserve(FFolderDiffItems.size());
        for (auto &D : FFolderDiffItems)
            keys.emplace_back(collator.sortKey(D->DisplayName.toCaseFolded()), D.get());
        std::vector<size_t> order(keys.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) {
            const TFolderDiffItem *A = keys[a].second, *B = keys[b].second;
            if (A->IsFolder != B->IsFolder)
                return A->IsFolder;
            return keys[a].first.compare(keys[b].first) < 0;
        });
        std::vector<std::unique_ptr<TFolderDiffItem>> sorted;
        sorted.reserve(order.size());
        for (size_t i : order)
            sorted.push_back(std::move(FFolderDiffItems[i]));
        FFolderDiffItems = std::move(sorted);
    }
    for (auto &D : FFolderDiffItems)
        if (!D->ParentItem)
            TopLevelItems.push_back(D.get());
    return true;
}

// ---------------------------------------------------------------------------
// Counters, status texts, display filters

void TFolderCompare::ComputeCounters()
{
    ItemsModified = ItemsRightOnly = ItemsLeftOnly = 0;
    for (const auto &D : FFolderDiffItems) {
        switch (D->Existence) {
        case esLeft:
            ++ItemsLeftOnly;
            break;
        case esRight:
            ++ItemsRightOnly;
            break;
        case esBoth:
            if (D->Modified)
                ++ItemsModified;
            break;
        case esUnk:
            break;
        }
    }
}

QStringList TFolderCompare::StatusTexts() const
{
    auto totals = [](uint32_t folders, uint32_t files, int64_t size) {
        return TLFillPercentS(TLText("TLListStats"),
                              {QString::number(uint64_t(folders) + files), QString::number(folders),
                               QString::number(files), GetFormattedSize(double(size), sfDynamic)});
    };
    const QString sp = QStringLiteral(" ");
    return {sp + TLText("TLDiffLeftOnly") + sp + QString::number(ItemsLeftOnly),
            sp + TLText("TLDiffModified") + sp + QString::number(ItemsModified),
            sp + TLText("TLDiffRightOnly") + sp + QString::number(ItemsRightOnly),
            sp + totals(Folders1, Files1, TotSize1) + QStringLiteral(" <> ") + totals(Folders2, Files2, TotSize2)};
}

QString TFolderCompare::StatusLine(const TFolderDiffItem &Item)
{
    static const struct
    {
        uint8_t Bit;
        bool Exact;
        const char *Name;
    } kParts[] = {
        {cidBoth, true, "TLDiffStatusIdentical"},
        {cidRightOnly, true, "TLDiffStatusMissLeft"},
        {cidLeftOnly, true, "TLDiffStatusMissRight"},
        {cidContent, false, "TLDiffStatusDifferentContent"},
        {cidSize, false, "TLDiffStatusDifferentSize"},
        {cidDate, false, "TLDiffStatusDifferentDate"},
        {cidNameCase, false, "TLDiffStatusDifferentCase"},
        {cidContentSkipped, false, "TLDiffStatusComparisonIgnored"},
    };
    QString line;
    for (const auto &p : kParts) {
        const bool on = p.Exact ? Item.CommentID == p.Bit : (Item.CommentID & p.Bit) != 0;
        if (!on)
            continue;
        // A content bit from a failed read says why instead.
        const char *name = (p.Bit == cidContent && Item.CompareFailed) ? "TLDiffStatusCompareFailed" : p.Name;
        line += QStringLiteral("- ") + TLText(name) + QLatin1Char(' ');
    }
    return line;
}

void TFolderCompare::SetItemsVisibility(const TFolderDisplayFilters &F)
{
    for (auto &D : FFolderDiffItems) {
        bool visible = true;
        switch (D->Existence) {
        case esBoth:
            if (D->Modified)
                visible = F.ShowDiffOnBoth;
            else if (!D->IsFolder)
                visible = F.ShowSimilar;
            break;
        case esLeft:
            visible = F.ShowDiffOnLeft;
            break;
        case esRight:
            visible = F.ShowDiffOnRight;
            break;
        case esUnk:
            break;
        }
        D->IsVisible = visible;
    }
    if (F.ShowSimilar)
        return;
    // Identical folders left with nothing visible inside go too, level by
    // level, until a pass hides nothing more.
    QHash<const TFolderDiffItem *, int> visibleBelow;
    std::function<int(const TFolderDiffItem *)> count = [&](const TFolderDiffItem *D) {
        int n = 0;
        for (const TFolderDiffItem *C : D->ChildrenItems)
            if (C->IsVisible)
                n += 1 + count(C);
        visibleBelow[D] = n;
        return n;
    };
    for (;;) {
        visibleBelow.clear();
        for (TFolderDiffItem *T : TopLevelItems)
            count(T);
        bool hidden = false;
        for (auto &D : FFolderDiffItems)
            if (D->IsVisible && D->IsFolder && D->Existence == esBoth && !D->Modified && visibleBelow.value(D.get()) == 0) {
                D->IsVisible = false;
                hidden = true;
            }
        if (!hidden)
            break;
    }
}

// ---------------------------------------------------------------------------
// Report

QByteArray TFolderCompare::BuildReport(const QDateTime &Now) const
{
    const QString stamp = DiffReportTimeText(Now);
    QString out;
    const QString eol = QStringLiteral("\r\n");
    out += QStringLiteral("--- ") + FFolderPath1 + QLatin1Char(' ') + stamp + eol;
    out += QStringLiteral("+++ ") + FFolderPath2 + QLatin1Char(' ') + stamp + eol;
    out += eol;
    for (const auto &D : FFolderDiffItems) {
        switch (D->Existence) {
        case esBoth:
            out += (D->IsFolder ? QStringLiteral("Folders ") : QStringLiteral("Files ")) +
                   (D->Modified ? QStringLiteral("are different ") : QStringLiteral("are identical ")) +
                   D->FolderItem1->AbsolutePath + QStringLiteral(" and ") + D->FolderItem2->AbsolutePath;
            break;
        case esLeft:
        case esRight:
            out += (D->IsFolder ? QStringLiteral("Folder ") : QStringLiteral("File ")) + QStringLiteral("only in ") +
                   (D->Existence == esLeft ? D->FolderItem1 : D->FolderItem2)->AbsolutePath;
            break;
        case esUnk:
            out += QStringLiteral("Left and/or right unreadable ./") +
                   (D->FolderItem1 ? D->FolderItem1 : D->FolderItem2)->RelativePath;
            break;
        }
        out += eol;
    }
    return out.toUtf8();
}

bool TFolderCompare::SaveDiffReport(const QString &FileName, QString *ErrorText) const
{
    return WriteDiffReport(FileName, BuildReport(QDateTime::currentDateTime()), ErrorText);
}

} // namespace TLFolderDiff
