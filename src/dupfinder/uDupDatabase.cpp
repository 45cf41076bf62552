/*
 * Runs the duplicate finder's SQL through SQLite and turns failures into exceptions. Text is run
 * once by ExecSQL or GetTable, or repeatedly through a statement cached by Prepared; these routes
 * share Bind and RaiseSQLite. GetTable copies its rows into a TSQLiteTable, which stays readable
 * after the statement is gone and while the rows are being updated. The DupSQL texts form a chain
 * in which each step reads what the previous one wrote: size marks choose the rows that get a
 * first-block key, shared first-block keys choose those that get a whole key, and marks on shared
 * whole keys choose what ListByContent returns.
 */
#include "dupfinder/uDupDatabase.h"

#include "platform/nativefs/TLNativePath.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Reads the connection's latest error, so no unrelated SQLite call may come between the failure
// and this one. The statement's text follows in parentheses, as in "no such column: x (SELECT x)".
[[noreturn]] void RaiseSQLite(sqlite3 *db, const QByteArray &sql)
{
    const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    if (sql.isEmpty())
        throw ESQLiteException(message);
    throw ESQLiteException(QStringLiteral("%1 (%2)").arg(message, QString::fromUtf8(sql)));
}

// Every parameter is bound (the count must match), so no binding of an
// earlier run survives. Text is bound without a copy: the values outlive the
// statement's run, and every run binds anew.
void Bind(sqlite3 *db, sqlite3_stmt *stmt, const QByteArray &sql, const TSQLiteValue *values, size_t count)
{
    if (int(count) != sqlite3_bind_parameter_count(stmt))
        throw ESQLiteException(QStringLiteral("%1 values for %2 parameters (%3)")
                                   .arg(count)
                                   .arg(sqlite3_bind_parameter_count(stmt))
                                   .arg(QString::fromUtf8(sql)));
    // SQLite numbers parameters from 1 and the array starts at 0, so values[0] goes to parameter
    // 1.
    for (int i = 0; i < int(count); ++i) {
        const TSQLiteValue &v = values[size_t(i)];
        int rc = SQLITE_OK;
        switch (v.Kind) {
        case TSQLiteValue::vkNull:
            rc = sqlite3_bind_null(stmt, i + 1);
            break;
        case TSQLiteValue::vkInteger:
            rc = sqlite3_bind_int64(stmt, i + 1, v.Integer);
            break;
        case TSQLiteValue::vkText:
            // The bytes as they are: SQLite does not check TEXT for UTF-8,
            // so a native name that is not UTF-8 is stored unchanged.
            rc = sqlite3_bind_text(stmt, i + 1, v.Text.constData(), int(v.Text.size()), SQLITE_STATIC);
            break;
        }
        if (rc != SQLITE_OK)
            RaiseSQLite(db, sql);
    }
}

// Owns a statement for a single run, so it is finalized on a throw as well as on a return.
// Finalizing a null statement does nothing.
struct TStmt
{
    sqlite3_stmt *S = nullptr;
    ~TStmt() { sqlite3_finalize(S); }
};

} // namespace

// ---- table -------------------------------------------------------------------

