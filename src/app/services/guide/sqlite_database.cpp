/*
 * Wraps SQLite connections and prepared statements in objects that release them, and turns
 * failures to open, prepare, step or exec into SqliteError. A statement is bound, stepped, read
 * while step() returns true, and reset before it is used again. Parameters are counted from 1,
 * result columns from 0.
 */
#include "sqlite_database.h"

#include <sqlite3.h>

#include <utility>

namespace {

// SQLite's message belongs to the latest call on the connection, so this must directly follow the
// call that failed.
[[noreturn]] void raise(sqlite3* db, const char* what)
{
    throw SqliteError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

} // namespace

// The length is passed along, so the text needs no terminating zero. Only the first statement in
// it is compiled.
SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : m_db(db)
{
    if (sqlite3_prepare_v3(db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr)
        != SQLITE_OK)
        raise(db, "prepare");
}

// Finalizing a null handle does nothing, which covers statements that were moved from.
SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(other.m_db), m_statement(std::exchange(other.m_statement, nullptr))
{
}

// The statement held so far is finalized, so assigning an empty SqliteStatement releases it early.
SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_db = other.m_db;
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

void SqliteStatement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_statement, index, value);
}

// SQLite makes its own copy, so the text may go right after the call.
void SqliteStatement::bind(int index, std::string_view text)
{
    sqlite3_bind_text(m_statement, index, text.data() ? text.data() : "", int(text.size()), SQLITE_TRANSIENT);
}

// No copy is made: the text must stay unchanged until the statement has been stepped and reset or
// bound anew.
void SqliteStatement::bindStatic(int index, std::string_view text)
{
    // A null pointer would bind NULL: an empty text is bound as "".
    sqlite3_bind_text(m_statement, index, text.data() ? text.data() : "", int(text.size()), SQLITE_STATIC);
}

void SqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(m_statement, index);
}

bool SqliteStatement::step()
{
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    raise(m_db, "step");
}

// The result code is not needed: it repeats the error of the last step(), which has thrown it
// already. Parameters not bound again are NULL in the next run.
void SqliteStatement::reset()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

qint64 SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString SqliteStatement::text(int column) const
{
    // The text is asked for before its length, so that the byte count is that of the UTF-8 form.
    // NULL gives an empty string.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
}

QByteArray SqliteStatement::bytes(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QByteArray(data, sqlite3_column_bytes(m_statement, column));
}

SqliteDatabase::SqliteDatabase(const QString& path, Mode mode)
{
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // Without SQLite's own mutex, a connection and its statements may be used by only one thread
    // at a time.
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        // A failed open can still leave a handle, and the destructor does not run when a
        // constructor throws. The message is copied before the handle goes.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError("open: " + message);
    }
}

SqliteDatabase::~SqliteDatabase()
{
    // The v2 form puts off the actual closing until statements still open are finalized.
    sqlite3_close_v2(m_db);
}

// Runs several statements in one go and stops at the first that fails; the effects of those before
// it are not undone here.
void SqliteDatabase::exec(std::string_view sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, std::string(sql).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "error";
        sqlite3_free(message);
        throw SqliteError("exec: " + text);
    }
}

SqliteStatement SqliteDatabase::prepare(std::string_view sql) const
{
    return SqliteStatement(m_db, sql);
}
