#include "guide_reader.h"

#include "services/guide/guide_schema.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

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
    m_window = m_db.prepare("SELECT p.start, p.stop, t.title, t.description FROM programme p JOIN text t ON t.id = p.text "
                            "WHERE p.channel = ? AND p.start >= ? AND p.start < ? ORDER BY p.start, p.stop");
    // The indexed words, for the last word of a search that is still being typed.
    m_db.exec("CREATE VIRTUAL TABLE temp.programme_terms USING fts5vocab(main, programme_text, 'row')");
    m_terms = m_db.prepare("SELECT term FROM temp.programme_terms WHERE term >= ? AND term < ? ORDER BY term");
    m_matches = m_db.prepare("SELECT rowid FROM programme_text WHERE programme_text MATCH ?");
    // Programmes in order of start from a point on, or before it backwards (see search()).
    // The index by start holds the table's key (channel and number) beside it: the order is
    // the index's own, and the rest of the row is one look-up by that key.
    m_upcoming = m_db.prepare("SELECT id, start, channel, stop, text FROM programme WHERE start >= ? "
                              "ORDER BY start, channel, id");
    m_past = m_db.prepare("SELECT id, start, channel, stop, text FROM programme WHERE start < ? "
                          "ORDER BY start DESC, channel DESC, id DESC");
    m_ofText = m_db.prepare("SELECT id, start, channel, stop FROM programme WHERE text = ?");
    m_text = m_db.prepare("SELECT title, description FROM text WHERE id = ?");
    SqliteStatement last = m_db.prepare("SELECT coalesce(max(id), 0) FROM text");
    if (last.step())
        m_lastText = last.integer(0);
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
    // The texts that match (each programme refers to one).
    std::vector<qint64> texts;
    m_matches.bind(1, std::string_view(utf8.constData(), size_t(utf8.size())));
    while (m_matches.step())
        texts.push_back(m_matches.integer(0));
    m_matches.reset();
    if (texts.empty())
        return out;

    struct Found
    {
        qint64 id, start, channel, stop, text;
    };
    std::vector<Found> found;
    const auto keep = [&](const Found& f) {
        if (!accepted || accepted(f.channel))
            found.push_back(f);
    };
    // Not ended: by start. Ended (they start before now): latest first.
    const auto before = [](const Found& a, const Found& b) {
        return a.start != b.start ? a.start < b.start : a.channel != b.channel ? a.channel < b.channel : a.id < b.id;
    };
    // Few texts: all their programmes, sorted here, unless they are aired too often.
    std::vector<Found> all;
    bool few = texts.size() <= kFewTexts;
    for (size_t i = 0; few && i < texts.size(); ++i) {
        m_ofText.bind(1, texts[i]);
        while (few && m_ofText.step()) {
            all.push_back({m_ofText.integer(0), m_ofText.integer(1), m_ofText.integer(2), m_ofText.integer(3), texts[i]});
            few = all.size() <= kMaxSorted;
        }
        m_ofText.reset();
    }
    if (few) {
        std::sort(all.begin(), all.end(), before);
        for (const Found& f : all) {
            if (f.stop > now && int(found.size()) < limit)
                keep(f);
        }
        for (auto it = all.rbegin(); it != all.rend() && int(found.size()) < limit; ++it) {
            if (it->stop <= now && it->start < now)
                keep(*it);
        }
    } else {
        // Many: the programmes in order of start, those of a text found kept, until enough.
        std::vector<bool> matching(size_t(m_lastText) + 1, false);
        for (const qint64 text : texts) {
            if (text >= 0 && text <= m_lastText)
                matching[size_t(text)] = true;
        }
        const bool upcoming[] = {true, false};
        for (const bool ahead : upcoming) {
            SqliteStatement& s = ahead ? m_upcoming : m_past;
            // Not ended: they start after now less the longest programme.
            s.bind(1, ahead ? now - m_maxLength : now);
            while (int(found.size()) < limit && s.step()) {
                const qint64 text = s.integer(4);
                if (text < 0 || text > m_lastText || !matching[size_t(text)])
                    continue;
                const Found f{s.integer(0), s.integer(1), s.integer(2), s.integer(3), text};
                if ((f.stop > now) == ahead)
                    keep(f);
            }
            s.reset();
        }
    }
    for (const Found& f : found) {
        m_text.bind(1, f.text);
        if (m_text.step())
            out.append({f.channel, f.start, f.stop, m_text.text(0), m_text.text(1)});
        m_text.reset();
    }
    return out;
}
