// One worker and one progress window for an operation over several archive
// files: unpacking every archive of a list (into the run's destination or
// into a folder of its own per archive), or creating new archives from a
// creation order. Each archive gets a handler instance of its own, made,
// used and freed by this worker before the next archive is taken.
//
// Creators (user-interface thread): new TTrdMultiArc, set Operation
// (opExtract or opInsert), adstFullPath, CreateFolderToUnArc, ArcsToUnPack
// and the password (SetPassword) for an unpacking, FCompressionInfos for a
// creation, then start(). The worker frees itself; a caller that waits
// watches MultiOpAreDone or the OperationEnded signal.
#pragma once

#include "vfs/uTrdNonFS.h"

#include <QList>
#include <QString>

#include <atomic>

// One archive of a multi-archive unpacking. An entry without ArcPath (an
// item the creator could not take) is skipped.
struct TArcToUnarc
{
    QString ArcPath;
    // The packer plug-in library of a plug-in archive.
    QString ArcHandler;
    TNonWinFSType ArcHandlerType = nwtNone;
};

class TTrdMultiArc : public TTrdNonFS
{
    Q_OBJECT

public:
    TTrdMultiArc();

    // True once the whole run has ended (also after a cancel or a refusal).
    bool MultiOpAreDone() const { return FMultiOpAreDone.load(); }

    // One folder per archive, named after the archive.
    bool CreateFolderToUnArc = false;
    QList<TArcToUnarc> ArcsToUnPack;

    // The folder an archive is unpacked into when each gets its own: the
    // archive's name without its extension inside Destination, or the first
    // of name[1], name[2], ... that names nothing yet. The folder is made
    // (with missing parents); empty when it could not be.
    static QString CreateFolderForArchive(const QString &Destination, const QString &ArcPath);

protected:
    void RunOperation() override;

private:
    void RunExtractions();
    void RunInsertion();
    // The failure of one archive, for the log the end of the run shows.
    void NoteFailedArchive(const QString &ArcPath, const QString &Message);

    std::atomic<bool> FMultiOpAreDone{false};
    // Set when the user cancelled through the progress window (its button,
    // or closing it): the handler also stops an archive through the cancel
    // flag when one of its entries fails, and only the user's cancel ends
    // the whole run.
    std::atomic<bool> FUserCancelled{false};
    QString FRunLog;
    bool FRunOnError = false;
    QStringList FFailedArchives;
};
