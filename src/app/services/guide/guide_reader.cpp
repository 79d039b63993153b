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
    m_upcoming = m_db.prepare("SELECT p.channel, p.start, p.stop, p.title, p.description FROM programme_text t "
                              "JOIN programme p ON p.id = t.rowid WHERE programme_text MATCH ? AND p.stop > ? "
                              "ORDER BY p.start");
    m_past = m_db.prepare("SELECT p.channel, p.start, p.stop, p.title, p.description FROM programme_text t "
                          "JOIN programme p ON p.id = t.rowid WHERE programme_text MATCH ? AND p.stop <= ? "
                          "ORDER BY p.start DESC");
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

QString GuideReader::matchExpression(const QString& query)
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
        words.last() += u'*';
    return words.join(u' ');
}

QList<GuideReader::Programme> GuideReader::search(const QString& query, qint64 now, int limit,
                                                  const std::function<bool(qint64)>& accepted) const
{
    QList<Programme> out;
    const QString expression = matchExpression(query);
    if (expression.isEmpty() || limit <= 0)
        return out;
    const QByteArray utf8 = expression.toUtf8();
    for (SqliteStatement* s : {&m_upcoming, &m_past}) {
        s->bind(1, std::string_view(utf8.constData(), size_t(utf8.size())));
        s->bind(2, now);
        while (out.size() < limit && s->step()) {
            const qint64 channel = s->integer(0);
            if (accepted && !accepted(channel))
                continue;
            out.append({channel, s->integer(1), s->integer(2), s->text(3), s->text(4)});
        }
        s->reset();
        if (out.size() >= limit)
            break;
    }
    return out;
}
