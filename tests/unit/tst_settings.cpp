/*
 * Checks how Settings reads stored preferences, which values it replaces by defaults, and what its
 * setters write and signal. The load rows put typed values into a MemoryPreferences, load a
 * Settings from it and compare its getters, gathered into one map, with an expected map. The
 * setter rows go the other way: one setter runs on a loaded object, then the signal, the getter,
 * the stored value and a second Settings loaded from the same preferences are compared. Preference
 * keys and getter names differ in places, so the two kinds of map are not interchangeable.
 */
#include "memory_preferences.h"
#include "services/settings.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using Values = QVariantMap;
// Makes the setter type known to the meta-type system, through which test data columns pass. The
// macro specialises a global template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(std::function<void(Settings&)>)

namespace {

// The type held by each QVariant selects the call, so a row decides both the value and the type it
// is stored with. {"autoNext", "false"} is stored as text, not as a bool, and {"subtitleScale",
// 1.5} as a double.
void store(MemoryPreferences& prefs, const Values& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        switch (it.value().typeId()) {
        case QMetaType::Bool: prefs.setBool(it.key(), it.value().toBool()); break;
        case QMetaType::Double: prefs.setDouble(it.key(), it.value().toDouble()); break;
        case QMetaType::Int:
        case QMetaType::LongLong: prefs.setInt(it.key(), it.value().toLongLong()); break;
        default: prefs.setString(it.key(), it.value().toString()); break;
        }
    }
}

// Snapshot of the getters under the names used in the expected maps. These are not always the
// preference keys: "palette" is read back as paletteId, "engine3" as engine and "sort_movie" as
// sortMovie.
Values fields(const Settings& s)
{
    return {
        {"paletteId", s.paletteId()},     {"language", s.language()},       {"appearance", s.appearance()},
        {"liveFormat", s.liveFormat()},   {"engine", s.engine()},           {"engineVod", s.engineVod()},
        {"externalApp", s.externalApp()}, {"decoder", s.decoder()},         {"subtitleScale", s.subtitleScale()},
        {"frameRate", s.frameRate()},     {"autoNext", s.autoNext()},       {"audioLang", s.audioLang()},
        {"subLang", s.subLang()},         {"sortMovie", s.sort("movie")}, {"sortSeries", s.sort("series")},
    };
}

// Must have the same keys as the map from fields, since whole maps are compared. A new entry there
// needs its default here, or the load rows fail.
const Values kDefaults = {
    {"paletteId", "teal"}, {"language", "ar"},      {"appearance", "dark"},  {"liveFormat", "ts"},
    {"engine", "exo"},     {"engineVod", "exo"},    {"externalApp", "vlc"},  {"decoder", "compat"},
    {"subtitleScale", 1.0}, {"frameRate", "off"},   {"autoNext", true},      {"audioLang", ""},
    {"subLang", ""},       {"sortMovie", "server"}, {"sortSeries", "server"},
};

