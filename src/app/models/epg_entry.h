#pragma once

#include "json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One programme of the short programme guide. Times are local.
class EpgEntry
{
public:
    EpgEntry() = default;
    EpgEntry(QString title, QDateTime start, QDateTime end);

    // One element of "epg_listings": start from "start_timestamp" or "start", end from
    // "stop_timestamp" or "end" (or "stop"), the title Base64-decoded when it decodes.
    // Absent when a time or the title is missing.
    static std::optional<EpgEntry> fromJson(const Json& json);

    const QString& title() const { return m_title; }
    const QDateTime& start() const { return m_start; }
    const QDateTime& end() const { return m_end; }

    // start ≤ now < end.
    bool isNow(const QDateTime& now) const;
    bool isNow() const { return isNow(QDateTime::currentDateTime()); }
    // How much of the programme has run, 0 to 1 (whole seconds).
    double progress(const QDateTime& now) const;
    double progress() const { return progress(QDateTime::currentDateTime()); }

private:
    QString m_title;
    QDateTime m_start;
    QDateTime m_end;
};

// The guide's text decoding: Base64 of UTF-8 when that gives something besides white space,
// else the text itself; trimmed either way.
QString decodeEpgText(const Json& value);
