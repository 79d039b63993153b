/*
 * Turns one guide listing into a titled time span and tells where a moment falls within it. An
 * entry is built only when both times and the decoded title can be read, so callers get a whole
 * entry or none. Both times go through timeOf, which prefers a Unix timestamp to written text.
 */
#include "epg_entry.h"

#include "coerce.h"

#include <algorithm>

namespace {

std::optional<QDateTime> timeOf(const Json& timestamp, const Json& text)
{
    const std::optional<qint64> seconds = parseInteger(QStringView(jsonText(timestamp)));
    // A timestamp that is zero, negative or unreadable falls through to the written time.
    if (seconds && *seconds > 0)
        return QDateTime::fromSecsSinceEpoch(*seconds).toLocalTime();

    QString written = jsonText(text);
    if (written.isEmpty())
        return std::nullopt;
    // Only the first blank, the one between date and time, becomes the ISO separator.
    const qsizetype blank = written.indexOf(u' ');
    if (blank >= 0)
        written[blank] = u'T';
    QDateTime parsed = QDateTime::fromString(written, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // Without a zone the time is local already; with one it is converted.
    return parsed.toLocalTime();
}

} // namespace

EpgEntry::EpgEntry(QString title, QDateTime start, QDateTime end)
    : m_title(std::move(title))
    , m_start(std::move(start))
    , m_end(std::move(end))
{
}

std::optional<EpgEntry> EpgEntry::fromJson(const Json& json)
{
    const std::optional<QDateTime> start =
        timeOf(json.value(u"start_timestamp"), json.value(u"start"));
    // "stop" is read only when "end" is missing; an "end" that cannot be read does not fall back
    // to it.
    const Json endText = json.value(u"end");
    const std::optional<QDateTime> end = timeOf(json.value(u"stop_timestamp"),
                                                endText.isMissing() ? json.value(u"stop") : endText);
    const QString title = decodeEpgText(json.value(u"title"));
    if (!start || !end || title.isEmpty())
        return std::nullopt;
    return EpgEntry(title, *start, *end);
}

bool EpgEntry::isNow(const QDateTime& now) const
{
    // The end is excluded, so of two back-to-back programmes only the later one is on at the
    // shared moment.
    return m_start <= now && now < m_end;
}

double EpgEntry::progress(const QDateTime& now) const
{
    const qint64 length = (m_end.toMSecsSinceEpoch() - m_start.toMSecsSinceEpoch()) / 1000;
    // Avoids dividing by zero and covers an end before the start. Otherwise 900 seconds into a
    // 3600-second programme gives 0.25.
    if (length < 1)
        return 0.0;
    const qint64 elapsed = (now.toMSecsSinceEpoch() - m_start.toMSecsSinceEpoch()) / 1000;
    return std::clamp(double(elapsed) / double(length), 0.0, 1.0);
}

QString decodeEpgText(const Json& value)
{
    const QString text = jsonText(value);
    if (text.isEmpty())
        return text;
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    bool latin1 = true;
    for (QChar c : text) {
        if (c.unicode() > 0xFF) {
            latin1 = false;
            break;
        }
    }
    // Base64 comes in whole blocks of four characters (padding included).
    if (latin1 && text.size() % 4 == 0 && decoded) {
        // "TmV3cw==" has eight characters and gives "News"; "Late News" has nine and stays as it
        // is.
        const QString result = QString::fromUtf8(*decoded).trimmed();
        if (!result.isEmpty())
            return result;
    }
    return text.trimmed();
}
