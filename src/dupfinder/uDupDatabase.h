// The duplicate finder's working database: a thin wrapper over the SQLite C
// library (open, execute, a table read that holds every row in memory before
// it is walked, prepared statements with bound values, the transaction flag),
// the schema and every statement the engine runs, and the date text the
// rows carry.
//
// Every value reaches SQLite as a bound parameter, never inside the
// statement's text. Paths and names are stored as the bytes the kernel gave
// (TEXT holding the native bytes), so a name that is not UTF-8 comes back
// byte for byte and can still be opened or moved.
#pragma once

#include "platform/core/TLExceptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Any SQLite failure; the message holds SQLite's own text.
TL_DECLARE_EXCEPTION(ESQLiteException, Exception)
// A date text that is not "yyyymmddhhnnss".
TL_DECLARE_EXCEPTION(EConvertError, Exception)

// A value to bind: NULL, an integer or text. Text is bound as the bytes
// given (ToNativePath of a path keeps names that are not UTF-8).
struct TSQLiteValue
{
    enum TKind
    {
        vkNull,
        vkInteger,
        vkText
    } Kind = vkNull;
    int64_t Integer = 0;
    QByteArray Text;

    TSQLiteValue() = default;
    TSQLiteValue(int64_t v) : Kind(vkInteger), Integer(v) {}
    TSQLiteValue(int v) : Kind(vkInteger), Integer(v) {}
    TSQLiteValue(QByteArray v) : Kind(vkText), Text(std::move(v)) {}
    // UTF-8 of plain text (keys, dates); paths go through the QByteArray form.
    TSQLiteValue(const QString &v) : Kind(vkText), Text(v.toUtf8()) {}
    TSQLiteValue(const char *v) : Kind(vkText), Text(v) {}
};

// Every row of a query, read before it is handed out.
class TSQLiteTable
{
public:
    int32_t Count() const { return int32_t(FRowCount); }
    int32_t ColCount() const { return int32_t(FColumns.size()); }
    bool EOF_() const { return FRow >= FRowCount; }
    bool Eof() const { return EOF_(); }
    void Next() { ++FRow; }
    void MoveFirst() { FRow = 0; }
    // Column number of a name (without regard to case); -1 when absent.
    int32_t FieldIndex(const QString &AName) const;
    // The field of the current row: its bytes (a path: FromNativePath), as
    // text (UTF-8), as a 64-bit integer, or whether it is NULL.
    QByteArray FieldAsBytes(int32_t AIndex) const;
    QString FieldAsString(int32_t AIndex) const;
    int64_t FieldAsInteger(int32_t AIndex) const;
    bool FieldIsNull(int32_t AIndex) const;
    QString FieldByName(const QString &AName) const { return FieldAsString(FieldIndex(AName)); }

private:
    friend class TSQLiteDatabase;
    struct TField
    {
        bool IsNull = true;
        bool IsInteger = false;
        int64_t Integer = 0;
        QByteArray Bytes;
    };
    const TField &Field(int32_t AIndex) const;
    QStringList FColumns;
    // Row after row, ColCount fields each: one block for a whole query.
    std::vector<TField> FFields;
    size_t FRowCount = 0;
    size_t FRow = 0;
};

// A prepared statement, reused with new values for every row.
class TSQLiteStatement
{
public:
    TSQLiteStatement(sqlite3 *ADB, const QByteArray &ASQL);
    ~TSQLiteStatement();
    TSQLiteStatement(const TSQLiteStatement &) = delete;
    TSQLiteStatement &operator=(const TSQLiteStatement &) = delete;
    // Binds the values to the parameters in order and runs the statement to
    // its end (rows it returns are dropped).
    void Exec(const std::vector<TSQLiteValue> &AValues) { Exec(AValues.data(), AValues.size()); }
    // The same without a list on the heap: a statement run once per row.
    void Exec(std::initializer_list<TSQLiteValue> AValues) { Exec(AValues.begin(), AValues.size()); }

private:
    void Exec(const TSQLiteValue *AValues, size_t ACount);

