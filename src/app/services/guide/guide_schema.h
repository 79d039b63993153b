#pragma once

#include "services/guide/sqlite_database.h"

#include <sqlite3.h>

// The guide database's tables, shared by its writer and its reader. Times are UTC epoch
// seconds; a channel's names are its display names joined by line feeds.
namespace GuideSchema {

// A file of another version is not read (it is replaced by the next import).
constexpr qint64 kVersion = 1;

constexpr const char* kTables =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER);"
    "CREATE TABLE channel(id INTEGER PRIMARY KEY, xmltv_id TEXT NOT NULL, names TEXT NOT NULL);"
    "CREATE TABLE programme(id INTEGER PRIMARY KEY, channel INTEGER NOT NULL, start INTEGER NOT NULL,"
    " stop INTEGER NOT NULL, title TEXT NOT NULL, description TEXT NOT NULL);"
    "CREATE VIRTUAL TABLE programme_text USING fts5(title, description, content='programme',"
    " content_rowid='id', tokenize='unicode61 remove_diacritics 2');";

// Made once the rows are in: building it at the end is faster than keeping it up to date.
constexpr const char* kIndex = "CREATE INDEX programme_by_time ON programme(channel, start);";

} // namespace GuideSchema

inline qint64 sqlite3Rowid(const SqliteDatabase& db)
{
    return sqlite3_last_insert_rowid(db.handle());
}
