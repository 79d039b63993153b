/*
 * Links catalogue channels to guide rows through four lookup tables built once from the guide,
 * from the strictest key to the loosest. match() tries them in turn for each catalogue channel,
 * stops at the first hit and counts which kind of rule gave it. Both sides go through the same
 * spacedName() and normalisedName(), so a change to either function affects the guide's keys and
 * the lookups alike.
 */
#include "channel_matcher.h"

#include <QSet>

#include <optional>

namespace {

// Words that name a picture quality rather than the channel.
bool isQualityWord(QStringView word)
{
    // Entries are lower case, as the words compared with them come from a case-folded name.
    static const QSet<QString> words = {u"hd"_qs,   u"fhd"_qs,  u"uhd"_qs,   u"sd"_qs,   u"4k"_qs,  u"8k"_qs,
                                        u"hq"_qs,   u"lq"_qs,   u"hevc"_qs,  u"h265"_qs, u"h264"_qs, u"1080p"_qs,
                                        u"720p"_qs, u"1080"_qs, u"720"_qs,   u"2160p"_qs, u"hd+"_qs, u"fullhd"_qs,
                                        u"ultrahd"_qs};
    return words.contains(word.toString());
}

} // namespace

QString ChannelMatcher::spacedName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    bool space = false;
    for (const QChar c : name) {
        if (c == u'_' || c.isSpace()) {
            // The space is only noted here and written before the next character, so none appears
            // at either end: "_News__One " gives "News One".
            space = !out.isEmpty();
            continue;
        }
        if (space)
            out += u' ';
        space = false;
        out += c;
    }
    return out;
}

QString ChannelMatcher::normalisedName(const QString& name)
{
    // Words split at spaces, underscores, dashes, dots and brackets; quality words at the end
    // (or in brackets anywhere) dropped; what is left joined without separators.
    QStringList words;
    QList<bool> bracketed;
    QString word;
    int depth = 0;
    bool inBrackets = false;
    // Has to run before inBrackets changes, so that each word is recorded with the state it was
    // read in.
    const auto flush = [&] {
        if (!word.isEmpty()) {
            words << word;
            bracketed << inBrackets;
            word.clear();
        }
    };
    for (const QChar c : name.toCaseFolded()) {
        if (c == u'(' || c == u'[') {
            flush();
            ++depth;
            inBrackets = true;
        } else if (c == u')' || c == u']') {
            flush();
            // A closing bracket without an opening one leaves the depth at 0.
            depth = qMax(0, depth - 1);
            inBrackets = depth > 0;
        } else if (c == u'_' || c == u'-' || c == u'.' || c == u'|' || c == u':' || c.isSpace()) {
            flush();
        } else {
            word += c;
        }
    }
    flush();
    QString out;
    qsizetype end = words.size();
    // The first word is never trimmed here, so a channel called just "HD" keeps its name. "News
    // One [FHD] 4K" loses its last two words and gives "newsone".
    while (end > 1 && isQualityWord(words[end - 1]))
        --end;
    for (qsizetype i = 0; i < end; ++i) {
        // Catches bracketed quality words further forward: "News (HD) One" also gives "newsone". A
        // name that is only "(HD)" becomes empty, which match() skips.
        if (bracketed[i] && isQualityWord(words[i]))
            continue;
        out += words[i];
    }
    return out;
}

ChannelMatcher::Result ChannelMatcher::match(const QList<GuideChannel>& guide, const QList<CatalogChannel>& catalog)
{
    QHash<QString, qint64> byId, byFoldedId, byName, byNormalised;
    // The first one listed wins: inserted in reverse, it is written last.
    for (qsizetype i = guide.size() - 1; i >= 0; --i) {
        const GuideChannel& g = guide[i];
        byId.insert(g.id, g.row);
        byFoldedId.insert(g.id.toCaseFolded(), g.row);
        for (qsizetype n = g.names.size() - 1; n >= 0; --n) {
            byName.insert(spacedName(g.names[n]), g.row);
            const QString loose = normalisedName(g.names[n]);
            if (!loose.isEmpty())
                byNormalised.insert(loose, g.row);
        }
    }
    Result result;
    result.rows.reserve(catalog.size());
    for (const CatalogChannel& c : catalog) {
        if (!c.epgChannelId.isEmpty()) {
            std::optional<qint64> row;
            if (auto it = byId.constFind(c.epgChannelId); it != byId.cend())
                row = it.value();
            else if (auto folded = byFoldedId.constFind(c.epgChannelId.toCaseFolded()); folded != byFoldedId.cend())
                row = folded.value();
            // An id the guide does not know is no dead end: the channel goes on to the name rules.
            if (row) {
                result.rows.insert(c.streamId, *row);
                ++result.byId;
                continue;
            }
        }
        const QString spaced = spacedName(c.name);
        // A blank display name in the guide puts an empty key into byName, which a nameless
        // channel would otherwise match.
        if (spaced.isEmpty())
            continue;
        if (auto it = byName.constFind(spaced); it != byName.cend()) {
            result.rows.insert(c.streamId, it.value());
            ++result.byName;
            continue;
        }
        const QString loose = normalisedName(c.name);
        if (loose.isEmpty())
            continue;
        if (auto it = byNormalised.constFind(loose); it != byNormalised.cend()) {
            result.rows.insert(c.streamId, it.value());
            ++result.byNormalisedName;
        }
    }
    return result;
}