    sqlite3 *FDB;
    sqlite3_stmt *FStmt = nullptr;
    QByteArray FSQL;
};

class TSQLiteDatabase
{
public:
    // Opens (creates) the database; ESQLiteException naming the database and
    // SQLite's message when that fails.
    explicit TSQLiteDatabase(const QString &AFileName);
    ~TSQLiteDatabase();
    TSQLiteDatabase(const TSQLiteDatabase &) = delete;
    TSQLiteDatabase &operator=(const TSQLiteDatabase &) = delete;

    // Runs one statement, with its parameters bound to the values.
    void ExecSQL(const QByteArray &ASQL, const std::vector<TSQLiteValue> &AValues = {});
    // Runs a query and returns every row. AMostRows, when known, is room
    // set aside for that many rows: the table then never moves as it grows
    // (room not filled costs no memory, only addresses).
    std::unique_ptr<TSQLiteTable> GetTable(const QByteArray &ASQL, const std::vector<TSQLiteValue> &AValues = {},
                                           size_t AMostRows = 0);
    // A statement prepared once and kept with the database.
    TSQLiteStatement &Prepared(const QByteArray &ASQL);

    // "BEGIN TRANSACTION"; raises "Transaction already open" when one is.
    void BeginTransaction();
    void Commit();
    bool IsTransactionOpen() const { return FInTrans; }

    const QString &FileName() const { return FFileName; }
    sqlite3 *Handle() const { return FDB; }

private:
    sqlite3 *FDB = nullptr;
    QString FFileName;
    bool FInTrans = false;
    std::vector<std::pair<QByteArray, std::unique_ptr<TSQLiteStatement>>> FPrepared;
};

// The SQLite library is linked with the duplicate finder's process, so there
// is nothing to load: kept for the window, which calls it before it makes an
// engine.
inline void LoadSQLite3From(const QString &) {}

// The schema, one statement each, in the order they are run.
const QStringList &DupSchemaStatements();

// The statements of the engine; values are bound in the order the columns
// appear. Rows whose file could not be read carry the key "Unreadable" in both
// key columns and, like files only in the cloud, never form a group.
namespace DupSQL {
extern const char *const DropFiles;
extern const char *const DropFolders;
extern const char *const InsertFile;   // scan: one file
extern const char *const InsertFolder; // scan: one folder, after its entries
extern const char *const ResetNameMarks;
extern const char *const ResetContentMarks;
extern const char *const NameSizeCandidates; // rows sharing name and size
extern const char *const MarkNameSize;
extern const char *const SizeCandidates; // rows sharing a size above 0
extern const char *const MarkSize;
extern const char *const RowsToKey1K; // size candidates without a first-block key
extern const char *const MarkCloudOnly;
extern const char *const SetKeyWhole; // a file of 1024 bytes or less: both keys
extern const char *const SetKey1K;
extern const char *const DupKeys1K; // first-block keys shared at one size
extern const char *const MarkKey1K;
extern const char *const RowsToKeyFull; // rows sharing first-block key and size
extern const char *const SetKeyFull;
extern const char *const DupKeysFull; // whole keys shared at one size
extern const char *const MarkKeyFull;
extern const char *const ListByContent;
extern const char *const ListByNameAndSize;
extern const char *const ListEmptyFiles;
extern const char *const ListEmptyFolders;
} // namespace DupSQL

// Local date-time as "yyyymmddhhnnss" (14 characters), and back. The reader
// raises EConvertError "Invalid date format (%s). Expected yyyymmddhhnnss."
// for a text that is not 14 characters long, and EConvertError for a
// non-digit or an impossible date.
QString DateTimeToDBString(const QDateTime &ADateTime);
// The same text of a time in seconds since the epoch (a file's time).
QByteArray UnixTimeToDBString(int64_t ASeconds);
QDateTime DBStringToDateTime(const QString &AText);
