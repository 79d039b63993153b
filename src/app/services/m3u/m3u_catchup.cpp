/*
 * Builds the address that plays a past programme from a stream's address and the request's times.
 * m3uArchiveAddress() picks the way for the catch-up mode; the stream address is extended,
 * rewritten or replaced, and all modes but Xtream put the times in through m3uFillPlaceholders().
 * That scans a text once and asks valueOf() for the names it finds. A null string as the address
 * means that none can be built.
 */
#include "m3u_catchup.h"

#include <QUrl>

namespace {

QDateTime corrected(const QDateTime& t, int minutes)
{
    return t.toUTC().addSecs(qint64(minutes) * 60);
}

// Case matters: m is the month and M the minute. A character that is no field stands for itself,
// so the separators in a format such as "Y-m-d:H-M" pass through.
QString field(const QDateTime& t, QChar c)
{
    const QDate d = t.date();
    const QTime h = t.time();
    switch (c.unicode()) {
    case 'Y':
        return QString::number(d.year()).rightJustified(4, u'0');
    case 'y':
        return QString::number(d.year() % 100).rightJustified(2, u'0');
    case 'm':
        return QString::number(d.month()).rightJustified(2, u'0');
    case 'd':
        return QString::number(d.day()).rightJustified(2, u'0');
    case 'H':
        return QString::number(h.hour()).rightJustified(2, u'0');
    case 'M':
        return QString::number(h.minute()).rightJustified(2, u'0');
    case 'S':
        return QString::number(h.second()).rightJustified(2, u'0');
    default:
        return QString(c);
    }
}

QString formatted(const QDateTime& t, QStringView format)
{
    QString out;
    for (QChar c : format)
        out += field(t, c);
    return out;
}

// The value of one placeholder's name (without braces and $), or a null string when unknown.
QString valueOf(QStringView name, const M3uArchiveRequest& r)
{
    // Start, end and now all get the same correction, so it shifts the times written out but
    // cancels in {offset}.
    const QDateTime start = corrected(r.startUtc, r.correctionMinutes);
    const QDateTime end = start.addSecs(r.durationSeconds);
    const QDateTime now = corrected(r.nowUtc, r.correctionMinutes);
    QStringView key = name;
    QStringView arg;
    const qsizetype colon = name.indexOf(u':');
    if (colon >= 0) {
        key = name.first(colon);
        arg = name.sliced(colon + 1);
    }
    auto timeOf = [&](QStringView k) -> std::optional<QDateTime> {
        if (k == u"utc" || k == u"start")
            return start;
        if (k == u"utcend" || k == u"end")
            return end;
        if (k == u"lutc" || k == u"now" || k == u"timestamp")
            return now;
        return std::nullopt;
    };
    // A time without a format is given in epoch seconds; {utc:H-M} for a corrected start of 20:05
    // gives 20-05.
    if (const auto t = timeOf(key)) {
        if (arg.isEmpty())
            return QString::number(t->toSecsSinceEpoch());
        return formatted(*t, arg);
    }
    if (arg.isEmpty() && key.size() == 1 && QStringView(u"YmdHMS").contains(key[0]))
        return field(start, key[0]);
    // An argument that is no positive number divides by 1, which also keeps zero out of the
    // division. {duration:60} for 5430 seconds gives 90; the rest is cut off.
    auto divisor = [&]() -> qint64 {
        bool ok = false;
        const qint64 n = arg.toLongLong(&ok);
        return ok && n > 0 ? n : 1;
    };
    if (key == u"duration")
        return QString::number(qint64(r.durationSeconds) / (arg.isEmpty() ? 1 : divisor()));
    if (key == u"offset") {
        const qint64 seconds = qMax<qint64>(0, start.secsTo(now));
        return QString::number(seconds / divisor());
    }
    if (key == u"catchup-id")
        return r.catchupId;
    return QString();
}

// The part may come with its own ? or &; that is dropped, and the joint follows the address: one
// ending in "?a=1" plus "?utc=5" ends in "?a=1&utc=5".
QString withQueryPart(const QString& url, QString part)
{
    if (part.startsWith(u'?') || part.startsWith(u'&'))
        part.remove(0, 1);
    return url + (url.contains(u'?') ? u'&' : u'?') + part;
}

QString shiftAddress(const M3uArchiveRequest& r)
{
    return withQueryPart(r.streamUrl, m3uFillPlaceholders(QStringLiteral("utc={utc}&lutc={lutc}"), r));
}

QString flussonicAddress(const M3uArchiveRequest& r)
{
    QString url = r.streamUrl;
    QString query;
    // The query is set aside so that a slash in it is not taken for the path's last one; it
    // returns at the end unfilled.
    const qsizetype q = url.indexOf(u'?');
    if (q >= 0) {
        query = url.mid(q);
        url.truncate(q);
    }
    const qsizetype slash = url.lastIndexOf(u'/');
    // A last slash that belongs to "://" means the address has no path, so there is no stream name
    // to build on.
    if (slash < 0 || slash < url.indexOf(QStringLiteral("://")) + 3)
        return QString();
    const QString base = url.left(slash + 1);
    const QString last = url.mid(slash + 1);
    QString tail;
    if (last.endsWith(QStringLiteral(".m3u8"), Qt::CaseInsensitive)) {
        // So video.m3u8 becomes video-{utc}-{duration}.m3u8, while mono.m3u8 becomes
        // index-{utc}-{duration}.m3u8.
        const QString list = last.chopped(5);
        tail = (list.isEmpty() || list == u"mono" || list == u"tracks-v1a1" ? QStringLiteral("index") : list)
            + QStringLiteral("-{utc}-{duration}.m3u8");
    } else if (last.compare(QStringLiteral("mpegts"), Qt::CaseInsensitive) == 0
               || last.endsWith(QStringLiteral(".ts"), Qt::CaseInsensitive)) {
        tail = QStringLiteral("timeshift_abs-{utc}.ts");
    } else {
        // A stream name only: the HLS archive under it.
        return m3uFillPlaceholders(url + QStringLiteral("/index-{utc}-{duration}.m3u8"), r) + query;
    }
    return m3uFillPlaceholders(base + tail, r) + query;
}

QString xtreamAddress(const M3uArchiveRequest& r)
{
    const QUrl url(r.streamUrl);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    QStringList parts = url.path().split(u'/', Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.first() == u"live")
        parts.removeFirst();
    // After an optional leading live, exactly three parts must remain: /live/a/b/12.ts gives a, b
    // and 12.ts.
    if (parts.size() != 3)
        return QString();
    QString id = parts[2];
    QString ext = QStringLiteral("ts");
    const qsizetype dot = id.lastIndexOf(u'.');
    if (dot > 0) {
        ext = id.mid(dot + 1);
        id.truncate(dot);
    }
    // Whole minutes, rounded up so that the end is not cut off: 5401 seconds give 91, and zero or
    // less gives 1.
    const int minutes = qMax(1, (r.durationSeconds + 59) / 60);
    const QString start = formatted(corrected(r.startUtc, r.correctionMinutes), u"Y-m-d:H-M");
    QUrl out = url;
    out.setPath(QStringLiteral("/timeshift/%1/%2/%3/%4/%5.%6")
                    .arg(parts[0], parts[1], QString::number(minutes), start, id, ext));
    return out.toString();
}

} // namespace

