// What the panel controller needs of the models that do not list folders of
// the system: the archive model and the FTP model. Their real classes belong
// to the virtual file systems, which sit above this library; they register
// factories here when the program starts (SetNonFSModelFactories), and until
// then a panel has an archive model that accepts no file and no FTP model.
#pragma once

#include "models/uBaseFrmLVModel.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

enum FTPConnectionAction : int
{
    ftpcaConnect,
    ftpcaDisconnect
};

// One FTP connection. The address parser fills host, port, folder, time-out,
// user, password and passive mode; the session reads host, port, time-out,
// user, password, passive mode and the two TLS flags. The others are carried
// whole with the record and read by nothing.
struct TFTPSettings
{
    QString TargetHost;
    QString TargetPort; // "21" unless the address names another port
    QString InitDir;    // first folder shown, from "/"; empty: the login folder
    QString IPInterface;
    int32_t Timeout = 0; // milliseconds per socket operation
    QString UserName;
    QString Password; // never logged or shown
    QString Account;
    QString FWHost;
    QString FWPort;
    QString FWUsername;
    QString FWPassword;
    int32_t FWMode = 0;
    bool PassiveMode = false;
    bool ForceDefaultPort = false;
    bool ForceOldPort = false;
    bool BinaryMode = false;
    bool AutoTLS = false; // explicit TLS ("ftps://")
    bool FullSSL = false; // implicit TLS
};

// The archive panel model.
class TNonFSFolderList : public TCommonNonWinFSFrmLVModel
{
public:
    // The archive file's path; for an FTP model the connection name: the
    // scheme, "user@" when a user is set, and the host (never the password).
    QString CurrentNonWinFSName;

    // Takes the file when a handler accepts it (by content too when forced);
    // false leaves the model unchanged.
    virtual bool DoYouHandleThisNonFSAndKeepHandler(PCItemIDList nonFSFullPIDL, bool bForceInArchive) = 0;
};

// The FTP panel model: one per open connection. Its implementation is also
// an archive panel model, hence the shared virtual base.
class TNonFSFTPFolderList : public virtual TNonFSFolderList
{
public:
    // Connects and lists; the connection log goes to log. False (after its
    // own message) when the connection fails.
    virtual bool SetPathFTP(const TFTPSettings &recFTP, QStringList *log) = 0;
};

using TNonWinFSModelFTPList = std::vector<TNonFSFTPFolderList *>;

// A panel's connection log receives lines from the user-interface thread and
// from the sessions of its workers at once: every access to a log list, the
// panel's reads, trims and clears included, goes through these (one lock
// for all logs).
void FTPLogAppend(QStringList *Log, const QString &Line);
QStringList FTPLogSnapshot(const QStringList *Log);
void FTPLogClear(QStringList *Log);
// Drops the oldest lines beyond MaxLines and answers what is left.
QStringList FTPLogTrimmedSnapshot(QStringList *Log, qsizetype MaxLines);

struct TNonFSModelFactories
{
    std::function<std::unique_ptr<TNonFSFolderList>()> MakeArchiveModel;
    std::function<std::unique_ptr<TNonFSFTPFolderList>()> MakeFTPModel;
};
// Process-wide; the controllers made afterwards use them.
void SetNonFSModelFactories(TNonFSModelFactories factories);
const TNonFSModelFactories &NonFSModelFactories();
