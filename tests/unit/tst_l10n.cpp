#include "l10n.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// The complete key list, in table order.
const QStringList kKeys = {
    "matches", "matchesCard", "matchesCardSub", "matchesSub", "today", "noMatches", "matchesError",
    "matchesOff", "updatedAt", "sort_server", "liveSub", "moviesSub", "seriesSub", "appearance",
    "appearance_light", "appearance_dark", "appearance_system", "goodMorning", "goodEvening",
    "whatToWatch", "recentlyAdded", "lastWatched", "lastChannels", "featuredToday", "watchNow",
    "useServerUrl", "useHostCode", "useHostCodeC", "editOrder", "orderDone", "resetOrder",
    "epgTitle", "epgNow", "epgNext", "epgNone", "searchEverything", "searchChannels",
    "searchMovies", "searchSeries", "categories", "channels", "items", "pressToWatch",
    "loginWelcome", "macHint", "macAutoHint", "loginSubtitleNew", "playerSection", "results",
    "noResults", "downloads", "downloadAction", "downloading", "downloadPaused", "downloadQueued",
    "downloaded", "downloadFailed", "downloadRetry", "deleteDownload", "noDownloads",
    "downloadsHint", "live", "autoServer", "serverPick", "loginSubtitlePanel", "cancel", "done",
    "home", "sort", "sort_added", "sort_az", "sort_za", "sort_rating", "contactWhatsApp",
    "scanToChat", "deviceInfo", "content", "hidePackages", "hidePackagesHint", "showAll", "hideAll",
    "hiddenCount", "hidden", "visible", "speedTest", "speedIdle", "speedFailed", "ping", "download",
    "upload", "startTest", "testAgain", "speed4k", "speedHd", "speedSd", "speedLow", "speedHint",
    "recent", "continueWatching", "resumeFrom", "startOver", "addFavorite", "removeFavorite",
    "audio", "subtitles", "subtitleSize", "noOtherAudio", "noSubtitles", "size_0", "size_1",
    "size_2", "size_3", "tracks", "auto", "off", "close", "continueEp", "activeConnections",
    "daysLeft", "days", "trial", "subscription", "movies", "series", "playlist", "settings",
    "reload", "exit", "exitTitle", "exitAsk", "yes", "no", "streamInfo", "infoEngine",
    "infoPicture", "infoVideo", "infoAudio", "infoNet", "infoBuffer", "infoDropped", "infoDecoder",
    "infoLoading", "infoGood", "infoSlowNet", "infoSlowServer", "audioLang", "audioLang_",
    "audioLang_ar", "audioLang_en", "audioLangHint", "subLang", "subLang_", "subLang_ar",
    "subLang_en", "subLang_off", "subLangHint", "updateTitle", "updateNow", "updateLater",
    "updateYours", "updateNeeded", "expires", "unlimited", "welcome", "pairTitle", "pairHint",
    "pairOr", "pairWait", "pairLoading", "loginTitle", "loginSubtitle", "playlistName", "server",
    "serverOptional", "resellerCode", "codeRequired", "codeInvalid", "codeUnavailable",
    "resellerStopped", "resellerCodeC", "codeRequiredC", "codeInvalidC", "codeUnavailableC",
    "serverHint", "username", "password", "loginBtn", "required", "invalidLogin", "connectionError",
    "search", "all", "favorites", "noItems", "retry", "play", "season", "episode", "theme",
    "background", "bg_sparkle", "bg_aurora", "bg_waves", "bg_plain", "bg_custom", "customBg",
    "apply", "language", "liveFormat", "player", "decoder", "engine", "frameRate", "autoNext",
    "autoNextHint", "nextEpisodeIn", "playNow", "on", "frameRate_off", "decoderHint",
    "frameRate_auto", "frameRate_50", "frameRate_60", "frameRateHint", "engineLive", "engineVod",
    "switchToMpv", "engine_exo", "engine_mpv", "engine_external", "engine_ios_exo",
    "engine_ios_mpv", "engineHint_ios_exo", "engineHint_ios_mpv", "engineHint_exo", "engine_exo2",
    "engineHint_exo2", "engineHint_mpv", "engineHint_external", "externalApp", "external_vlc",
    "external_mx", "external_ask", "externalOpened", "externalMissing", "decoder_compat",
    "decoder_software", "aspect", "account", "status", "maxConnections", "managePlaylists",
    "addPlaylist", "delete", "about", "support", "version", "reloaded", "rating", "genre",
    "director", "cast", "playError", "reconnecting", "live_badge", "active", "engineHint_vlc",
};

