/*
 * Turns the bytes of an M3U list into an M3uPlaylist in one pass over its lines. Directive lines
 * fill a Pending record, and the next line that does not start with '#' is taken as an address and
 * closes the entry: its texts are packed, shared parts go through the Interner, and its kind is
 * chosen from address, group and title. Most texts are views into the byte buffer until they are
 * packed, so the buffer has to be repaired before parsing and stay put during it. Repeats are
 * looked for after the last line, by sorting hashes gathered along the way, because that step
 * refers to entries by index.
 */
#include "m3u_reader.h"

#include <simdjson.h>

#include <QHash>
#include <QRegularExpression>

#include <cstring>
#include <string_view>
#include <algorithm>
#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace {

using View = std::string_view;

// Folds A-Z in s but leaves prefix as it is, so prefix must be given in lower case; "#EXTINF:"
// matches "#extinf:", not the other way round. Bytes outside ASCII have to be equal.
bool startsWithNoCase(View s, View prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The second argument must be lower case, as in startsWithNoCase; comparing the sizes first turns
// the prefix test into equality.
bool equalsNoCase(View a, View b)
{
    return a.size() == b.size() && startsWithNoCase(a, b);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The result is a view into the same bytes and lives no longer than they do. Text made of blanks
// only comes back empty.
View trimmed(View s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

QByteArrayView bav(View s) { return QByteArrayView(s.data(), qsizetype(s.size())); }
QString toQString(View s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Calls f(key, value) for each attribute of "key="value" key='value' key=value …"; stops at
// the first comma outside a value (when stopAtComma) and returns where it stopped.
// The bytes that end an attribute's name: '=', blanks and ','.
constexpr std::array<bool, 256> keyStops()
{
    std::array<bool, 256> t{};
    for (char c : {'=', ' ', '\t', '\r', '\n', '\f', '\v', ','})
        t[uchar(c)] = true;
    return t;
}
// Built at compile time and indexed by uchar, because a plain char may be negative for bytes of
// UTF-8 text.
constexpr std::array<bool, 256> keyStop = keyStops();

// Keys and values are passed as views into s, without their quotes. The result is the index of the
// stopping comma, or s.size() when there was none, which is how the #EXTINF branch finds the
// title. In ` tvg-id="a,b",News` the comma inside the quotes belongs to the value and the second
// one stops the scan.
template <typename F>
size_t forEachAttribute(View s, bool stopAtComma, F&& f)
{
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        while (i < n && isSpace(s[i]))
            ++i;
        if (i >= n)
            break;
        if (stopAtComma && s[i] == ',')
            return i;
        const size_t keyStart = i;
        while (i < n && !keyStop[uchar(s[i])])
            ++i;
        // A comma here ended the key at once or after a bare word. Stepping over it is what keeps
        // the loop moving: with an empty key, i would otherwise never advance.
        if (i < n && s[i] == ',' && !stopAtComma) {
            ++i;
            continue;
        }
        const View key = s.substr(keyStart, i - keyStart);
        // i now stands on a blank, at the end, or on a comma that the next turn returns at, so
        // going on is enough.
        if (i >= n || s[i] != '=') {
            continue; // a bare word: skipped
        }
        ++i; // '='
        View value;
        if (i < n && (s[i] == '"' || s[i] == '\'')) {
            const char quote = s[i++];
            // The search is for the same quote character that opened the value, so the other kind
            // may appear inside it, as in "Bob's".
            const void* close = std::memchr(s.data() + i, quote, n - i);
            if (!close) {
                // No closing quote: the value runs to the last comma (the title after it).
                size_t end = stopAtComma ? s.rfind(',') : View::npos;
                // A last comma before the value began, or none, cannot end it, so the value takes
                // the rest of the line. With `tvg-name="News,Title` the value is News, and the
                // scan then stops at that comma.
                if (end == View::npos || end < i)
                    end = n;
                value = s.substr(i, end - i);
                i = end;
            } else {
                const size_t end = size_t(static_cast<const char*>(close) - s.data());
                value = s.substr(i, end - i);
                i = end + 1;
            }
        } else {
            const size_t valueStart = i;
            // Without stopAtComma an unquoted value keeps its commas, so a bare list of guide
            // addresses in the #EXTM3U line reaches addGuideUrls whole.
            while (i < n && !isSpace(s[i]) && !(stopAtComma && s[i] == ','))
                ++i;
            value = s.substr(valueStart, i - valueStart);
        }
        f(key, value);
    }
    return n;
}

// Blanks and case do not matter. An unknown name gives None, the same as a list that names no
// mode.
M3uCatchup catchupOfName(View name)
{
    name = trimmed(name);
    if (equalsNoCase(name, "default"))
        return M3uCatchup::Default;
    if (equalsNoCase(name, "append"))
        return M3uCatchup::Append;
    if (equalsNoCase(name, "shift") || equalsNoCase(name, "timeshift"))
        return M3uCatchup::Shift;
    if (equalsNoCase(name, "flussonic") || equalsNoCase(name, "flussonic-hls") || equalsNoCase(name, "flussonic-ts")
        || equalsNoCase(name, "fs"))
        return M3uCatchup::Flussonic;
    if (equalsNoCase(name, "xc"))
        return M3uCatchup::Xtream;
    if (equalsNoCase(name, "vod"))
        return M3uCatchup::Vod;
    return M3uCatchup::None;
}

// Reads an optional sign and the leading digits and ignores what follows: "12.5" gives 12. The
// fallback is returned when no digit stands there, as for empty text or a lone "-".
qint64 toInt(View s, qint64 fallback = 0)
{
    s = trimmed(s);
    bool negative = false;
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9')
        return fallback;
    qint64 v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // Once v reaches 100'000'000'000 further digits are dropped, so the result stays below a
        // million million and cannot overflow; callers clamp it to their own range.
        if (v < 100'000'000'000LL)
            v = v * 10 + (s[i] - '0');
    }
    return negative ? -v : v;
}

// Hours, possibly fractional ("+2", "-1.5"), as minutes.
int hoursToMinutes(View s)
{
    const QByteArray text = QByteArray(s.data(), qsizetype(s.size())).trimmed();
    bool ok = false;
    const double hours = text.toDouble(&ok);
    if (!ok || hours < -24 || hours > 24)
        return 0;
    // The cast cuts towards zero, so half a minute is added away from zero first: "-1.5" gives -90
    // - 0.5 = -90.5, cut to -90. Text that is no number, or hours beyond 24 either way, gave 0
    // above.
    return int(hours * 60 + (hours < 0 ? -0.5 : 0.5));
}

int fromHex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A '%' without two hex digits after it is kept as it stands, and '+' becomes a blank:
// "Mozilla%2F5.0+X" gives "Mozilla/5.0 X", 2F being 2 * 16 + 15 = 47, the '/'.
QByteArray percentDecoded(View s)
{
    QByteArray out;
    out.reserve(qsizetype(s.size()));
    for (size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the text: for "%41" at i = 0 the test is 2 < 3. Only a
        // decoded triple moves i on by the extra two.
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = fromHex(s[i + 1]), lo = fromHex(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.append(s[i] == '+' ? ' ' : s[i]);
    }
    return out;
}

// Adds one header, a later value replacing an earlier one of the same name. User agent and
// referrer, under the spellings listed here, go to their own fields and the rest to extra. An
// empty name or value changes nothing, so it cannot clear a header set before.
void addHeader(StreamHeaders& headers, View name, QByteArray value)
{
    name = trimmed(name);
    if (name.empty() || value.isEmpty())
        return;
    if (equalsNoCase(name, "user-agent") || equalsNoCase(name, "http-user-agent"))
        headers.userAgent = QString::fromUtf8(value);
    else if (equalsNoCase(name, "referer") || equalsNoCase(name, "referrer") || equalsNoCase(name, "http-referrer")
             || equalsNoCase(name, "http-referer"))
        headers.referrer = QString::fromUtf8(value);
    else {
        const QByteArray key(name.data(), qsizetype(name.size()));
        // Header names are compared without case, so "origin" after "Origin" updates that pair
        // instead of adding a second; the first spelling stays.
        for (auto& [k, v] : headers.extra) {
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                v = value;
                return;
            }
        }
        headers.extra.append({key, value});
    }
}

// "K=V&K2=V2" (values percent-encoded), the form after '|' and in Kodi's header properties.
void addHeaderList(StreamHeaders& headers, View list)
{
    // Splitting comes before decoding, so an encoded '&' stays in its value:
    // "User-Agent=A%26B&Referer=x" gives the user agent "A&B" and the referrer "x".
    while (!list.empty()) {
        const size_t amp = list.find('&');
        const View part = list.substr(0, amp);
        const size_t eq = part.find('=');
        // The first '=' divides name and value, so the value may hold more of them. A part without
        // '=' is skipped.
        if (eq != View::npos)
            addHeader(headers, part.substr(0, eq), percentDecoded(part.substr(eq + 1)));
        if (amp == View::npos)
            break;
        list.remove_prefix(amp + 1);
    }
}

// The Xtream address shapes: …/movie/<user>/<pass>/<id>.<ext> and …/series/<user>/<pass>/<id>.<ext>
// (a file); …/live/<user>/<pass>/<id>[.<ext>] (a channel, whatever its group says: "Movies 24/7").
enum class Shape
{
    None,
    Live,
    Movie,
    Episode,
};

Shape xtreamShape(View path)
{
    // The four last slashes, from the end.
    size_t slashes[4];
    int found = 0;
    for (size_t i = path.size(); i > 0 && found < 4; --i) {
        if (path[i - 1] == '/')
            slashes[found++] = i - 1;
    }
    if (found < 4)
        return Shape::None;
    const View segment = path.substr(slashes[3] + 1, slashes[2] - slashes[3] - 1);
    // Live is settled before the test for a dot, because a channel's address may end in a bare id
    // while the two file shapes need an extension.
    if (segment == "live")
        return Shape::Live;
    if (path.find('.', slashes[0]) == View::npos)
        return Shape::None;
    if (segment == "movie")
        return Shape::Movie;
    if (segment == "series")
        return Shape::Episode;
    return Shape::None;
}

bool endsWithFileExtension(View address)
{
    const size_t query = address.find_first_of("?#");
    View path = address.substr(0, query);
    const size_t dot = path.rfind('.');
    if (dot == View::npos || path.find('/', dot) != View::npos)
        return false;
    const View ext = path.substr(dot + 1);
    static constexpr View files[] = {"mp4", "mkv", "avi", "mov", "m4v", "webm", "wmv", "flv", "mpg", "mpeg", "divx"};
    for (View f : files) {
        if (equalsNoCase(ext, f))
            return true;
    }
    return false;
}

// Gives each distinct text one index in the playlist's string table, so equal texts can be
// compared by index, which the search for repeats relies on. The table is borrowed and must
// outlive this object; while it is in use, strings should be added through it alone, or the hash
// and the table part ways.
class Interner
{
public:
    explicit Interner(QList<QByteArray>* strings) : m_strings(strings)
    {
        // Takes in what the table already holds. The playlist starts with the empty string at
        // index 0, which is the index both add() methods return for empty text.
        for (qsizetype i = 0; i < strings->size(); ++i)
            m_index.insert(strings->at(i), quint32(i));
    }
    // Entries of one server come one after another: the same text as the last one asked for
    // under the same slot is answered without a lookup.
    quint32 add(View s, int slot)
    {
        if (s.empty())
            return 0;
        // The slot is an index into m_last, so 0 to 3. finishEntry uses one each for address
        // starts, logo starts, groups and header sets, so that they do not push out each other's
        // last text.
        Last& last = m_last[slot];
        // Index 0 marks a slot not used yet, since text that is not empty never gets that index.
        if (last.index && last.text == s)
            return last.index;
        last.index = add(s);
        // Remembers the table's own bytes rather than s: the caller's view may point into a buffer
        // that is gone or rewritten by the next entry, such as resolvedAddress or a packed header
        // set. Growing the table moves the QByteArray objects but not the bytes they point to.
        last.text = View(m_strings->at(last.index).constData(), size_t(m_strings->at(last.index).size()));
        return last.index;
    }

    quint32 add(View s)
    {
        if (s.empty())
            return 0;
        // Wraps the caller's bytes without copying, so asking for a known text allocates no
        // string. This key is for the lookup only and must not be stored.
        const QByteArray key = QByteArray::fromRawData(s.data(), qsizetype(s.size()));
        const auto it = m_index.constFind(key);
        if (it != m_index.constEnd())
            return *it;
        const quint32 index = quint32(m_strings->size());
        // A real copy, shared by the table and the hash through QByteArray's implicit sharing, so
        // the text is held once.
        QByteArray owned(s.data(), qsizetype(s.size()));
        m_strings->append(owned);
        m_index.insert(owned, index);
        return index;
    }

private:
    struct Last
    {
        View text;
        quint32 index = 0;
    };
    QList<QByteArray>* m_strings;
    QHash<QByteArray, quint32> m_index;
    Last m_last[4];
};

// The entries' (address, title) hashes with their entry, collected in list order and sorted
// once at the end (two radix passes over the hash's top 32 bits), so finding repeats reads
// memory in order instead of probing a table of the list's size at random.
struct SeenKey
{
    // The full 64 bits are kept although the sort uses the upper half; the lower half sorts out
    // chance neighbours before any text is compared.
    quint64 hash;
    quint32 entry;
};

// Two stable counting passes, bits 32 to 47 first and 48 to 63 second. The second pass keeps the
// first one's order among equal digits, which is why the lower digit has to come first. Keys with
// equal top halves stay in list order; their lower halves are left unsorted.
void sortByTopBits(std::vector<SeenKey>& keys)
{
    std::vector<SeenKey> other(keys.size());
    std::vector<quint32> counts(1 << 16);
    for (int shift : {32, 48}) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const SeenKey& k : keys)
            ++counts[(k.hash >> shift) & 0xFFFF];
        quint32 sum = 0;
        // Turns counts into start positions: 2, 0, 3 becomes 0, 2, 2, and sum ends at 5. exchange
        // hands back the old count while storing the running sum.
        for (quint32& c : counts)
            sum += std::exchange(c, sum);
        // Going forward through the keys and moving each start position on by one keeps equal
        // digits in their order.
        for (const SeenKey& k : keys)
            other[counts[(k.hash >> shift) & 0xFFFF]++] = k;
        keys.swap(other);
    }
}

// Splits an address where its last '/' is (the start is shared by the server's entries).
std::pair<View, View> splitAtLastSlash(View s)
{
    const size_t query = s.find('?');
    const size_t slash = s.rfind('/', query == View::npos ? View::npos : query);
    // Without a slash all of the text is the tail. In either case start and tail joined give the
    // address back unchanged.
    if (slash == View::npos)
        return {View(), s};
    return {s.substr(0, slash + 1), s.substr(slash + 1)};
}

// The pending #EXTINF and the lines around it.
struct Pending
{
    bool hasInfo = false;
    View title;
    // These views point into the text being read, so they hold only while read() keeps its buffer.
    View tvgId, tvgName, logo, groupTitle, extGroup, catchupSource;
    qint64 duration = -1;
    qint64 chno = 0;
    // -1 means not given, which differs from a given 0; values read from the list are clamped to 0
    // and above.
    int catchupDays = -1;
    int shiftMinutes = 0;
    M3uCatchup catchup = M3uCatchup::None;
    bool catchupGiven = false;
    bool radio = false;
    StreamHeaders headers;
    bool hasHeaders = false;

    // Has to follow each finished or dropped entry, or its logo, group and headers would carry
    // over to the next one.
    void reset() { *this = Pending(); }
};

} // namespace

