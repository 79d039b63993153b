#pragma once

#include "services/guide/sqlite_database.h"

#include <sqlite3.h>

// The guide database's tables, shared by its writer and its reader. Times are UTC epoch
// seconds; a channel's names are its display names joined by line feeds.
namespace GuideSchema {

// A file of another version is not read (it is replaced by the next import).
constexpr qint64 kVersion = 2;

// The full-text index holds no text of its own (the programme table has it); its rowid is
// (start << kIdBits) | programme id, so that it lists its matches in order of start and a
// search reads the first ones of a time range without sorting every match.
constexpr int kIdBits = 24;
constexpr qint64 kMaxProgrammes = (qint64(1) << kIdBits) - 1;
inline qint64 textRowid(qint64 start, qint64 id)
{
    return (start << kIdBits) | id;
}
inline qint64 idOfTextRowid(qint64 rowid)
{
    return rowid & kMaxProgrammes;
}

constexpr const char* kTables =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER);"
    "CREATE TABLE channel(id INTEGER PRIMARY KEY, xmltv_id TEXT NOT NULL, names TEXT NOT NULL);"
    "CREATE TABLE programme(id INTEGER PRIMARY KEY, channel INTEGER NOT NULL, start INTEGER NOT NULL,"
    " stop INTEGER NOT NULL, title TEXT NOT NULL, description TEXT NOT NULL);"
    "CREATE VIRTUAL TABLE programme_text USING fts5(title, description, content='',"
    " columnsize=0, detail=none, tokenize='unicode61 remove_diacritics 2');";

// Made once the rows are in: building them at the end is faster than keeping them up to date.
constexpr const char* kIndex = "CREATE INDEX programme_by_time ON programme(channel, start);";
constexpr const char* kTextIndex = "INSERT INTO programme_text(rowid, title, description) "
                                   "SELECT (start << 24) | id, title, description FROM programme";

} // namespace GuideSchema

inline qint64 sqlite3Rowid(const SqliteDatabase& db)
{
    return sqlite3_last_insert_rowid(db.handle());
}
