/*
 * Checks the text tables and the formatting helpers against fixed expectations. Qt Test runs the
 * private slots in the order of declaration, and a slot whose name ends in _data fills the rows
 * that the slot of the same name then reads with QFETCH, once per row. Some tests walk the whole
 * key list and so cover new keys by themselves; the others pin single texts, plural categories,
 * fallbacks, dates and durations row by row. The tests share no state, so each can run alone.
 */
#include "l10n.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// Returns the {name} marks of a text in sorted order with repeats kept, so two texts compare equal
// when they use the same marks equally often, wherever the marks stand. The sorting matters
// because word order differs between languages.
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
    // Both languages have a text for every key, in the same order, each key once.
    void bothTablesHoldEveryKey()
    {
        const QStringList keys = Tr::allKeys();
        // With an empty key list the comparisons below could all hold and the loop would check
        // nothing.
        QVERIFY(!keys.isEmpty());
        QCOMPARE(Tr::keys(QStringLiteral("ar")), keys);
        QCOMPARE(Tr::keys(QStringLiteral("en")), keys);
        QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), keys.size());
        for (const QString& key : keys) {
            QVERIFY2(!key.isEmpty(), "an empty key");
            for (const QString lang : {QStringLiteral("ar"), QStringLiteral("en")}) {
                const QString text = Tr::tr(lang, key);
                QVERIFY2(!text.trimmed().isEmpty(), qPrintable(lang + QLatin1Char(' ') + key));
                QVERIFY2(text == text.trimmed(), qPrintable(lang + QStringLiteral(" text of ") + key + QStringLiteral(" has outer blanks")));
            }
        }
    }

    // A text of one language fills the same {name} placeholders as the other.
    void placeholdersAgree()
    {
        // Two texts without any marks agree as well, which is why the loop is followed by three
        // texts that must hold a given mark.
        for (const QString& key : Tr::allKeys()) {
            const QStringList en = placeholders(Tr::tr(QStringLiteral("en"), key));
            const QStringList ar = placeholders(Tr::tr(QStringLiteral("ar"), key));
            QVERIFY2(en == ar, qPrintable(key + QStringLiteral(": ") + en.join(u',') + QStringLiteral(" / ") + ar.join(u',')));
        }
        // The texts the program fills in do hold their placeholder.
        QCOMPARE(placeholders(Tr::tr(QStringLiteral("en"), QStringLiteral("pairOr"))), QStringList{"{url}"});
        QCOMPARE(placeholders(Tr::tr(QStringLiteral("ar"), QStringLiteral("pairWait"))), QStringList{"{t}"});
        QCOMPARE(placeholders(Tr::tr(QStringLiteral("ar"), QStringLiteral("nextEpisodeIn"))), QStringList{"{n}"});
    }

    // The Arabic texts are Arabic and the English ones are not (a text pasted into the wrong
    // column); names and numbers may be shared.
    void eachTextIsInItsLanguage()
    {
        static const QRegularExpression arabicLetter(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
        for (const QString& key : Tr::allKeys()) {
            QVERIFY2(!Tr::tr(QStringLiteral("en"), key).contains(arabicLetter), qPrintable(key));
            const QString ar = Tr::tr(QStringLiteral("ar"), key);
            // An Arabic text without any Arabic letter passes only if it equals the English one
            // exactly. A Latin text that differs from the English is taken for a wrong entry and
            // fails with its key.
            const bool latinOnly = !ar.contains(arabicLetter);
            if (latinOnly && ar == Tr::tr(QStringLiteral("en"), key))
                continue; // a name or a sample the two languages share
            QVERIFY2(!latinOnly, qPrintable(key + QStringLiteral(": ") + ar));
        }
    }

    // CLDR's categories: English one/other; Arabic zero, one, two, few (n % 100 in 3..10),
    // many (n % 100 in 11..99) and other (100, 101, 102, ...).
    void pluralCategories_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<int>("english");
        QTest::addColumn<int>("arabic");
        using P = Tr::Plural;
        const auto row = [](qint64 n, P en, P ar) {
            QTest::addRow("%lld", n) << n << int(en) << int(ar);
        };
        // The rows sit on the edges of the ranges: 10 and 11 part few from many, 99 and 100 part
        // many from other. Zero, one and two are exact numbers in Arabic, while few and many go by
        // the last two digits: 103 % 100 = 3 gives few and 111 % 100 = 11 gives many, but 102
        // stays other although 102 % 100 = 2.
        row(0, P::Other, P::Zero);
        row(1, P::One, P::One);
        row(2, P::Other, P::Two);
        row(3, P::Other, P::Few);
        row(10, P::Other, P::Few);
        row(11, P::Other, P::Many);
        row(99, P::Other, P::Many);
        row(100, P::Other, P::Other);
        row(101, P::Other, P::Other);
        row(102, P::Other, P::Other);
        row(103, P::Other, P::Few);
        row(111, P::Other, P::Many);
        row(1000, P::Other, P::Other);
        // -1 is expected to be singular like 1, so the sign must not push it into another
        // category.
        row(-1, P::One, P::One);
    }

    void pluralCategories()
    {
        QFETCH(qint64, n);
        QFETCH(int, english);
        QFETCH(int, arabic);
        QCOMPARE(int(Tr::plural(QStringLiteral("en"), n)), english);
        QCOMPARE(int(Tr::plural(QStringLiteral("ar"), n)), arabic);
    }

    // The counts the screens show, in both languages.
    void countTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("arabic");
        // The seasons rows go through all six Arabic categories: 0, 3 and 10 share one noun form,
        // 11 and 99 take a second, 100 to 102 a third, while 1 and 2 are words without a digit.
        QTest::newRow("0 seasons") << "seasons" << qint64(0) << "0 seasons" << QStringLiteral("0 مواسم");
        QTest::newRow("1 season") << "seasons" << qint64(1) << "1 season" << QStringLiteral("موسم واحد");
        QTest::newRow("2 seasons") << "seasons" << qint64(2) << "2 seasons" << QStringLiteral("موسمان");
        QTest::newRow("3 seasons") << "seasons" << qint64(3) << "3 seasons" << QStringLiteral("3 مواسم");
        QTest::newRow("10 seasons") << "seasons" << qint64(10) << "10 seasons" << QStringLiteral("10 مواسم");
        QTest::newRow("11 seasons") << "seasons" << qint64(11) << "11 seasons" << QStringLiteral("11 موسماً");
        QTest::newRow("99 seasons") << "seasons" << qint64(99) << "99 seasons" << QStringLiteral("99 موسماً");
        QTest::newRow("100 seasons") << "seasons" << qint64(100) << "100 seasons" << QStringLiteral("100 موسم");
        QTest::newRow("101 seasons") << "seasons" << qint64(101) << "101 seasons" << QStringLiteral("101 موسم");
        QTest::newRow("102 seasons") << "seasons" << qint64(102) << "102 seasons" << QStringLiteral("102 موسم");
        QTest::newRow("1 day") << "dayCount" << qint64(1) << "1 day" << QStringLiteral("يوم واحد");
        QTest::newRow("2 days") << "dayCount" << qint64(2) << "2 days" << QStringLiteral("يومان");
        QTest::newRow("5 days") << "dayCount" << qint64(5) << "5 days" << QStringLiteral("5 أيام");
        QTest::newRow("30 days") << "dayCount" << qint64(30) << "30 days" << QStringLiteral("30 يوماً");
        QTest::newRow("12 episodes") << "episodes" << qint64(12) << "12 episodes" << QStringLiteral("12 حلقة");
        QTest::newRow("1 channel") << "channelCount" << qint64(1) << "1 channel" << QStringLiteral("قناة واحدة");
        // A count key that does not exist gives the number without a noun in both languages,
        // rather than an empty text or the key.
        QTest::newRow("unknown key: the bare number") << "noSuchCount" << qint64(4) << "4" << "4";
    }

    void countTexts()
    {
        QFETCH(QString, key);
        QFETCH(qint64, n);
        QFETCH(QString, english);
        QFETCH(QString, arabic);
        QCOMPARE(Tr::count(QStringLiteral("en"), key, n), english);
        QCOMPARE(Tr::count(QStringLiteral("ar"), key, n), arabic);
    }

    // Every count key has every form in both languages, each in its language, holding the
    // number wherever the language writes it (Arabic writes none for one and two).
    void countFormsAreComplete()
    {
        static const QRegularExpression arabicLetter(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
        using P = Tr::Plural;
        QVERIFY(!Tr::countKeys().isEmpty());
        for (const QString& key : Tr::countKeys()) {
            for (const P category : {P::One, P::Other}) {
                const QString en = Tr::countForm(QStringLiteral("en"), key, category);
                QVERIFY2(en.contains(QStringLiteral("{n}")) && !en.contains(arabicLetter), qPrintable(key + en));
            }
            for (const P category : {P::Zero, P::One, P::Two, P::Few, P::Many, P::Other}) {
                const QString ar = Tr::countForm(QStringLiteral("ar"), key, category);
                QVERIFY2(ar.contains(arabicLetter), qPrintable(key));
                // The != below works as an exclusive or: one and two must lack {n}, the other four
                // forms must have it. A few form without {n} gives false != false and fails, and
                // so does a one form that has it.
                const bool numberless = category == P::One || category == P::Two;
                QVERIFY2(ar.contains(QStringLiteral("{n}")) != numberless, qPrintable(key + QLatin1Char(' ') + ar));
            }
        }
    }

    // Keys formed at run time from a prefix and a setting's value must all exist.
    void settingValueFamiliesExist_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("appearance") << "appearance_" << QStringList{"light", "dark", "system"};
        QTest::newRow("engine") << "engine_" << QStringList{"exo", "exo2", "mpv", "external"};
        QTest::newRow("engineHint") << "engineHint_" << QStringList{"exo", "exo2", "mpv", "external", "vlc"};
        QTest::newRow("external") << "external_" << QStringList{"vlc", "mx", "ask"};
        QTest::newRow("decoder") << "decoder_" << QStringList{"compat", "software"};
        QTest::newRow("frameRate") << "frameRate_" << QStringList{"off", "auto", "50", "60"};
        // The empty value is a real choice here: it forms the key audioLang_, which ends in the
        // underscore and has a text of its own.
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
            // Tr::tr hands back an unknown key unchanged, so a text that differs from its key
            // proves that the entry exists. A text spelled exactly like its key would fail here as
            // well.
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

    // Pins what a lookup gives when it finds nothing: an unknown key comes back as itself and an
    // empty key as an empty text. A language without a table reads the English texts, so "fr" with
    // retry gives Retry.
    void lookupFallbacks_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown key, ar") << "ar" << "noSuchKey" << "noSuchKey";
        QTest::newRow("unknown key, en") << "en" << "noSuchKey" << "noSuchKey";
        QTest::newRow("empty key") << "en" << "" << "";
        QTest::newRow("vlc hint in English") << "en" << "engineHint_vlc" << "Opens streams in the VLC app";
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

    // Only the exact codes ar and en are kept; the other rows all become ar, a different case and
    // a region suffix included. This differs from Tr::tr, where "fr" reads English, so a code has
    // to be resolved before the lookup for the Arabic default to apply.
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
        // An object built from the raw code must resolve it the same way, and its text() must
        // agree with the static lookup in the resolved language.
        const Tr tr(code);
        QCOMPARE(tr.lang(), expected);
        QCOMPARE(tr.text(QStringLiteral("yes")), Tr::tr(expected, QStringLiteral("yes")));
    }

    // Dates read day/month/year with two digits for day and month; the year is written as it is,
    // so 987 gets no leading zero. The time of day does not show, and an invalid date gives an
    // empty text.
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
        // The :: is needed because inside the class the plain name means this slot, which hides
        // the free function.
        QCOMPARE(::formatDate(dateTime), expected);
    }

    // Milliseconds are cut to whole seconds, not rounded: 59:59 with 999 ms over stays 59:59
    // instead of becoming 1:00:00. Hours appear from 3,600,000 ms on, unpadded and not turned into
    // days, so 125 hours and 59 seconds read 125:00:59. A negative length reads as zero.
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

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestL10n)
#include "tst_l10n.moc"
