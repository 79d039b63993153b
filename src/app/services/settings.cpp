/*
 * Holds the user's settings in memory and mirrors them to a Preferences object. load() fills the
 * fields from the stored values, replaces those outside a known list of choices by a default and
 * emits changed() once at the end. Each setter updates its field, stores the value under the key
 * that load() reads and emits changed(). Without preferences the setters still work, but in memory
 * alone.
 */
#include "services/settings.h"

#include "platform/preferences.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

// Both the initial sort order of each section and the answer for a section that has none.
const QString kServer = QStringLiteral("server");
const QString kSortPrefix = QStringLiteral("sort_");
// The sections whose order load() reads back. setSort() stores other names too, but they are not
// restored.
const QStringList kSortSections = {QStringLiteral("movie"), QStringLiteral("series")};
const QStringList kEngines = {QStringLiteral("exo"), QStringLiteral("exo2"), QStringLiteral("mpv"),
                              QStringLiteral("external")};

// The fallback stands in for a missing key; a stored value is returned as it is, whatever it
// holds.
QString readText(Preferences* preferences, const QString& key, const QString& fallback)
{
    return preferences->getString(key).value_or(fallback);
}

// Guards against stored words that are not among the choices. The comparison is exact, so "Dark"
// is not "dark".
QString allowedOr(const QString& value, const QStringList& allowed, const QString& fallback)
{
    return allowed.contains(value) ? value : fallback;
}

QMap<QString, QString> defaultSort()
{
    QMap<QString, QString> sort;
    for (const QString& section : kSortSections)
        sort.insert(section, kServer);
    return sort;
}

} // namespace

// These defaults apply until load() runs, and stay in force if it gets no preferences. load()
// repeats them as its fallbacks, so a default has to be changed in both places.
Settings::Settings(QObject* parent)
    : QObject(parent)
    , m_paletteId(QStringLiteral("teal"))
    , m_language(QStringLiteral("ar"))
    , m_appearance(QStringLiteral("dark"))
    , m_liveFormat(QStringLiteral("ts"))
    , m_engine(QStringLiteral("exo"))
    , m_engineVod(QStringLiteral("exo"))
    , m_externalApp(QStringLiteral("vlc"))
    , m_decoder(QStringLiteral("compat"))
    , m_frameRate(QStringLiteral("off"))
    , m_sort(defaultSort())
{
}

// The pointer is kept for the setters, so the preferences must outlive this object or be replaced
// by another load(). A null pointer leaves the current values as they are and turns storing off.
void Settings::load(Preferences* preferences)
{
    m_preferences = preferences;
    if (!preferences) {
        emit changed();
        return;
    }

    m_paletteId = readText(preferences, QStringLiteral("palette"), QStringLiteral("teal"));
    m_language = readText(preferences, QStringLiteral("language"), QStringLiteral("ar"));
    m_appearance = allowedOr(readText(preferences, QStringLiteral("appearance"), QStringLiteral("dark")),
                             {QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("system")},
                             QStringLiteral("dark"));
    m_liveFormat = readText(preferences, QStringLiteral("liveFormat"), QStringLiteral("ts"));
    m_engine = allowedOr(readText(preferences, QStringLiteral("engine3"), QStringLiteral("exo")), kEngines,
                         QStringLiteral("exo"));
    // Must come after m_engine is read, which is its default: with the engine at "mpv" and nothing
    // stored here, or an unknown word, films use "mpv" as well.
    m_engineVod = allowedOr(readText(preferences, QStringLiteral("engineVod"), m_engine), kEngines, m_engine);
    m_externalApp = readText(preferences, QStringLiteral("externalApp"), QStringLiteral("vlc"));

    // An older release kept only a boolean "hwDecoding"; it is read but never written.
    QString decoder;
    // A stored "decoder" wins. Without it, hwDecoding set to false gives "software", while true or
    // no value gives "compat".
    if (const auto stored = preferences->getString(QStringLiteral("decoder")))
        decoder = *stored;
    else
        decoder = preferences->getBool(QStringLiteral("hwDecoding")).value_or(true) ? QStringLiteral("compat")
                                                                                    : QStringLiteral("software");
    m_decoder = allowedOr(decoder, {QStringLiteral("compat"), QStringLiteral("software")}, QStringLiteral("compat"));

    m_subtitleScale = preferences->getDouble(QStringLiteral("subtitleScale")).value_or(1.0);
    const QString frameRate = readText(preferences, QStringLiteral("frameRate"), QStringLiteral("off"));
    m_autoNext = preferences->getBool(QStringLiteral("autoNext")).value_or(true);
    m_audioLang = allowedOr(readText(preferences, QStringLiteral("audioLang"), QString()),
                            {QString(), QStringLiteral("ar"), QStringLiteral("en")}, QString());
    // Unlike the audio list, this one also accepts "off".
    m_subLang = allowedOr(readText(preferences, QStringLiteral("subLang"), QString()),
                          {QString(), QStringLiteral("ar"), QStringLiteral("en"), QStringLiteral("off")}, QString());
    m_frameRate = allowedOr(frameRate,
                            {QStringLiteral("off"), QStringLiteral("auto"), QStringLiteral("50"), QStringLiteral("60")},
                            QStringLiteral("off"));

    // Starts from the defaults so that sections set earlier through setSort() do not survive a
    // reload from other preferences.
    m_sort = defaultSort();
    // The keys are sort_movie and sort_series. The stored order is not checked against a list.
    for (const QString& section : kSortSections)
        m_sort.insert(section, readText(preferences, kSortPrefix + section, kServer));

    const qint64 guideAge = preferences->getInt(QStringLiteral("guideMaxAgeHours")).value_or(kDefaultGuideMaxAgeHours);
    // The lookup uses the 64-bit value, before it is narrowed to int. 4294967320 would narrow to
    // 24 and could pass for a choice; compared in full it matches nothing and the default is used.
    m_guideMaxAgeHours = std::find(std::begin(kGuideMaxAgeChoices), std::end(kGuideMaxAgeChoices), guideAge)
                                 != std::end(kGuideMaxAgeChoices)
                             ? int(guideAge)
                             : kDefaultGuideMaxAgeHours;
    // The same rule for the two recording margins: a number that is not among the choices is
    // replaced by the default, not moved to the nearest choice.
    const auto oneOf = [](qint64 value, const auto& choices, int fallback) {
        return std::find(std::begin(choices), std::end(choices), value) != std::end(choices) ? int(value) : fallback;
    };
    m_recordEarlyMinutes = oneOf(preferences->getInt(QStringLiteral("recordEarlyMinutes")).value_or(kDefaultRecordEarlyMinutes),
                                 kRecordEarlyChoices, kDefaultRecordEarlyMinutes);
    m_recordLateMinutes = oneOf(preferences->getInt(QStringLiteral("recordLateMinutes")).value_or(kDefaultRecordLateMinutes),
                                kRecordLateChoices, kDefaultRecordLateMinutes);

    // Emitted after the last field is set, so a receiver sees one consistent set of values.
    emit changed();
}

