/*
 * Turns the compact parts of a playlist entry back into full values. Texts held by the entry are
 * joined with, or replaced by, shared strings looked up through string(), and catch-up settings
 * the entry lacks come from the playlist header. Stream headers travel as one packed byte string,
 * written by packHeaders and read back by unpackHeaders, so the two must agree on the format.
 */
#include "m3u_playlist.h"

namespace {

// Joins the bytes before decoding, so a multi-byte character split between prefix and tail still
// decodes whole.
QString joined(QByteArrayView prefix, QByteArrayView tail)
{
    if (prefix.isEmpty())
        return QString::fromUtf8(tail);
    QByteArray all;
    all.reserve(prefix.size() + tail.size());
    all.append(prefix).append(tail);
    return QString::fromUtf8(all);
}

} // namespace

QString M3uPlaylist::url(const M3uEntry& e) const
{
    return joined(string(e.urlPrefix), e.texts.utf8(M3uEntry::UrlTail));
}

QString M3uPlaylist::logo(const M3uEntry& e) const
{
    return joined(string(e.logoPrefix), e.texts.utf8(M3uEntry::LogoTail));
}

QString M3uPlaylist::tvgName(const M3uEntry& e) const
{
    const QByteArrayView name = e.texts.utf8(M3uEntry::TvgName);
    return name.isEmpty() ? e.texts.text(M3uEntry::Title) : QString::fromUtf8(name);
}

// Falls back twice: the entry's tvg id, then its tvg name, then its title.
QString M3uPlaylist::guideId(const M3uEntry& e) const
{
    const QByteArrayView id = e.texts.utf8(M3uEntry::TvgId);
    return id.isEmpty() ? tvgName(e) : QString::fromUtf8(id);
}

// "News; Sport;;News" gives News and Sport: parts are trimmed, empty ones and repeats dropped,
// first-seen order kept. The comparison is case-sensitive.
QStringList M3uPlaylist::groups(const M3uEntry& e) const
{
    QStringList result;
    const QString all = QString::fromUtf8(string(e.group));
    for (const QString& part : all.split(u';')) {
        const QString name = part.trimmed();
        if (!name.isEmpty() && !result.contains(name))
            result.append(name);
    }
    return result;
}

StreamHeaders M3uPlaylist::headers(const M3uEntry& e) const
{
    return e.headers == 0 ? StreamHeaders() : unpackHeaders(string(e.headers));
}

// An explicit mode wins over one inferred from a source or days, even when the mode is the list's
// and the source is the entry's own.
M3uCatchup M3uPlaylist::catchupOf(const M3uEntry& e) const
{
    if (e.catchup != M3uCatchup::None)
        return e.catchup;
    if (m_header.catchup != M3uCatchup::None)
        return m_header.catchup;
    // A source without a mode, or days alone, mean the usual forms.
    if (!e.texts.utf8(M3uEntry::CatchupSource).isEmpty() || !m_header.catchupSource.isEmpty())
        return M3uCatchup::Default;
    if (e.catchupDays > 0 || m_header.catchupDays > 0)
        return M3uCatchup::Shift;
    return M3uCatchup::None;
}

QString M3uPlaylist::catchupSourceOf(const M3uEntry& e) const
{
    const QByteArrayView own = e.texts.utf8(M3uEntry::CatchupSource);
    return own.isEmpty() ? m_header.catchupSource : QString::fromUtf8(own);
}

int M3uPlaylist::catchupDaysOf(const M3uEntry& e) const
{
    const M3uCatchup mode = catchupOf(e);
    if (mode == M3uCatchup::None || mode == M3uCatchup::Vod)
        return 0;
    // 0 counts as given, and a negative value means the entry names no days: -1 with a list value
    // of 0 gives 7.
    if (e.catchupDays >= 0)
        return e.catchupDays;
    // A mode without days: the list's days, else the usual week.
    return m_header.catchupDays > 0 ? m_header.catchupDays : 7;
}

qsizetype M3uPlaylist::memoryBytes() const
{
    // The entry array, each entry's texts with its share of the block header, and the
    // string table (each QByteArray's bytes and its header).
    qsizetype bytes = m_entries.capacity() * qsizetype(sizeof(M3uEntry));
    // An estimate of 8 header bytes per started KiB of text: 3000 bytes count as 3000 + 3 * 8 =
    // 3024.
    bytes += m_textBytes + (m_textBytes / 1024 + 1) * 8;
    bytes += m_strings.capacity() * qsizetype(sizeof(QByteArray));
    for (const QByteArray& s : m_strings)
        bytes += s.capacity() + 24;
    return bytes;
}

QByteArray M3uPlaylist::packHeaders(const StreamHeaders& headers)
{
    // name \x1f value \x1e …, User-Agent and Referer first under their own names.
    QByteArray out;
    auto add = [&](const QByteArray& name, const QByteArray& value) {
        out.append(name).append('\x1f').append(value).append('\x1e');
    };
    if (!headers.userAgent.isEmpty())
        add("User-Agent", headers.userAgent.toUtf8());
    if (!headers.referrer.isEmpty())
        add("Referer", headers.referrer.toUtf8());
    for (const auto& [name, value] : headers.extra)
        add(name, value);
    return out;
}

StreamHeaders M3uPlaylist::unpackHeaders(QByteArrayView packed)
{
    StreamHeaders headers;
    qsizetype at = 0;
    while (at < packed.size()) {
        qsizetype end = packed.indexOf('\x1e', at);
        // A last pair without its terminator runs to the end of the input.
        if (end < 0)
            end = packed.size();
        const QByteArrayView pair = packed.sliced(at, end - at);
        const qsizetype sep = pair.indexOf('\x1f');
        // Skips pairs with no separator or an empty name. Only the first separator splits, so a
        // value may itself contain \x1f.
        if (sep > 0) {
            const QByteArray name = pair.first(sep).toByteArray();
            const QByteArray value = pair.sliced(sep + 1).toByteArray();
            if (name == "User-Agent")
                headers.userAgent = QString::fromUtf8(value);
            else if (name == "Referer")
                headers.referrer = QString::fromUtf8(value);
            else
                headers.extra.append({name, value});
        }
        at = end + 1;
    }
    return headers;
}
