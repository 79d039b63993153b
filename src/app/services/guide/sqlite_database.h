#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// What went wrong with a guide database: SQLite's message.
class SqliteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One prepared statement of a SqliteDatabase: bind (1-based), step, read the columns (0-based),
// reset. Texts bound are copied unless bound as static (the caller keeps them until step).
// Belongs to the thread that uses its database.
class SqliteStatement
{
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;

    bool isValid() const { return m_statement != nullptr; }
    void bind(int index, qint64 value);
    void bind(int index, std::string_view text);
    void bindStatic(int index, std::string_view text);
    void bindNull(int index);
    // True while a row is there; throws on an error.
    bool step();
    void reset();

    qint64 integer(int column) const;
    QString text(int column) const;
    QByteArray bytes(int column) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

// A SQLite database file through the C API. Throws SqliteError when it cannot be opened.
// Used by one thread at a time.
class SqliteDatabase
{
public:
    enum class Mode { ReadOnly, Create };

    SqliteDatabase(const QString& path, Mode mode);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    void exec(std::string_view sql);
    SqliteStatement prepare(std::string_view sql) const;
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};