QString Settings::sort(const QString& section) const
{
    return m_sort.value(section, kServer);
}

// Callers set their field first, because receivers of changed() run from here and may read it. The
// signal goes out even when the value is the same as before or nothing could be stored.
void Settings::storeText(const QString& key, const QString& value)
{
    if (m_preferences)
        m_preferences->setString(key, value);
    emit changed();
}

void Settings::setPalette(const QString& id)
{
    m_paletteId = id;
    storeText(QStringLiteral("palette"), id);
}

void Settings::setLanguage(const QString& code)
{
    m_language = code;
    storeText(QStringLiteral("language"), code);
}

// The value is not checked here: an unknown word stays in force until the next load(), which turns
// it into "dark".
void Settings::setAppearance(const QString& value)
{
    m_appearance = value;
    storeText(QStringLiteral("appearance"), value);
}

void Settings::setLiveFormat(const QString& value)
{
    m_liveFormat = value;
    storeText(QStringLiteral("liveFormat"), value);
}

// The key is "engine3", as in load(). m_engineVod is left alone: if no engineVod was ever stored,
// it takes on the new engine at the next load() and not now.
void Settings::setEngine(const QString& value)
{
    m_engine = value;
    storeText(QStringLiteral("engine3"), value);
}

void Settings::setEngineVod(const QString& value)
{
    m_engineVod = value;
    storeText(QStringLiteral("engineVod"), value);
}

void Settings::setExternalApp(const QString& value)
{
    m_externalApp = value;
    storeText(QStringLiteral("externalApp"), value);
}

// Once this has stored "decoder", load() no longer consults the older boolean.
void Settings::setDecoder(const QString& value)
{
    m_decoder = value;
    storeText(QStringLiteral("decoder"), value);
}

void Settings::setFrameRate(const QString& value)
{
    m_frameRate = value;
    storeText(QStringLiteral("frameRate"), value);
}

// Numbers bypass storeText(), which writes strings, so this stores and signals by itself. A value
// outside the choices holds until the next load() puts the default back.
void Settings::setGuideMaxAgeHours(int hours)
{
    m_guideMaxAgeHours = hours;
    if (m_preferences)
        m_preferences->setInt(QStringLiteral("guideMaxAgeHours"), hours);
    emit changed();
}

void Settings::setRecordEarlyMinutes(int minutes)
{
    m_recordEarlyMinutes = minutes;
    if (m_preferences)
        m_preferences->setInt(QStringLiteral("recordEarlyMinutes"), minutes);
    emit changed();
}

void Settings::setRecordLateMinutes(int minutes)
{
    m_recordLateMinutes = minutes;
    if (m_preferences)
        m_preferences->setInt(QStringLiteral("recordLateMinutes"), minutes);
    emit changed();
}

void Settings::setAutoNext(bool value)
{
    m_autoNext = value;
    if (m_preferences)
        m_preferences->setBool(QStringLiteral("autoNext"), value);
    emit changed();
}

void Settings::setAudioLang(const QString& value)
{
    m_audioLang = value;
    storeText(QStringLiteral("audioLang"), value);
}

void Settings::setSubLang(const QString& value)
{
    m_subLang = value;
    storeText(QStringLiteral("subLang"), value);
}

// Neither this nor load() limits the range, so keeping the scale sensible is up to the caller.
void Settings::setSubtitleScale(double value)
{
    m_subtitleScale = value;
    if (m_preferences)
        m_preferences->setDouble(QStringLiteral("subtitleScale"), value);
    emit changed();
}

// The key is built as in load(): the section "movie" is stored under sort_movie.
void Settings::setSort(const QString& section, const QString& value)
{
    m_sort.insert(section, value);
    storeText(kSortPrefix + section, value);
}