int32_t TSQLiteTable::FieldIndex(const QString &AName) const
{
    for (int32_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].compare(AName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The accessors all read through here, so an empty table, a row past the end and a bad column
// raise instead of reading outside the block. The -1 of FieldIndex for an unknown name ends here
// too. With 3 columns, row 2 and column 1 give element 2 * 3 + 1 = 7.
const TSQLiteTable::TField &TSQLiteTable::Field(int32_t AIndex) const
{
    if (FRow >= FRowCount)
        throw ESQLiteException(QStringLiteral("No current row"));
    if (AIndex < 0 || AIndex >= ColCount())
        throw ESQLiteException(QStringLiteral("Field index out of range: %1").arg(AIndex));
    return FFields[FRow * size_t(FColumns.size()) + size_t(AIndex)];
}

// A NULL gives empty bytes, just as an empty text does; FieldIsNull tells the two apart.
QByteArray TSQLiteTable::FieldAsBytes(int32_t AIndex) const
{
    const TField &f = Field(AIndex);
    if (f.IsInteger)
        return QByteArray::number(f.Integer);
    return f.Bytes;
}

// Bytes that are not valid UTF-8 are replaced during decoding, so a path that must be opened again
// has to be read with FieldAsBytes.
QString TSQLiteTable::FieldAsString(int32_t AIndex) const
{
    return QString::fromUtf8(FieldAsBytes(AIndex));
}

int64_t TSQLiteTable::FieldAsInteger(int32_t AIndex) const
{
    const TField &f = Field(AIndex);
    if (f.IsNull)
        return 0;
    if (f.IsInteger)
        return f.Integer;
    // Text that is not a whole number gives 0: "12" gives 12, while "abc" and "2.5" give 0.
    return f.Bytes.toLongLong();
}

bool TSQLiteTable::FieldIsNull(int32_t AIndex) const
{
    return Field(AIndex).IsNull;
}

// ---- statement -----------------------------------------------------------------

TSQLiteStatement::TSQLiteStatement(sqlite3 *ADB, const QByteArray &ASQL) : FDB(ADB), FSQL(ASQL)
{
    // The destructor does not run when a constructor throws, but a failed prepare leaves the
    // statement null, so nothing leaks.
    if (sqlite3_prepare_v2(FDB, FSQL.constData(), int(FSQL.size()), &FStmt, nullptr) != SQLITE_OK)
        RaiseSQLite(FDB, FSQL);
}

TSQLiteStatement::~TSQLiteStatement()
{
    sqlite3_finalize(FStmt);
}

void TSQLiteStatement::Exec(const TSQLiteValue *AValues, size_t ACount)
{
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset must
    // come before Bind.
    sqlite3_reset(FStmt);
    Bind(FDB, FStmt, FSQL, AValues, ACount);
    int rc;
    while ((rc = sqlite3_step(FStmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        // The statement outlives the exception in the cache, so it must not stay in the middle of
        // a run. sqlite3_reset reports the failed step's error again, which keeps the message
        // right for RaiseSQLite.
        sqlite3_reset(FStmt);
        RaiseSQLite(FDB, FSQL);
    }
    // A reset keeps the bindings, and bound text still points into the caller's values. The
    // statement must therefore not be stepped again before the next Bind.
    sqlite3_reset(FStmt);
}

// ---- database ------------------------------------------------------------------

TSQLiteDatabase::TSQLiteDatabase(const QString &AFileName) : FFileName(AFileName)
{
    // The library's memory statistics take a process-wide lock for every
    // allocation, and nothing here reads them. This works only before the
    // library's first use in the process (else it is refused, harmlessly).
    static const bool noMemoryStatistics = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)noMemoryStatistics;
    // The name as the kernel's bytes: a folder whose name is not UTF-8 still opens.
    const QByteArray name = AFileName == QLatin1String(":memory:") ? AFileName.toUtf8() : ToNativePath(AFileName);
    // SQLITE_OPEN_NOMUTEX leaves out the connection's own lock: two threads must not use this
    // object or its statements at the same time.
    const int rc = sqlite3_open_v2(name.constData(), &FDB,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still returns a handle, which holds the message and has to be
        // closed. The text is copied first because closing frees it, and the close happens here
        // because the destructor will not run after the throw.
        const QString message = QString::fromUtf8(FDB ? sqlite3_errmsg(FDB) : sqlite3_errstr(rc));
        sqlite3_close(FDB);
        FDB = nullptr;
        throw ESQLiteException(QStringLiteral("Failed to open database \"%1\" : %2").arg(AFileName, message));
    }
}

TSQLiteDatabase::~TSQLiteDatabase()
{
    // Members are destroyed only after this body, and sqlite3_close refuses to close a connection
    // that still has unfinalized statements. Without the clear the connection would stay open.
    FPrepared.clear();
    sqlite3_close(FDB);
}

void TSQLiteDatabase::ExecSQL(const QByteArray &ASQL, const std::vector<TSQLiteValue> &AValues)
{
    TStmt stmt;
    // Prepare compiles only up to the end of the first statement, so text after its semicolon is
    // not run. This is why the schema is a list and not one script.
    if (sqlite3_prepare_v2(FDB, ASQL.constData(), int(ASQL.size()), &stmt.S, nullptr) != SQLITE_OK)
        RaiseSQLite(FDB, ASQL);
    if (!stmt.S)
        return; // blank text
    Bind(FDB, stmt.S, ASQL, AValues.data(), AValues.size());
    int rc;
    while ((rc = sqlite3_step(stmt.S)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        RaiseSQLite(FDB, ASQL);
}

std::unique_ptr<TSQLiteTable> TSQLiteDatabase::GetTable(const QByteArray &ASQL,
                                                        const std::vector<TSQLiteValue> &AValues, size_t AMostRows)
{
    TStmt stmt;
    if (sqlite3_prepare_v2(FDB, ASQL.constData(), int(ASQL.size()), &stmt.S, nullptr) != SQLITE_OK)
        RaiseSQLite(FDB, ASQL);
    auto table = std::make_unique<TSQLiteTable>();
    if (!stmt.S)
        return table;
    Bind(FDB, stmt.S, ASQL, AValues.data(), AValues.size());
    const int cols = sqlite3_column_count(stmt.S);
    for (int c = 0; c < cols; ++c)
        table->FColumns << QString::fromUtf8(sqlite3_column_name(stmt.S, c));
    // Bounded, so a tree of millions of files never asks for more address
    // space at once than a machine may grant.
    constexpr size_t kMostReserved = (size_t(64) << 20) / sizeof(TSQLiteTable::TField);
    // The limit counts fields, not rows. At 40 bytes a field it is 1677721, and a query of 3
    // columns for 1000 rows reserves 3000. Beyond the limit the vector grows as usual.
    table->FFields.reserve(std::min(AMostRows * size_t(cols), kMostReserved));
    int rc;
    while ((rc = sqlite3_step(stmt.S)) == SQLITE_ROW) {
        // The start is kept as an index because resize may move the block; the reference f is
        // taken after it and lives for one field only.
        const size_t first = table->FFields.size();
        table->FFields.resize(first + size_t(cols));
        for (int c = 0; c < cols; ++c) {
            TSQLiteTable::TField &f = table->FFields[first + size_t(c)];
            switch (sqlite3_column_type(stmt.S, c)) {
            // A new TField already says NULL, so there is nothing to set.
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
                f.IsNull = false;
                f.IsInteger = true;
                f.Integer = sqlite3_column_int64(stmt.S, c);
                break;
            default: {
                f.IsNull = false;
                // The text must be fetched before its length: sqlite3_column_text converts a REAL
                // to text, and sqlite3_column_bytes then counts that text, 3 for "2.5". The bytes
                // are copied because the pointer is valid only until the next step.
                const char *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt.S, c));
                f.Bytes = QByteArray(p, sqlite3_column_bytes(stmt.S, c));
                break;
            }
            }
        }
        ++table->FRowCount;
    }
    if (rc != SQLITE_DONE)
        RaiseSQLite(FDB, ASQL);
    return table;
}

// Looks the statement up by its exact text, so a difference of one space makes a second entry. The
// list holds pointers, so a returned reference stays valid while the list grows, until the
// database is destroyed. If preparing fails, nothing is added.
TSQLiteStatement &TSQLiteDatabase::Prepared(const QByteArray &ASQL)
{
    for (auto &[sql, stmt] : FPrepared)
        if (sql == ASQL)
            return *stmt;
    FPrepared.emplace_back(ASQL, std::make_unique<TSQLiteStatement>(FDB, ASQL));
    return *FPrepared.back().second;
}

void TSQLiteDatabase::BeginTransaction()
{
    if (FInTrans)
        throw ESQLiteException(QStringLiteral("Transaction already open"));
    // SQLite does not nest BEGIN. The flag is set after the statement, so a BEGIN that raises
    // leaves it false.
    ExecSQL("BEGIN TRANSACTION");
    FInTrans = true;
}

void TSQLiteDatabase::Commit()
{
    // If COMMIT raises because the database is busy, SQLite keeps the transaction open. The flag
    // then stays true and Commit can be called again.
    ExecSQL("COMMIT");
    FInTrans = false;
}

// ---- schema and statements -------------------------------------------------------

const QStringList &DupSchemaStatements()
{
    // Tables come before their indexes, and nothing says IF NOT EXISTS, so existing tables must be
    // dropped first; dropping a table removes its indexes too. NOCASE on fileName makes comparing,
    // grouping and sorting names ignore the case of ASCII letters. In the IsUnique columns 0 means
    // shared with another row, and NULL means no such mark was set.
    static const QStringList statements = {
        QStringLiteral("CREATE TABLE files (id INTEGER PRIMARY KEY AUTOINCREMENT, fullPath TEXT, fileName TEXT COLLATE "
                       "NOCASE, fileSize INTEGER, lastModified TEXT, lastAccessed TEXT, Created TEXT, IsInCloudStorage "
                       "INTEGER DEFAULT 0, hash1kb TEXT, hashFull TEXT, NameAndSizeAreUnique INTEGER, FileSizeIsUnique "
                       "INTEGER, Hash1kbIsUnique INTEGER, HashFullIsUnique INTEGER);"),
        QStringLiteral("CREATE INDEX files_filename_idx ON files (filename);"),
        QStringLiteral("CREATE INDEX files_filesize_idx ON files (filesize);"),
        QStringLiteral("CREATE INDEX files_NameAndSizeAreUnique_idx ON files (NameAndSizeAreUnique);"),
        QStringLiteral("CREATE INDEX files_FileSizeIsUnique_idx ON files (FileSizeIsUnique);"),
        QStringLiteral("CREATE INDEX files_hash1kb_idx ON files (hash1kb);"),
        QStringLiteral("CREATE INDEX files_hashFull_idx ON files (hashFull);"),
        QStringLiteral("CREATE TABLE folders (id INTEGER PRIMARY KEY AUTOINCREMENT, folderName TEXT, fullPath TEXT, "
                       "lastModified TEXT, lastAccessed TEXT, Created TEXT, IsInCloudStorage INTEGER DEFAULT 0, "
                       "NumberOfSubFoldersDirect INTEGER, NumberOfFilesDirect INTEGER);"),
        QStringLiteral("CREATE INDEX files_NumberOfSubFoldersDirect_idx ON folders (NumberOfSubFoldersDirect);"),
        QStringLiteral("CREATE INDEX files_NumberOfFilesDirect_idx ON folders (NumberOfFilesDirect);"),
    };
    return statements;
}

namespace DupSQL {
const char *const DropFiles = "DROP TABLE IF EXISTS files";
const char *const DropFolders = "DROP TABLE IF EXISTS folders";
// Keys and marks are not listed and so start as NULL, which the later queries take as not yet
// done.
const char *const InsertFile = "INSERT INTO files (fullPath, fileName, fileSize, lastModified, lastAccessed, Created, "
                               "IsInCloudStorage) VALUES (?, ?, ?, ?, ?, ?, ?)";
const char *const InsertFolder = "INSERT INTO folders (folderName, fullPath, lastModified, lastAccessed, Created, "
                                 "IsInCloudStorage, NumberOfSubFoldersDirect, NumberOfFilesDirect) VALUES (?, ?, ?, ?, "
                                 "?, ?, ?, ?)";
const char *const ResetNameMarks = "UPDATE files SET NameAndSizeAreUnique = NULL;";
// The keys are cleared along with the marks, because RowsToKey1K and RowsToKeyFull skip rows that
// already have one.
const char *const ResetContentMarks = "UPDATE files SET hash1kb = NULL, hashFull = NULL, FileSizeIsUnique = NULL, "
                                      "Hash1kbIsUnique = NULL, HashFullIsUnique = NULL;";
// "A.txt" and "a.TXT" of 10 bytes each are both returned; a third "a.txt" of 11 bytes is not.
const char *const NameSizeCandidates = "SELECT id FROM files f JOIN (SELECT filename, filesize FROM files GROUP BY "
                                       "filename, filesize HAVING COUNT(*) > 1) dup ON f.filename = dup.filename AND "
                                       "f.filesize = dup.filesize";
const char *const MarkNameSize = "UPDATE files SET NameAndSizeAreUnique = 0 WHERE id = ?";
// Sizes 0, 0, 5, 5, 7 return the two rows of size 5. Empty files get no size mark and so no key;
// ListEmptyFiles finds them by size.
const char *const SizeCandidates = "SELECT id FROM files f JOIN (SELECT filesize FROM files WHERE filesize > 0 GROUP "
                                   "BY filesize HAVING COUNT(*) > 1) dup ON f.filesize = dup.filesize";
const char *const MarkSize = "UPDATE files SET FileSizeIsUnique = 0 WHERE id = ?";
// Returns nothing until MarkSize has run, since a NULL mark does not equal 0.
const char *const RowsToKey1K =
    "SELECT id, fullPath, IsInCloudStorage FROM files WHERE hash1kb IS NULL AND FileSizeIsUnique = 0";
// Filling both columns takes the row out of the queries that look for a NULL key, and the DupKeys
// queries leave this text out by name.
const char *const MarkCloudOnly = "UPDATE files SET hash1kb = 'IgnoredCloudOnly', hashFull = 'IgnoredCloudOnly' WHERE "
                                  "id = ?";
const char *const SetKeyWhole = "UPDATE files SET hash1kb = ?, hashFull = ? WHERE id = ?";
const char *const SetKey1K = "UPDATE files SET hash1kb = ? WHERE id = ?";
const char *const DupKeys1K = "SELECT hash1kb FROM files WHERE hash1kb IS NOT NULL AND hash1kb != 'IgnoredCloudOnly' "
                              "AND hash1kb != 'Unreadable' GROUP BY hash1kb, fileSize HAVING COUNT(*) > 1";
// Marks by key alone, whatever the size. RowsToKeyFull does not read this mark; it compares key
// and size itself.
const char *const MarkKey1K = "UPDATE files SET Hash1kbIsUnique = 0 WHERE hash1kb = ?";
// The inner count includes the row itself, so more than 1 means a partner whose whole key is also
// missing. The full list must be read before SetKeyFull runs: in a pair, once the first row has
// its key, the count for the second drops to 1 and it would no longer be returned.
const char *const RowsToKeyFull =
    "SELECT id, fullpath FROM files f1 WHERE f1.hashFull IS NULL AND EXISTS (SELECT 1 FROM files f2 WHERE f1.hash1kb "
    "= f2.hash1kb AND f1.filesize = f2.filesize AND f2.hashFull IS NULL GROUP BY f2.hash1kb, f2.filesize HAVING "
    "COUNT(*) > 1);";
const char *const SetKeyFull = "UPDATE files SET hashFull = ? WHERE id = ?";
const char *const DupKeysFull = "SELECT hashFull FROM files WHERE hashFull IS NOT NULL AND hash1kb != "
                                "'IgnoredCloudOnly' AND hashFull != 'Unreadable' GROUP BY hashFull, fileSize HAVING "
                                "COUNT(*) > 1";
const char *const MarkKeyFull = "UPDATE files SET HashFullIsUnique = 0 WHERE hashFull = ?";
// The order puts rows with equal keys next to each other, so a group ends where hashFull changes.
// The column order differs from that of ListByNameAndSize.
const char *const ListByContent = "SELECT hashFull, filename, filesize, lastModified, lastAccessed, Created, fullPath "
                                  "FROM files WHERE hashFull IS NOT NULL AND HashFullIsUnique = 0 ORDER BY hashFull";
const char *const ListByNameAndSize = "SELECT fileName, filesize, fullPath, lastModified, lastAccessed, Created FROM "
                                      "files WHERE NameAndSizeAreUnique IS NOT NULL AND NameAndSizeAreUnique = 0 "
                                      "ORDER BY filename, filesize";
const char *const ListEmptyFiles = "SELECT fileName, filesize, fullPath, lastModified, lastAccessed, Created FROM "
                                   "files WHERE filesize = 0 ORDER BY filename";
// Both counts are of direct entries, so a folder that holds just an empty folder is not listed,
// while the inner one is.
const char *const ListEmptyFolders = "SELECT folderName, fullPath, lastModified, lastAccessed, Created FROM folders "
                                     "WHERE NumberOfSubFoldersDirect = 0 AND NumberOfFilesDirect = 0 ORDER BY fullpath";
} // namespace DupSQL

// ---- dates -----------------------------------------------------------------------

QByteArray UnixTimeToDBString(int64_t ASeconds)
{
    // Straight from the seconds: a scan formats three times per file.
    const time_t t = time_t(ASeconds);
    struct tm local;
    // A time whose year does not fit struct tm gets a fixed text that still has 14 digits and that
    // DBStringToDateTime accepts.
    if (!::localtime_r(&t, &local))
        return QByteArray("18991230000000");
    char buf[32];
    // tm_year counts from 1900 and tm_mon from 0, so 124, 0, 5 becomes 20240105. Zero padding
    // keeps each part at its place for the reader and makes the texts sort by date.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return QByteArray(buf, 14);
}

QString DateTimeToDBString(const QDateTime &ADateTime)
{
    // Going through epoch seconds drops the milliseconds and turns a value in another time zone
    // into local time.
    return QString::fromLatin1(UnixTimeToDBString(ADateTime.toSecsSinceEpoch()));
}

QDateTime DBStringToDateTime(const QString &AText)
{
    if (AText.size() != 14)
        throw EConvertError(QStringLiteral("Invalid date format (%1). Expected yyyymmddhhnnss.").arg(AText));
    int parts[6];
    const int starts[6] = {0, 4, 6, 8, 10, 12};
    const int lengths[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        // "20240105093000" is cut into 2024, 01, 05, 09, 30 and 00.
        const QStringView piece = QStringView(AText).mid(starts[i], lengths[i]);
        bool ok = false;
        parts[i] = piece.toInt(&ok);
        // toInt accepts a sign and surrounding spaces, so "+5" would pass as 5 without the extra
        // tests.
        if (!ok || piece.contains(u'+') || piece.contains(u'-') || piece.contains(u' '))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(piece.toString()));
    }
    const QDate date(parts[0], parts[1], parts[2]);
    const QTime time(parts[3], parts[4], parts[5]);
    // Catches texts made of digits that name no real moment, such as month 13 or 30 February.
    if (!date.isValid() || !time.isValid())
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    // Built as local time, to match what UnixTimeToDBString writes.
    return QDateTime(date, time);
}
