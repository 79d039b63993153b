#pragma once

#include "services/guide/sqlite_database.h"

#include <sqlite3.h>

// The guide database's tables, shared by its writer and its reader. Times are UTC epoch
// seconds; a channel's names are its display names joined by line feeds.
namespace GuideSchema {

// A file of another version is not read (it is replaced by the next import).
constexpr qint64 kVersion = 4;

// The most programmes an import keeps (16 million: several times the largest real guides).
constexpr qint64 kMaxProgrammes = (qint64(1) << 24) - 1;

// A programme's title and description are kept once for every programme that has the same
// ones (a show aired again and again): the text table, which the full-text index indexes
// (its rowid is the text's id; it holds no text of its own). A search reads the programmes of
// the texts found by start.
//
// The programme table is its own index by channel and time (the grid's reads): its key is the
// channel, the start and a number that tells apart programmes of a channel with the same
// start (0 for the first, else the programme's number in the document). A guide lists a channel's programmes together and in order of time,
// and the channels get their rows as they come, so the rows arrive in the key's order and
// each insert is an append.
constexpr const char* kTables =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER);"
    "CREATE TABLE channel(id INTEGER PRIMARY KEY, xmltv_id TEXT NOT NULL, names TEXT NOT NULL);"
    "CREATE TABLE text(id INTEGER PRIMARY KEY, title TEXT NOT NULL, description TEXT NOT NULL);"
    "CREATE TABLE programme(channel INTEGER NOT NULL, start INTEGER NOT NULL, id INTEGER NOT NULL,"
    " stop INTEGER NOT NULL, text INTEGER NOT NULL, PRIMARY KEY(channel, start, id)) WITHOUT ROWID;"
    "CREATE VIRTUAL TABLE programme_text USING fts5(title, description, content='',"
    " columnsize=0, detail=none, tokenize='unicode61 remove_diacritics 2');";

// Made once the rows are in: building them at the end is faster than keeping them up to date.
// By time and by text for searches (by channel and time is the table's own order).
constexpr const char* kIndexes[] = {"CREATE INDEX programme_by_start ON programme(start)",
                                   "CREATE INDEX programme_by_text ON programme(text)"};
// Texts no programme uses any more (those pruned) go before the full-text index is built.
constexpr const char* kDropUnusedTexts =
    "DELETE FROM text WHERE NOT EXISTS (SELECT 1 FROM programme p WHERE p.text = text.id)";
constexpr const char* kTextIndex =
    "INSERT INTO programme_text(rowid, title, description) SELECT id, title, description FROM text";

} // namespace GuideSchema

inline qint64 sqlite3Rowid(const SqliteDatabase& db)
{
    return sqlite3_last_insert_rowid(db.handle());
}