// Starts from a copy of the defaults, and insert replaces the entry of an existing key. A misspelt
// key would add an entry instead and make the comparison fail.
Values defaultsWith(const Values& changes)
{
    Values expected = kDefaults;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        expected.insert(it.key(), it.value());
    return expected;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // The stored column uses preference keys and the expected column the names from fields. Where
    // a row expects kDefaults, the stored value has to be ignored or be equal to the default.
    void load_data()
    {
        QTest::addColumn<Values>("stored");
        QTest::addColumn<Values>("expected");

        QTest::newRow("fresh installation") << Values{} << kDefaults;
        // No value here equals its default, so a preference that load forgets to read makes the
        // row fail.
        QTest::newRow("every value stored and allowed")
            << Values{{"palette", "rose"},      {"language", "en"},        {"appearance", "system"},
                      {"liveFormat", "m3u8"},   {"engine3", "mpv"},        {"engineVod", "external"},
                      {"externalApp", "mx"},    {"decoder", "software"},   {"subtitleScale", 1.5},
                      {"frameRate", "60"},      {"autoNext", false},       {"audioLang", "en"},
                      {"subLang", "ar"},        {"sort_movie", "az"},      {"sort_series", "rating"}}
            << Values{{"paletteId", "rose"},    {"language", "en"},        {"appearance", "system"},
                      {"liveFormat", "m3u8"},   {"engine", "mpv"},         {"engineVod", "external"},
                      {"externalApp", "mx"},    {"decoder", "software"},   {"subtitleScale", 1.5},
                      {"frameRate", "60"},      {"autoNext", false},       {"audioLang", "en"},
                      {"subLang", "ar"},        {"sortMovie", "az"},       {"sortSeries", "rating"}};
        // Palette, language and live format are taken over as they are, unlike the engine, decoder
        // or frame rate in the rows below.
        QTest::newRow("unvalidated texts kept") << Values{{"palette", "nope"}, {"language", "fr"}, {"liveFormat", "mkv"}}
                                                << defaultsWith({{"paletteId", "nope"}, {"language", "fr"}, {"liveFormat", "mkv"}});
        QTest::newRow("engine not allowed") << Values{{"engine3", "vlc"}} << kDefaults;
        QTest::newRow("vod engine follows the live engine when absent")
            << Values{{"engine3", "exo2"}} << defaultsWith({{"engine", "exo2"}, {"engineVod", "exo2"}});
        // The fallback for engineVod is the live engine, not the fixed default: "vlc" is refused
        // and becomes "mpv" from engine3, not "exo".
        QTest::newRow("vod engine not allowed follows the live engine")
            << Values{{"engine3", "mpv"}, {"engineVod", "vlc"}} << defaultsWith({{"engine", "mpv"}, {"engineVod", "mpv"}});
        // The order of the checks shows here: engine3 "vlc" first becomes "exo", and engineVod "x"
        // then takes that checked value, not the stored "vlc".
        QTest::newRow("both engines not allowed") << Values{{"engine3", "vlc"}, {"engineVod", "x"}} << kDefaults;
        // Without a stored decoder, the older bool decides: false gives "software", and true gives
        // "compat", which is also the default.
        QTest::newRow("old hwDecoding false") << Values{{"hwDecoding", false}} << defaultsWith({{"decoder", "software"}});
        QTest::newRow("old hwDecoding true") << Values{{"hwDecoding", true}} << kDefaults;
        QTest::newRow("decoder wins over hwDecoding")
            << Values{{"decoder", "compat"}, {"hwDecoding", false}} << kDefaults;
        // A stored decoder text shuts out hwDecoding even when it is not allowed: "gpu" leads to
        // the default "compat", not to "software" from the false beside it.
        QTest::newRow("decoder not allowed") << Values{{"decoder", "gpu"}, {"hwDecoding", false}} << kDefaults;
        QTest::newRow("frame rate not allowed") << Values{{"frameRate", "24"}} << kDefaults;
        QTest::newRow("frame rate auto") << Values{{"frameRate", "auto"}} << defaultsWith({{"frameRate", "auto"}});
        QTest::newRow("subtitles off stays") << Values{{"subLang", "off"}} << defaultsWith({{"subLang", "off"}});
        // "off" is a choice for subtitles only. For audio it is refused and gives the empty
        // default.
        QTest::newRow("audio off is not allowed") << Values{{"audioLang", "off"}} << kDefaults;
        QTest::newRow("audio language not allowed") << Values{{"audioLang", "fr"}, {"subLang", "fr"}} << kDefaults;
        QTest::newRow("appearance not allowed") << Values{{"appearance", "blue"}} << kDefaults;
        // The sections fall back separately: series takes "za" while movie, with nothing stored,
        // stays at "server".
        QTest::newRow("one sort section stored") << Values{{"sort_series", "za"}} << defaultsWith({{"sortSeries", "za"}});
        // No conversion between types takes place: the text "2" does not become a scale of 2.0,
        // nor the text "false" a false autoNext.
        QTest::newRow("values of the wrong type give defaults")
            << Values{{"language", true}, {"autoNext", "false"}, {"subtitleScale", "2"}, {"decoder", false}}
            << kDefaults;
    }
    void load()
    {
        QFETCH(Values, stored);
        QFETCH(Values, expected);
        MemoryPreferences prefs;
        store(prefs, stored);
        // Taken after store, which writes to the same preferences itself, so that only writes made
        // by load can change the count.
        const int writesBefore = prefs.writeCount();

        Settings settings;
        // The spy has to exist before load to see its signal. One signal is expected for the whole
        // load, however many values were stored.
        QSignalSpy changed(&settings, &Settings::changed);
        settings.load(&prefs);

        QCOMPARE(fields(settings), expected);
        QCOMPARE(changed.count(), 1);
        // Both sections are present even when one or neither was stored, so a reader of the map
        // need not handle a missing section.
        QCOMPARE(settings.sort().keys(), QStringList({"movie", "series"}));
        // Loading replaces bad values in memory only; the stored texts stay as they were.
        QCOMPARE(prefs.writeCount(), writesBefore);
        // The old key may be there only if the row stored it; load must not create it.
        QVERIFY(!prefs.contains("hwDecoding") || stored.contains("hwDecoding"));
    }

    // Each row names the value twice: by the key it is stored under and by the field it is read
    // from, as with "engine3" and engine.
    void settersStoreAndNotify_data()
    {
        QTest::addColumn<std::function<void(Settings&)>>("set");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("field");

        // The lambda is wrapped explicitly because the type passed to << must be the type of the
        // column, and a bare lambda has a type of its own.
        QTest::newRow("palette") << std::function<void(Settings&)>([](Settings& s) { s.setPalette("gold"); })
                                 << "palette" << QVariant("gold") << "paletteId";
        QTest::newRow("language") << std::function<void(Settings&)>([](Settings& s) { s.setLanguage("en"); })
                                  << "language" << QVariant("en") << "language";
        QTest::newRow("appearance") << std::function<void(Settings&)>([](Settings& s) { s.setAppearance("light"); })
                                    << "appearance" << QVariant("light") << "appearance";
        QTest::newRow("live format") << std::function<void(Settings&)>([](Settings& s) { s.setLiveFormat("m3u8"); })
                                     << "liveFormat" << QVariant("m3u8") << "liveFormat";
        QTest::newRow("engine") << std::function<void(Settings&)>([](Settings& s) { s.setEngine("mpv"); })
                                << "engine3" << QVariant("mpv") << "engine";
        QTest::newRow("vod engine") << std::function<void(Settings&)>([](Settings& s) { s.setEngineVod("exo2"); })
                                    << "engineVod" << QVariant("exo2") << "engineVod";
        QTest::newRow("external app") << std::function<void(Settings&)>([](Settings& s) { s.setExternalApp("ask"); })
                                      << "externalApp" << QVariant("ask") << "externalApp";
        QTest::newRow("decoder") << std::function<void(Settings&)>([](Settings& s) { s.setDecoder("software"); })
                                 << "decoder" << QVariant("software") << "decoder";
        QTest::newRow("frame rate") << std::function<void(Settings&)>([](Settings& s) { s.setFrameRate("50"); })
                                    << "frameRate" << QVariant("50") << "frameRate";
        QTest::newRow("auto next") << std::function<void(Settings&)>([](Settings& s) { s.setAutoNext(false); })
                                   << "autoNext" << QVariant(false) << "autoNext";
        QTest::newRow("audio") << std::function<void(Settings&)>([](Settings& s) { s.setAudioLang("ar"); })
                               << "audioLang" << QVariant("ar") << "audioLang";
        QTest::newRow("subtitles") << std::function<void(Settings&)>([](Settings& s) { s.setSubLang("off"); })
                                   << "subLang" << QVariant("off") << "subLang";
        QTest::newRow("subtitle scale") << std::function<void(Settings&)>([](Settings& s) { s.setSubtitleScale(1.25); })
                                        << "subtitleScale" << QVariant(1.25) << "subtitleScale";
        QTest::newRow("movie sort") << std::function<void(Settings&)>([](Settings& s) { s.setSort("movie", "added"); })
                                    << "sort_movie" << QVariant("added") << "sortMovie";
        QTest::newRow("series sort") << std::function<void(Settings&)>([](Settings& s) { s.setSort("series", "za"); })
                                     << "sort_series" << QVariant("za") << "sortSeries";
    }
    void settersStoreAndNotify()
    {
        QFETCH(std::function<void(Settings&)>, set);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, field);

        MemoryPreferences prefs;
        Settings settings;
        // load gives the object the preferences it writes to and sends changed itself. The spy is
        // therefore created after it, so the count of 1 belongs to the setter alone.
        settings.load(&prefs);
        QSignalSpy changed(&settings, &Settings::changed);
        set(settings);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(fields(settings).value(field), value);

        // Stored with the type load reads it back as.
        switch (value.typeId()) {
        // Comparing with a filled optional also fails when nothing was stored or the getter finds
        // another type, since it then has no equal value to return.
        case QMetaType::Bool: QCOMPARE(prefs.getBool(key), std::optional<bool>(value.toBool())); break;
        case QMetaType::Double: QCOMPARE(prefs.getDouble(key), std::optional<double>(value.toDouble())); break;
        default: QCOMPARE(prefs.getString(key), std::optional<QString>(value.toString())); break;
        }
        QCOMPARE(prefs.flushCount(), 0); // setters do not wait for the write

        // The round trip passes through the checks in load, so the rows must use allowed values; a
        // refused one would come back as its default.
        Settings reloaded;
        reloaded.load(&prefs);
        QCOMPARE(fields(reloaded).value(field), value);
    }

    // Checking happens in load only. "24" is kept in memory and stored as given, and becomes "off"
    // when the next object loads it.
    void settersDoNotValidate()
    {
        MemoryPreferences prefs;
        Settings settings;
        settings.load(&prefs);
        settings.setFrameRate("24");
        QCOMPARE(settings.frameRate(), QString("24"));
        QCOMPARE(prefs.getString("frameRate"), std::optional<QString>("24"));
        Settings reloaded;
        reloaded.load(&prefs);
        QCOMPARE(reloaded.frameRate(), QString("off"));
    }

    // Without load there are no preferences to write to. A setter must still change the value and
    // send the signal.
    void unloadedSettingsHoldDefaultsAndAcceptChanges()
    {
        Settings settings;
        QCOMPARE(fields(settings), kDefaults);
        QSignalSpy changed(&settings, &Settings::changed);
        settings.setLanguage("en");
        QCOMPARE(settings.language(), QString("en"));
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