// The first rule that matches decides: "24/7", then the Arabic words, then the Latin words from
// left to right. "Series | Movies" is therefore Episode, and a group without a known word is
// Channel.
M3uEntry::Kind m3uKindOfGroup(QByteArrayView group)
{
    if (group.isEmpty())
        return M3uEntry::Kind::Channel;
    // Only ASCII letters are folded, so the UTF-8 bytes of other scripts pass through unchanged
    // and can be matched below.
    const QByteArray lower = group.toByteArray().toLower();
    // "Movies 24/7", "Series 24/7": channels that loop films or episodes.
    if (lower.contains("24/7"))
        return M3uEntry::Kind::Channel;
    // Arabic words (UTF-8, no case).
    static const QByteArray arabicMovies[] = {QByteArray("أفلام"), QByteArray("افلام"), QByteArray("فيلم")};
    static const QByteArray arabicSeries[] = {QByteArray("مسلسلات"), QByteArray("مسلسل")};
    // Series words are tried before film words, so a group naming both counts as Episode.
    for (const auto& w : arabicSeries) {
        if (lower.contains(w))
            return M3uEntry::Kind::Episode;
    }
    for (const auto& w : arabicMovies) {
        if (lower.contains(w))
            return M3uEntry::Kind::Movie;
    }
    // Latin words as whole words (so "vodafone" stays a channel group).
    qsizetype i = 0;
    const qsizetype n = lower.size();
    while (i < n) {
        // Digits, signs and the bytes of other scripts all end a word, so "VOD2024" yields "vod"
        // and counts as Movie.
        while (i < n && !(lower[i] >= 'a' && lower[i] <= 'z'))
            ++i;
        const qsizetype start = i;
        while (i < n && lower[i] >= 'a' && lower[i] <= 'z')
            ++i;
        const QByteArrayView word(lower.constData() + start, i - start);
        if (word == "vod" || word == "movie" || word == "movies" || word == "film" || word == "films"
            || word == "cinema")
            return M3uEntry::Kind::Movie;
        if (word == "series" || word == "show" || word == "shows" || word == "episodes")
            return M3uEntry::Kind::Episode;
    }
    return M3uEntry::Kind::Channel;
}

