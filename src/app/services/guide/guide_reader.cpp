#include "guide_reader.h"

#include "services/guide/guide_schema.h"

#include <QRegularExpression>

std::unique_ptr<GuideReader> GuideReader::open(const QString& path)
{
    return std::unique_ptr<GuideReader>(new GuideReader(path));
}

GuideReader::GuideReader(const QString& path) : m_db(path, SqliteDatabase::Mode::ReadOnly)
{
    SqliteStatement meta = m_db.prepare("SELECT key, value FROM meta");
    qint64 version = 0;
    while (meta.step()) {
        const QByteArray key = meta.bytes(0);
        if (key == "version")
            version = meta.integer(1);
        else if (key == "imported")
            m_importedAt = meta.integer(1);
        else if (key == "programmes")
            m_programmes = meta.integer(1);
        else if (key == "max_length")
            m_maxLength = meta.integer(1);
    }
    if (version != GuideSchema::kVersion)
        throw SqliteError("the guide file is of another version");
    m_window = m_db.prepare("SELECT start, stop, title, description FROM programme "
                                 "WHERE channel = ? AND start >= ? AND start < ? ORDER BY start, stop");
    // The indexed words, for the last word of a search that is still being typed.
    m_db.exec("CREATE VIRTUAL TABLE temp.programme_terms USING fts5vocab(main, programme_text, 'row')");
    m_terms = m_db.prepare("SELECT term FROM temp.programme_terms WHERE term >= ? AND term < ? ORDER BY term");
    // Matches in order of start from a point on, or before it backwards (see GuideSchema).
    m_upcoming = m_db.prepare("SELECT rowid FROM programme_text WHERE programme_text MATCH ? AND rowid >= ? "
                              "ORDER BY rowid");
    m_past = m_db.prepare("SELECT rowid FROM programme_text WHERE programme_text MATCH ? AND rowid < ? "
                          "ORDER BY rowid DESC");
    m_byId = m_db.prepare("SELECT channel, start, stop, title, description FROM programme WHERE id = ?");
}

QList<ChannelMatcher::GuideChannel> GuideReader::channels() const
{
    QList<ChannelMatcher::GuideChannel> out;
    SqliteStatement s = m_db.prepare("SELECT c.id, c.xmltv_id, c.names FROM channel c WHERE EXISTS "
                                     "(SELECT 1 FROM programme p WHERE p.channel = c.id) ORDER BY c.id");
    while (s.step()) {
        const QString names = s.text(2);
        out.append({s.integer(0), s.text(1), names.isEmpty() ? QStringList() : names.split(u'\n')});
    }
    return out;
}

QList<GuideReader::Programme> GuideReader::programmes(qint64 channel, qint64 from, qint64 to) const
{
    QList<Programme> out;
    SqliteStatement& s = m_window;
    s.bind(1, channel);
    s.bind(2, from - m_maxLength);
    s.bind(3, to);
    while (s.step())
        out.append({channel, s.integer(0), s.integer(1), s.text(2), s.text(3)});
    s.reset();
    return out;
}

QString GuideReader::matchExpression(const QString& query) const
{
    // Words as FTS5's unicode61 tokenizer cuts them: letters and digits.
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}\\p{M}]+"));
    QStringList words;
    for (auto it = word.globalMatch(query); it.hasNext();)
        words << u'"' + it.next().captured() + u'"';
    if (words.isEmpty())
        return {};
    // The last word is still being typed unless the query ends after it.
    const QChar last = query.back();
    if (last.isLetterOrNumber() || last.isMark())
        words.last() = prefixExpression(words.last().mid(1).chopped(1));
    return words.join(u' ');
}

QString GuideReader::prefixExpression(const QString& prefix) const
{
    // FTS5 answers "pre"* by merging the lists of every word that starts so before it returns
    // the first match (25 ms for three letters on the big guide); the same words named one by
    // one are read lazily in order (under a millisecond). The words come from the index's
    // vocabulary; too many, or none (a prefix the tokenizer would change, with accents, say),
    // and FTS5 does it its own way.
    constexpr int kMaxWords = 64;
    const QByteArray from = prefix.toCaseFolded().toUtf8();
    const QByteArray to = from + "\xF4\x8F\xBF\xBF"; // U+10FFFF: after every word that starts so
    QStringList terms;
    m_terms.bind(1, std::string_view(from.constData(), size_t(from.size())));
    m_terms.bind(2, std::string_view(to.constData(), size_t(to.size())));
    while (terms.size() <= kMaxWords && m_terms.step())
        terms << u'"' + m_terms.text(0) + u'"';
    m_terms.reset();
    if (terms.isEmpty() || terms.size() > kMaxWords)
        return u'"' + prefix + QStringLiteral("\"*");
    return terms.size() == 1 ? terms.first() : u'(' + terms.join(QStringLiteral(" OR ")) + u')';
}

QList<GuideReader::Programme> GuideReader::search(const QString& query, qint64 now, int limit,
                                                  const std::function<bool(qint64)>& accepted) const
{
    QList<Programme> out;
    const QString expression = matchExpression(query);
    if (expression.isEmpty() || limit <= 0)
        return out;
    const QByteArray utf8 = expression.toUtf8();
    // Not ended: they start after now less the longest programme. Ended: they start before now.
    const bool upcoming[] = {true, false};
    for (const bool ahead : upcoming) {
        SqliteStatement& s = ahead ? m_upcoming : m_past;
        s.bind(1, std::string_view(utf8.constData(), size_t(utf8.size())));
        s.bind(2, GuideSchema::textRowid(ahead ? now - m_maxLength : now, 0));
        while (out.size() < limit && s.step()) {
            m_byId.bind(1, GuideSchema::idOfTextRowid(s.integer(0)));
            if (m_byId.step()) {
                const qint64 channel = m_byId.integer(0);
                const qint64 stop = m_byId.integer(2);
                if ((stop > now) == ahead && (!accepted || accepted(channel)))
                    out.append({channel, m_byId.integer(1), stop, m_byId.text(3), m_byId.text(4)});
            }
            m_byId.reset();
        }
        s.reset();
        if (out.size() >= limit)
            break;
    }
    return out;
}