QStringList placeholders(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\{\\w+\\}"));
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    found.sort();
    return found;
}

} // namespace

class TestL10n : public QObject
{
    Q_OBJECT

private slots:
    void arabicTableHoldsEveryKeyInOrder()
    {
        QCOMPARE(kKeys.size(), 267);
        QCOMPARE(Tr::allKeys(), kKeys);
        QCOMPARE(Tr::keys(QStringLiteral("ar")), kKeys);
    }

    void englishTableLacksOnlyTheVlcHint()
    {
        QStringList expected = kKeys;
        expected.removeAll(QStringLiteral("engineHint_vlc"));
        QCOMPARE(Tr::keys(QStringLiteral("en")), expected);
    }

    void everyTextIsPresentAndPlaceholdersAgree()
    {
        const QSet<QString> english(Tr::keys(QStringLiteral("en")).cbegin(), Tr::keys(QStringLiteral("en")).cend());
        for (const QString& key : kKeys) {
            const QString ar = Tr::tr(QStringLiteral("ar"), key);
            QVERIFY2(!ar.trimmed().isEmpty(), qPrintable(key));
            if (!english.contains(key))
                continue;
            const QString en = Tr::tr(QStringLiteral("en"), key);
            QVERIFY2(!en.trimmed().isEmpty(), qPrintable(key));
            QVERIFY2(placeholders(en) == placeholders(ar), qPrintable(key));
        }
        QCOMPARE(placeholders(Tr::tr(QStringLiteral("en"), QStringLiteral("pairOr"))), QStringList{"{url}"});
        QCOMPARE(placeholders(Tr::tr(QStringLiteral("ar"), QStringLiteral("pairWait"))), QStringList{"{t}"});
        QCOMPARE(placeholders(Tr::tr(QStringLiteral("ar"), QStringLiteral("nextEpisodeIn"))), QStringList{"{n}"});
    }