QString m3uFillPlaceholders(const QString& text, const M3uArchiveRequest& request)
{
    QString out;
    out.reserve(text.size() + 32);
    qsizetype i = 0;
    while (i < text.size()) {
        const bool dollar = text[i] == u'$' && i + 1 < text.size() && text[i + 1] == u'{';
        if (text[i] == u'{' || dollar) {
            const qsizetype open = dollar ? i + 1 : i;
            const qsizetype close = text.indexOf(u'}', open);
            if (close > open) {
                const QString value = valueOf(QStringView(text).sliced(open + 1, close - open - 1), request);
                // An unknown name is copied as text one character at a time, so in {x{utc} the
                // inner placeholder is still filled. Values go straight to the output and are not
                // scanned again.
                if (!value.isNull()) {
                    out += value;
                    i = close + 1;
                    continue;
                }
            }
        }
        out += text[i];
        ++i;
    }
    return out;
}

QString m3uArchiveAddress(const M3uArchiveRequest& r)
{
    if (!r.startUtc.isValid())
        return QString();
    switch (r.mode) {
    case M3uCatchup::None:
    case M3uCatchup::Vod:
        return QString();
    case M3uCatchup::Default:
        if (r.source.isEmpty())
            return shiftAddress(r);
        // A source without a scheme is a query to add to the stream address; with one it is a
        // whole address that replaces it.
        if (!r.source.contains(QStringLiteral("://")))
            return withQueryPart(r.streamUrl, m3uFillPlaceholders(r.source, r));
        return m3uFillPlaceholders(r.source, r);
    case M3uCatchup::Append:
        if (r.source.isEmpty())
            return shiftAddress(r);
        if (r.source.startsWith(u'?') || r.source.startsWith(u'&'))
            return withQueryPart(r.streamUrl, m3uFillPlaceholders(r.source, r));
        // Without a leading ? or & the source is put on directly, with no joining character.
        return r.streamUrl + m3uFillPlaceholders(r.source, r);
    case M3uCatchup::Shift:
        return shiftAddress(r);
    case M3uCatchup::Flussonic:
        return flussonicAddress(r);
    case M3uCatchup::Xtream:
        return xtreamAddress(r);
    }
    return QString();
}