// Looks for marks such as "S01E02" or "1x02". mark may be null when only the answer matters, as in
// finishEntry, and is left untouched when nothing is found.
bool m3uEpisodeMark(const QString& title, M3uEpisodeMark* mark)
{
    // A start, blank or sign must come before the S, and no digit may follow the episode number,
    // so a longer number is not cut short. The expression is compiled once, on first use.
    static const QRegularExpression se(
        QStringLiteral(R"((?:^|[\s\-_.:|(\[])S(\d{1,3})\s*[-_.]?\s*E(\d{1,4})(?=$|[^\d]))"),
        QRegularExpression::CaseInsensitiveOption);
    // At most two digits may stand before the x, right after a start or separator, which keeps a
    // picture size like "1920x1080" from counting as a mark.
    static const QRegularExpression x(QStringLiteral(R"((?:^|[\s\-_.:|(\[])(\d{1,2})x(\d{1,3})(?=$|[^\d]))"),
                                      QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m = se.match(title);
    if (!m.hasMatch())
        m = x.match(title);
    if (!m.hasMatch())
        return false;
    if (mark) {
        // The match includes the separator before the mark. "Dark - S01E02" leaves "Dark -", which
        // the edges expression trims to "Dark", with season 1 and episode 2.
        QString show = title.left(m.capturedStart(0)) + title.mid(m.capturedEnd(0));
        static const QRegularExpression edges(QStringLiteral(R"(^[\s\-_.:|–]+|[\s\-_.:|–(\[]+$)"));
        show.replace(edges, QString());
        mark->show = show.simplified();
        mark->season = m.captured(1).toInt();
        mark->episode = m.captured(2).toInt();
    }
    return true;
}

QString M3uReader::errorName(M3uReadResult::Error error)
{
    switch (error) {
    case M3uReadResult::Error::None:
        return QString();
    case M3uReadResult::Error::Html:
        return QStringLiteral("html");
    case M3uReadResult::Error::Json:
        return QStringLiteral("json");
    case M3uReadResult::Error::Empty:
        return QStringLiteral("empty");
    }
    // Reached only by a value outside the enum; with no default case above, compilers can warn
    // when a new error is not handled.
    return QString();
}

// bytes is taken by value because the repair below may replace it; the views made afterwards point
// into this local buffer.
M3uReadResult M3uReader::read(QByteArray bytes, const QUrl& base)
{
    M3uReadResult result;
    M3uPlaylist& playlist = result.playlist;

    // Text that is not UTF-8: the lines that are not are read as Latin-1.
    if (!simdjson::validate_utf8(bytes.constData(), size_t(bytes.size()))) {
        QByteArray repaired;
        // Latin-1 letters above ASCII take two bytes in UTF-8, hence the extra eighth.
        repaired.reserve(bytes.size() + bytes.size() / 8);
        qsizetype at = 0;
        // Works line by line so that in a mixed list the lines that are valid UTF-8 stay as they
        // are. Each piece includes its '\n', so the line structure is kept.
        while (at < bytes.size()) {
            qsizetype end = bytes.indexOf('\n', at);
            if (end < 0)
                end = bytes.size();
            else
                ++end;
            const char* line = bytes.constData() + at;
            const qsizetype length = end - at;
            if (simdjson::validate_utf8(line, size_t(length)))
                repaired.append(line, length);
            else
                repaired.append(QString::fromLatin1(line, length).toUtf8());
            at = end;
        }
        bytes = std::move(repaired);
    }

    View text(bytes.constData(), size_t(bytes.size()));
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0)
        text.remove_prefix(3);
    // Only the first byte that is not blank matters, so trimming is limited to the first 512
    // bytes. A refusal below returns with no entries read.
    const View start = trimmed(text.substr(0, std::min<size_t>(text.size(), 512)));
    if (!start.empty() && start.front() == '<') {
        result.error = M3uReadResult::Error::Html;
        result.reason = QStringLiteral("the answer is an HTML or XML page, not a playlist");
        return result;
    }
    if (!start.empty() && (start.front() == '{' || start.front() == '[')) {
        result.error = M3uReadResult::Error::Json;
        result.reason = QStringLiteral("the answer is JSON, not a playlist");
        return result;
    }

    const QString baseText = base.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    Interner strings(&playlist.m_strings);
    TextBlocks blocks;
    // About one entry per two lines; the lines are counted in the first megabyte and the count
    // scaled to the whole (a list's entries are much alike), so a long list is not read twice.
    const size_t sampled = std::min<size_t>(text.size(), size_t(1) << 20);
    qsizetype lines = 0;
    for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + sampled - p)));
         ++p)
        ++lines;
    if (sampled < text.size())
        lines = qsizetype(double(lines) * double(text.size()) / double(sampled) * 1.05) + 1;
    std::vector<SeenKey> seen;
    seen.reserve(size_t(lines / 2 + 1));
    playlist.m_entries.reserve(lines / 2 + 1);
    // Keyed by the group's string-table index, so the words of a group are searched once however
    // many entries it has.
    QHash<quint32, M3uEntry::Kind> groupKinds;
    quint32 lastGroup = 0;
    M3uEntry::Kind lastGroupKind = M3uEntry::Kind::Channel;
    QByteArray resolvedAddress; // keeps a resolved relative address alive while it is packed

    Pending pending;
    bool sawHeader = false;
    auto& header = playlist.m_header;
    auto addGuideUrls = [&](View value) {
        // Takes a comma-separated list, dropping empty parts and addresses already known. It only
        // appends, so several attributes or #EXTM3U lines add up.
        while (!value.empty()) {
            const size_t comma = value.find(',');
            const QString url = toQString(trimmed(value.substr(0, comma)));
            if (!url.isEmpty() && !header.guideUrls.contains(url))
                header.guideUrls.append(url);
            if (comma == View::npos)
                break;
            value.remove_prefix(comma + 1);
        }
    };

    auto finishEntry = [&](View address) {
        // Headers after '|' in the address.
        const size_t bar = address.find('|');
        // A '|' counts as the start of headers only when an '=' follows it; otherwise it stays
        // part of the address.
        if (bar != View::npos && address.find('=', bar) != View::npos) {
            addHeaderList(pending.headers, address.substr(bar + 1));
            pending.hasHeaders = true;
            address = trimmed(address.substr(0, bar));
        }
        if (address.empty()) {
            // Nothing but headers stood on the line, so the description waiting for an address is
            // dropped with it.
            pending.reset();
            return;
        }
        // A relative address resolves against the list's own.
        if (address.find("://") == View::npos && !base.isEmpty()) {
            const QUrl resolved = base.resolved(QUrl(toQString(address)));
            resolvedAddress = resolved.toString(QUrl::FullyEncoded).toUtf8();
            address = View(resolvedAddress.constData(), size_t(resolvedAddress.size()));
        }
        // The title falls back from the #EXTINF text to tvg-name, then to the address's last part,
        // and to the whole address when it ends in '/'.
        View title = pending.hasInfo ? pending.title : View();
        if (title.empty())
            title = pending.tvgName;
        if (title.empty()) {
            const auto [prefix, tail] = splitAtLastSlash(address);
            title = tail.empty() ? address : tail;
        }
        // Repeats (same address and title) are found by a hash of both once the list is read.
        seen.push_back({quint64(std::hash<View>()(address)) * 0x9E3779B97F4A7C15ULL + std::hash<View>()(title),
                        quint32(playlist.m_entries.size())});

        // The key just put into seen names this entry by the index it will get from the append
        // below, so nothing may leave the lambda or add another entry in between.
        M3uEntry entry;
        const auto [urlPrefix, urlTail] = splitAtLastSlash(address);
        const auto [logoPrefix, logoTail] = splitAtLastSlash(pending.logo);
        entry.urlPrefix = strings.add(urlPrefix, 0);
        entry.logoPrefix = strings.add(logoPrefix, 1);
        // group-title wins over #EXTGRP when both are given.
        const View group = !pending.groupTitle.empty() ? pending.groupTitle : pending.extGroup;
        entry.group = strings.add(trimmed(group), 2);
        const View tvgName = pending.tvgName == title ? View() : pending.tvgName;
        // The order must follow M3uEntry::Text, since the texts are read back by that enum.
        entry.texts = blocks.pack<M3uEntry::TextCount>(
            {bav(title), bav(urlTail), bav(pending.tvgId), bav(tvgName), bav(logoTail), bav(pending.catchupSource)});
        playlist.m_textBytes += qsizetype(title.size() + urlTail.size() + pending.tvgId.size() + tvgName.size()
                                          + logoTail.size() + pending.catchupSource.size());
        if (pending.hasHeaders && !pending.headers.isEmpty()) {
            // Packed into one text, equal header sets share one table entry, and packed itself may
            // go at the end of this block because the Interner stores its own copy.
            const QByteArray packed = M3uPlaylist::packHeaders(pending.headers);
            entry.headers = strings.add(View(packed.constData(), size_t(packed.size())), 3);
        }
        // The clamps come before the casts: toInt can return values far beyond 32 bits, which
        // would otherwise turn into unrelated numbers. -1 survives for the duration and the
        // catch-up days, while a negative channel number becomes 0.
        entry.duration = qint32(qBound<qint64>(-1, pending.duration, 1'000'000'000LL));
        entry.chno = qint32(qBound<qint64>(0, pending.chno, 1'000'000'000LL));
        entry.catchupDays = qint16(qBound(-1, pending.catchupDays, 3650));
        entry.tvgShiftMinutes = qint16(pending.shiftMinutes);
        entry.catchup = pending.catchupGiven ? pending.catchup : M3uCatchup::None;
        entry.radio = pending.radio;

        // The kind: the Xtream address shapes, then the group's words, then a file with a length.
        const View path = address.substr(0, address.find('?'));
        const Shape shape = xtreamShape(path);
        if (shape == Shape::Live)
            entry.kind = M3uEntry::Kind::Channel;
        else if (shape == Shape::Movie)
            entry.kind = M3uEntry::Kind::Movie;
        else if (shape == Shape::Episode)
            entry.kind = M3uEntry::Kind::Episode;
        else {
            // Neighbouring entries mostly share a group, so the last answer is reused; a change of
            // group asks the cache, and a new group is classified there. lastGroup and
            // lastGroupKind must change together.
            if (entry.group != lastGroup || entry.group == 0) {
                auto it = groupKinds.constFind(entry.group);
                if (it == groupKinds.constEnd())
                    it = groupKinds.insert(entry.group, m3uKindOfGroup(bav(trimmed(group))));
                lastGroup = entry.group;
                lastGroupKind = *it;
            }
            entry.kind = lastGroupKind;
            // A channel group may still hold films: a positive duration together with a video
            // file's extension makes the entry a Movie, while one with duration -1 stays Channel.
            if (entry.kind == M3uEntry::Kind::Channel && entry.duration > 0 && endsWithFileExtension(address))
                entry.kind = M3uEntry::Kind::Movie;
        }
        // Applies to a Movie from any of the rules above, so "Dark S01E02" in a film group becomes
        // Episode. A Channel is not changed by its title.
        if (entry.kind == M3uEntry::Kind::Movie && m3uEpisodeMark(toQString(title), nullptr))
            entry.kind = M3uEntry::Kind::Episode;
        playlist.m_entries.append(std::move(entry));
        pending.reset();
    };

    size_t at = 0;
    while (at < text.size()) {
        const void* newline = std::memchr(text.data() + at, '\n', text.size() - at);
        const size_t end = newline ? size_t(static_cast<const char*>(newline) - text.data()) : text.size();
        const View line = trimmed(text.substr(at, end - at));
        // Steps past the '\n'. For a last line without one, at ends up beyond the size, which ends
        // the loop.
        at = end + 1;
        if (line.empty())
            continue;
        // An address closes an entry even when no #EXTINF came before it; such an entry takes its
        // title from the address.
        if (line.front() != '#') {
            finishEntry(line);
            continue;
        }
        if (startsWithNoCase(line, "#extinf:")) {
            if (pending.hasInfo) {
                // An entry without an address, followed by the next: left out.
                const StreamHeaders kept = pending.headers;
                pending.reset();
                pending.headers = kept;
            }
            // When no earlier info was waiting, an #EXTGRP or header line read before this one is
            // still pending, so those lines may stand on either side of #EXTINF.
            pending.hasInfo = true;
            View rest = line.substr(8);
            size_t i = 0;
            while (i < rest.size() && !isSpace(rest[i]) && rest[i] != ',')
                ++i;
            // The duration runs to the first blank or comma; anything without leading digits
            // counts as -1, live.
            pending.duration = toInt(rest.substr(0, i), -1);
            rest.remove_prefix(i);
            const size_t comma = forEachAttribute(rest, true, [&](View key, View value) {
                if (equalsNoCase(key, "tvg-id"))
                    pending.tvgId = trimmed(value);
                else if (equalsNoCase(key, "tvg-name"))
                    pending.tvgName = trimmed(value);
                else if (equalsNoCase(key, "tvg-logo") || equalsNoCase(key, "logo"))
                    pending.logo = trimmed(value);
                else if (equalsNoCase(key, "tvg-chno") || equalsNoCase(key, "channel-number"))
                    pending.chno = toInt(value);
                else if (equalsNoCase(key, "group-title"))
                    pending.groupTitle = value;
                else if (equalsNoCase(key, "catchup") || equalsNoCase(key, "catchup-type")) {
                    pending.catchup = catchupOfName(value);
                    pending.catchupGiven = true;
                } else if (equalsNoCase(key, "catchup-source"))
                    pending.catchupSource = trimmed(value);
                else if (equalsNoCase(key, "catchup-days") || equalsNoCase(key, "timeshift")
                         || equalsNoCase(key, "tvg-rec"))
                    pending.catchupDays = int(qBound<qint64>(0, toInt(value), 3650LL));
                else if (equalsNoCase(key, "radio"))
                    pending.radio = equalsNoCase(trimmed(value), "true") || trimmed(value) == "1";
                else if (equalsNoCase(key, "tvg-shift"))
                    pending.shiftMinutes = hoursToMinutes(value);
            });
            // Only the first comma outside a value divides, so a title such as "News, 24h" keeps
            // its own comma. Without a comma the index equals the size and the title is empty.
            pending.title = comma < rest.size() ? trimmed(rest.substr(comma + 1)) : View();
        } else if (startsWithNoCase(line, "#extm3u")) {
            sawHeader = true;
            // Commas do not stop the scan here, since this line has no title. If the line is
            // repeated, later values replace earlier ones, except guide addresses, which
            // accumulate.
            forEachAttribute(line.substr(7), false, [&](View key, View value) {
                if (equalsNoCase(key, "x-tvg-url") || equalsNoCase(key, "url-tvg"))
                    addGuideUrls(value);
                else if (equalsNoCase(key, "tvg-shift"))
                    header.tvgShiftMinutes = hoursToMinutes(value);
                else if (equalsNoCase(key, "catchup-correction"))
                    header.catchupCorrectionMinutes = hoursToMinutes(value);
                else if (equalsNoCase(key, "catchup") || equalsNoCase(key, "catchup-type"))
                    header.catchup = catchupOfName(value);
                else if (equalsNoCase(key, "catchup-source"))
                    header.catchupSource = toQString(trimmed(value));
                else if (equalsNoCase(key, "catchup-days") || equalsNoCase(key, "timeshift"))
                    header.catchupDays = int(qBound<qint64>(0, toInt(value), 3650LL));
            });
        } else if (startsWithNoCase(line, "#extgrp:")) {
            // Holds for the next address only, as finishEntry resets it with the rest of the
            // pending record.
            pending.extGroup = trimmed(line.substr(8));
        } else if (startsWithNoCase(line, "#extvlcopt:")) {
            const View option = trimmed(line.substr(11));
            const size_t eq = option.find('=');
            if (eq != View::npos) {
                const View key = trimmed(option.substr(0, eq));
                const View value = trimmed(option.substr(eq + 1));
                if (equalsNoCase(key, "http-user-agent") || equalsNoCase(key, "http-referrer")
                    || equalsNoCase(key, "http-referer")) {
                    // The value is used as written, unlike the header lists, whose values are
                    // percent-decoded.
                    addHeader(pending.headers, key, QByteArray(value.data(), qsizetype(value.size())));
                    pending.hasHeaders = true;
                } else if (equalsNoCase(key, "http-origin")) {
                    addHeader(pending.headers, "Origin", QByteArray(value.data(), qsizetype(value.size())));
                    pending.hasHeaders = true;
                }
            }
        } else if (startsWithNoCase(line, "#kodiprop:")) {
            const View property = trimmed(line.substr(10));
            // The first '=' ends the property's name; those after it belong to the header list.
            const size_t eq = property.find('=');
            if (eq != View::npos) {
                const View key = trimmed(property.substr(0, eq));
                if (equalsNoCase(key, "inputstream.adaptive.stream_headers")
                    || equalsNoCase(key, "inputstream.adaptive.manifest_headers")
                    || equalsNoCase(key, "inputstream.adaptive.common_headers")) {
                    addHeaderList(pending.headers, property.substr(eq + 1));
                    pending.hasHeaders = true;
                }
            }
        }
    }
    // Repeats: equal hashes sit side by side once sorted (in list order among themselves, the
    // sort being stable); each is confirmed against the texts, and the first one is kept.
    sortByTopBits(seen);
    // Stays empty until the first repeat is found, so a list without repeats needs neither the
    // flags nor the compaction below.
    std::vector<bool> drop;
    auto same = [&](quint32 a, quint32 b) {
        const M3uEntry& x = playlist.m_entries.at(a);
        const M3uEntry& y = playlist.m_entries.at(b);
        // Comparing urlPrefix by index is enough because the Interner gives equal starts the same
        // index. Group, logo and headers are not compared, so entries differing only in those
        // count as repeats and the first one's are kept.
        return x.texts.utf8(M3uEntry::Title) == y.texts.utf8(M3uEntry::Title)
            && x.texts.utf8(M3uEntry::UrlTail) == y.texts.utf8(M3uEntry::UrlTail) && x.urlPrefix == y.urlPrefix;
    };
    for (size_t i = 0; i < seen.size();) {
        size_t end = i + 1;
        // A run is bounded by the top 32 bits, the part the sort has ordered; the full hash is
        // tested inside it.
        while (end < seen.size() && (seen[end].hash >> 32) == (seen[i].hash >> 32))
            ++end;
        for (size_t j = i + 1; j < end; ++j) {
            // Compares with earlier members of the run that are still kept. If entries 3, 7 and 9
            // are equal, 7 is dropped against 3, then 9 against 3, and duplicates rises by 2.
            for (size_t k = i; k < j; ++k) {
                if (seen[k].hash == seen[j].hash && (drop.empty() || !drop[seen[k].entry])
                    && same(seen[k].entry, seen[j].entry)) {
                    if (drop.empty())
                        drop.assign(size_t(playlist.m_entries.size()), false);
                    drop[seen[j].entry] = true;
                    ++result.duplicates;
                    break;
                }
            }
        }
        i = end;
    }
    if (!drop.empty()) {
        qsizetype to = 0;
        // Moves the kept entries forward in place, preserving list order. The indexes in seen no
        // longer fit afterwards, so this must follow the search.
        for (qsizetype from = 0; from < playlist.m_entries.size(); ++from) {
            if (!drop[size_t(from)]) {
                if (to != from)
                    playlist.m_entries[to] = std::move(playlist.m_entries[from]);
                ++to;
            }
        }
        playlist.m_entries.resize(to);
    }
    seen = {};

    // Info still waiting after the last line never met its address. The entries before it are
    // kept, so this is a remark and not an error.
    if (pending.hasInfo) {
        result.truncated = true;
        result.reason = QStringLiteral("the last entry has no address (the list was cut)");
    }
    (void)sawHeader;
    // Comes after the check for a cut list on purpose of order: with no entry at all, this reason
    // replaces that one, while truncated stays set.
    if (playlist.m_entries.isEmpty()) {
        result.error = M3uReadResult::Error::Empty;
        result.reason = QStringLiteral("the list has no entries");
    }
    // Gives back memory when the estimate was well above the need; a small surplus is not worth
    // the copy. 1,000 entries may keep a capacity of up to 1,000 + 250 + 64 = 1,314.
    if (playlist.m_entries.capacity() > playlist.m_entries.size() + playlist.m_entries.size() / 4 + 64)
        playlist.m_entries.squeeze();
    return result;
}