    // Keys formed at run time from a prefix and a setting's value must all exist.
    void settingValueFamiliesExist_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("appearance") << "appearance_" << QStringList{"light", "dark", "system"};
        QTest::newRow("engine") << "engine_" << QStringList{"exo", "exo2", "mpv", "external"};
        QTest::newRow("engineHint") << "engineHint_" << QStringList{"exo", "exo2", "mpv", "external"};
        QTest::newRow("external") << "external_" << QStringList{"vlc", "mx", "ask"};
        QTest::newRow("decoder") << "decoder_" << QStringList{"compat", "software"};
        QTest::newRow("frameRate") << "frameRate_" << QStringList{"off", "auto", "50", "60"};
        QTest::newRow("audioLang") << "audioLang_" << QStringList{"", "ar", "en"};
        QTest::newRow("subLang") << "subLang_" << QStringList{"", "ar", "en", "off"};
        QTest::newRow("size") << "size_" << QStringList{"0", "1", "2", "3"};
        QTest::newRow("sort") << "sort_" << QStringList{"server", "added", "az", "za", "rating"};
    }
    void settingValueFamiliesExist()
    {
        QFETCH(QString, prefix);
        QFETCH(QStringList, values);
        for (const QString& value : values) {
            const QString key = prefix + value;
            QVERIFY2(Tr::tr(QStringLiteral("en"), key) != key, qPrintable(key));
            QVERIFY2(Tr::tr(QStringLiteral("ar"), key) != key, qPrintable(key));
        }
    }

    void fixedTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ar");
        QTest::newRow("invalidLogin") << "invalidLogin" << "Wrong username or password"
                                      << "اسم المستخدم أو كلمة المرور غير صحيحة";
        QTest::newRow("connectionError") << "connectionError"
                                         << "Could not reach the server. Check the URL and your internet."
                                         << "تعذّر الاتصال بالسيرفر، تأكد من الرابط والإنترنت";
        QTest::newRow("reconnecting") << "reconnecting" << "Reconnecting..." << "جارٍ إعادة الاتصال...";
        QTest::newRow("audioLang_") << "audioLang_" << "As in the file" << "حسب الملف";
        QTest::newRow("size_3") << "size_3" << "Extra large" << "كبير جداً";
        QTest::newRow("live_badge") << "live_badge" << "LIVE" << "مباشر";
    }
    void fixedTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, en);
        QFETCH(QString, ar);
        QCOMPARE(Tr::tr(QStringLiteral("en"), key), en);
        QCOMPARE(Tr::tr(QStringLiteral("ar"), key), ar);
    }

    void serverHintIsASampleAddressWithPort()
    {
        const QString hint = Tr::tr(QStringLiteral("en"), QStringLiteral("serverHint"));
        QVERIFY(hint.startsWith(QStringLiteral("http://")));
        QVERIFY(hint.endsWith(QStringLiteral(":8080")));
    }

    void lookupFallbacks_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown key, ar") << "ar" << "noSuchKey" << "noSuchKey";
        QTest::newRow("unknown key, en") << "en" << "noSuchKey" << "noSuchKey";
        QTest::newRow("empty key") << "en" << "" << "";
        QTest::newRow("vlc hint in English is its key") << "en" << "engineHint_vlc" << "engineHint_vlc";
        QTest::newRow("vlc hint in Arabic") << "ar" << "engineHint_vlc" << "يفتح البث في تطبيق VLC";
        QTest::newRow("other language reads English") << "fr" << "retry" << "Retry";
        QTest::newRow("Arabic") << "ar" << "retry" << "إعادة المحاولة";
    }
    void lookupFallbacks()
    {
        QFETCH(QString, lang);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(Tr::tr(lang, key), expected);
    }

    void resolveLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ar") << "ar" << "ar";
        QTest::newRow("en") << "en" << "en";
        QTest::newRow("empty") << "" << "ar";
        QTest::newRow("fr") << "fr" << "ar";
        QTest::newRow("EN upper") << "EN" << "ar";
        QTest::newRow("en_US") << "en_US" << "ar";
    }
    void resolveLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(Tr::resolveLanguage(code), expected);
        const Tr tr(code);
        QCOMPARE(tr.lang(), expected);
        QCOMPARE(tr.text(QStringLiteral("yes")), Tr::tr(expected, QStringLiteral("yes")));
    }

    void formatDate_data()
    {
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<QString>("expected");
        QTest::newRow("padded day and month") << QDateTime(QDate(2025, 3, 5), QTime(23, 59)) << "05/03/2025";
        QTest::newRow("two-digit day and month") << QDateTime(QDate(2024, 12, 31), QTime(0, 0)) << "31/12/2024";
        QTest::newRow("year unpadded") << QDateTime(QDate(987, 1, 9), QTime(12, 0)) << "09/01/987";
        QTest::newRow("invalid") << QDateTime() << "";
    }
    void formatDate()
    {
        QFETCH(QDateTime, dateTime);
        QFETCH(QString, expected);
        QCOMPARE(::formatDate(dateTime), expected);
    }

    void formatDuration_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("under a second") << qint64(999) << "00:00";
        QTest::newRow("7:05") << qint64((7 * 60 + 5) * 1000) << "07:05";
        QTest::newRow("59:59") << qint64((59 * 60 + 59) * 1000 + 999) << "59:59";
        QTest::newRow("one hour") << qint64(3600 * 1000) << "1:00:00";
        QTest::newRow("1:02:09") << qint64((3600 + 2 * 60 + 9) * 1000) << "1:02:09";
        QTest::newRow("hours unpadded") << qint64((125 * 3600 + 59) * 1000LL) << "125:00:59";
        QTest::newRow("negative") << qint64(-5000) << "00:00";
    }
    void formatDuration()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, expected);
        QCOMPARE(::formatDuration(ms), expected);
    }
};

QTEST_GUILESS_MAIN(TestL10n)
#include "tst_l10n.moc"
