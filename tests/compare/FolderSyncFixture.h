// Records of a folder comparison over two real temporary trees, built by a
// small listing of our own: every entry is listed (no masks, no hidden
// rule), pairs are made by exact relative path, and a file pair is modified
// when its size or its bytes differ. Enough to give the synchronisation real
// paths on a real disk without the comparison itself.
#pragma once

#include "../support/TestSupport.h"

#include "compare/folder/FolderDiffTypes.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>

#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace syncfixture {

using namespace TLFolderDiff;

// Writes a file, making its folders first.
inline bool Put(const QString &path, const QByteArray &content)
{
    return QDir().mkpath(QFileInfo(path).path()) && testsupport::WriteFile(path, content);
}

class TSyncTree
{
public:
    // Links to folders are descended into when FollowLinks is set (the
    // comparison that does not ignore links sees their content too).
    TSyncTree(const QString &left, const QString &right, bool followLinks = false)
        : Left(left), Right(right), FFollowLinks(followLinks)
    {
        Build();
    }

    QString Left, Right;
    std::vector<std::unique_ptr<TFolderItem>> Items;
    std::vector<std::unique_ptr<TFolderDiffItem>> Records;
    std::vector<TFolderDiffItem *> TopLevel;

    // The record of a relative path ("sub/a.txt"; folders and files alike).
    TFolderDiffItem *Row(const QString &relative) const
    {
        const auto it = FByPath.find(relative);
        return it == FByPath.end() ? nullptr : it.value();
    }

    std::vector<TFolderDiffItem *> All() const
    {
        std::vector<TFolderDiffItem *> out;
        Walk(TopLevel, out);
        return out;
    }

private:
    bool FFollowLinks;
    QMap<QString, TFolderDiffItem *> FByPath;

    static void Walk(const std::vector<TFolderDiffItem *> &level, std::vector<TFolderDiffItem *> &out)
    {
        for (TFolderDiffItem *r : level) {
            out.push_back(r);
            Walk(r->ChildrenItems, out);
        }
    }

    // Lists one folder of a side: relative path -> item.
    void List(const QString &root, const QString &prefix, TFolderItem *parent, QMap<QString, TFolderItem *> &out)
    {
        const QString folder = prefix.isEmpty() ? root : root + u'/' + prefix;
        const QStringList names =
            QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString &name : names) {
            auto item = std::make_unique<TFolderItem>();
            item->Name = name;
            item->RelativePath = prefix.isEmpty() ? name : prefix + u'/' + name;
            item->AbsolutePath = folder + u'/' + name;
            item->IsLink = NativeIsSymlink(item->AbsolutePath);
            item->IsFolder = NativeDirectoryExists(item->AbsolutePath);
            item->RelativePathForCompare = item->IsFolder ? u'/' + item->RelativePath : item->RelativePath;
            item->Size = item->IsFolder ? -1 : QFileInfo(item->AbsolutePath).size();
            item->ParentItem = parent;
            TFolderItem *raw = item.get();
            Items.push_back(std::move(item));
            out.insert(raw->RelativePathForCompare, raw);
            if (raw->IsFolder && (!raw->IsLink || FFollowLinks)) {
                raw->FolderCrawled = true;
                List(root, raw->RelativePath, raw, out);
            }
        }
    }

    void Build()
    {
        QMap<QString, TFolderItem *> left, right;
        List(Left, QString(), nullptr, left);
        List(Right, QString(), nullptr, right);
        QStringList keys = left.keys();
        for (const QString &k : right.keys())
            if (!left.contains(k))
                keys << k;
        // Parents before their children: shorter relative paths first.
        std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
            const int da = int(a.count(u'/')), db = int(b.count(u'/'));
            return da != db ? da < db : a < b;
        });
        QHash<QString, TFolderDiffItem *> byKey;
        for (const QString &key : keys) {
            auto rec = std::make_unique<TFolderDiffItem>();
            TFolderItem *l = left.value(key), *r = right.value(key);
            rec->FolderItem1 = l;
            rec->FolderItem2 = r;
            rec->IsFolder = (l ? l : r)->IsFolder;
            rec->DisplayName = (r ? r : l)->Name;
            rec->Existence = l && r ? esBoth : l ? esLeft : esRight;
            rec->CommentID = l && r ? cidBoth : l ? cidLeftOnly : cidRightOnly;
            if (l && r && !rec->IsFolder &&
                (l->Size != r->Size ||
                 testsupport::ReadFile(l->AbsolutePath) != testsupport::ReadFile(r->AbsolutePath))) {
                rec->Modified = true;
                rec->CommentID |= cidContent;
            }
            const QString relative = (l ? l : r)->RelativePath;
            const QString parentRel = relative.contains(u'/') ? relative.section(u'/', 0, -2) : QString();
            TFolderDiffItem *raw = rec.get();
            if (!parentRel.isEmpty()) {
                raw->ParentItem = byKey.value(u'/' + parentRel);
                raw->ParentItem->ChildrenItems.push_back(raw);
            } else {
                TopLevel.push_back(raw);
            }
            byKey.insert(key, raw);
            FByPath.insert(relative, raw);
            Records.push_back(std::move(rec));
        }
        // Folders first, then by name, at every level.
        auto order = [](const TFolderDiffItem *a, const TFolderDiffItem *b) {
            if (a->IsFolder != b->IsFolder)
                return a->IsFolder;
            return a->DisplayName.compare(b->DisplayName, Qt::CaseInsensitive) < 0;
        };
        std::sort(TopLevel.begin(), TopLevel.end(), order);
        for (auto &rec : Records)
            std::sort(rec->ChildrenItems.begin(), rec->ChildrenItems.end(), order);
    }
};

// Every entry below root: relative path -> what it is ("dir", "link:<target>"
// or the file's bytes), links not followed.
inline QMap<QString, QByteArray> Snapshot(const QString &root)
{
    QMap<QString, QByteArray> out;
    std::vector<QString> pending{QString()};
    while (!pending.empty()) {
        const QString rel = pending.back();
        pending.pop_back();
        const QString folder = rel.isEmpty() ? root : root + u'/' + rel;
        for (const QString &name :
             QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            const QString r = rel.isEmpty() ? name : rel + u'/' + name;
            const QString abs = folder + u'/' + name;
            if (NativeIsSymlink(abs))
                out.insert(r, "link:" + NativeReadLink(abs).toUtf8());
            else if (NativeDirectoryExists(abs)) {
                out.insert(r, "dir");
                pending.push_back(r);
            } else
                out.insert(r, testsupport::ReadFile(abs));
        }
    }
    return out;
}

} // namespace syncfixture
