// The audio and subtitle dialog: track names in the interface language from the tracks'
// language codes, the current track marked and focused, and the card (with its subtitle
// size buttons) inside the player at the smallest sizes the window takes.
#include "fake_engine.h"
#include "ui_harness.h"
#include "memory_preferences.h"
#include "screens/player/track_names.h"
#include "screens/player/tracks_dialog.h"
#include "services/settings.h"
#include "widgets/controls/subtitle_size.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/remote_keys.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

// Qt Test runs a slot once per row of the table filled by the slot of the same name ending in
// _data, so the columns fetched must match those added in name and type. The widget tests fill a
// FakeEngine first and then open the dialog on it, because the options and the initial focus come
// from its tracks.
class TestTracksDialog : public QObject
{
    Q_OBJECT

private:
    static EngineTrack track(const QString& id, const QString& title, const QString& language, bool selected = false)
    {
        EngineTrack t;
        t.id = id;
        t.title = title;
        t.language = language;
        // With neither title nor language the label is "#" and the id, such as "#3"; otherwise the
        // two texts are joined bare. "Commentary" with "eng" gives "Commentaryeng", which is not
        // the name that row expects, so a display name copied from the label would fail there.
        t.label = title.isEmpty() && language.isEmpty() ? QLatin1Char('#') + id : title + language;
        t.selected = selected;
        return t;
    }

    // The option must contain a QLabel whose object name is "label", since the search result is
    // used at once.
    static QString labelOf(FocusTile* option) { return option->findChild<QLabel*>(QStringLiteral("label"))->text(); }

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("arabic");
        QTest::newRow("ara") << "" << "ara" << "Arabic" << QStringLiteral("العربية");
        QTest::newRow("eng") << "" << "eng" << "English" << QStringLiteral("الإنجليزية");
        QTest::newRow("two letters") << "" << "de" << "German" << QStringLiteral("الألمانية");
        // French has two three-letter codes in ISO 639-2, "fre" and "fra". This row and the next
        // require the same name for both.
        QTest::newRow("bibliographic code") << "" << "fre" << "French" << QStringLiteral("الفرنسية");
        QTest::newRow("terminology code") << "" << "fra" << "French" << QStringLiteral("الفرنسية");
        QTest::newRow("upper case") << "" << "ARA" << "Arabic" << QStringLiteral("العربية");
        // Here the Arabic column holds Qt's native name for Swahili, so a language without an
        // entry of its own is shown in its own language, not in Arabic.
        QTest::newRow("a language the tables do not name")
            << "" << "swa" << "Swahili" << QLocale(QLocale::Swahili).nativeLanguageName();
        QTest::newRow("unknown code as given") << "" << "xq1" << "xq1" << "xq1";
        // A title that adds something follows the language name after a middle dot. The two rows
        // below drop a title that merely repeats the language, be it in English or in the language
        // itself.
        QTest::newRow("title that says more") << "Commentary" << "eng" << "English · Commentary"
                                              << QStringLiteral("الإنجليزية · Commentary");
        QTest::newRow("title repeating the language") << "English" << "eng" << "English" << QStringLiteral("الإنجليزية");
        QTest::newRow("native title repeating it") << QStringLiteral("العربية") << "ar" << "Arabic"
                                                   << QStringLiteral("العربية");
        QTest::newRow("title, no language") << "Director's cut" << "" << "Director's cut" << "Director's cut";
        // "und" counts as no language. The label is then "und", so the 3 in the expected name can
        // only come from the id that names() gives the track.
        QTest::newRow("undetermined, no title") << "" << "und" << "Track 3" << QStringLiteral("المسار 3");
        QTest::newRow("neither") << "" << "" << "Track 3" << QStringLiteral("المسار 3");
    }

    void names()
    {
        QFETCH(QString, title);
        QFETCH(QString, code);
        QFETCH(QString, english);
        QFETCH(QString, arabic);
        const EngineTrack t = track(QStringLiteral("3"), title, code);
        QCOMPARE(trackDisplayName(t, QStringLiteral("en")), english);
        QCOMPARE(trackDisplayName(t, QStringLiteral("ar")), arabic);
    }

    // The window's smallest size, and the same screen at twice the scale (half its logical size).
    void staysInsideThePlayer_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("subtitleCount");
        QTest::newRow("english, smallest window") << "en" << QSize(960, 560) << 12;
        QTest::newRow("arabic, smallest window") << "ar" << QSize(960, 560) << 12;
        QTest::newRow("english, twice the scale") << "en" << QSize(800, 450) << 12;
        QTest::newRow("arabic, twice the scale") << "ar" << QSize(800, 450) << 12;
        // With a single subtitle the loop never reaches index 1, so no subtitle is selected and
        // the check for a marked one is skipped.
        QTest::newRow("arabic, few tracks") << "ar" << QSize(800, 450) << 1;
    }

    void staysInsideThePlayer()
    {
        QFETCH(QString, lang);
        QFETCH(QSize, window);
        QFETCH(int, subtitleCount);
        MemoryPreferences prefs;
        Settings settings;
        settings.load(&prefs);
        settings.setLanguage(lang);
        FakeEngine engine;
        // The second track is the selected one, so focus landing on it shows that the selection is
        // followed and not just the first option taken.
        engine.audio = {track("1", "", "eng"), track("2", "", "ara", true)};
        for (int i = 0; i < subtitleCount; ++i)
            engine.subtitles.append(track(QString::number(10 + i), QStringLiteral("Forced %1").arg(i), "fre", i == 1));

        // Declared after the settings and the engine: locals are destroyed in reverse order, so
        // the player, and with it a dialog that is still its child, goes while the objects the
        // dialog points to are alive.
        QWidget player;
        player.setLayoutDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        player.resize(window);
        player.show();
        // Positions and visible regions mean something only once the window is really on screen,
        // so the geometry checks wait for it.
        QVERIFY(QTest::qWaitForWindowExposed(&player));
        auto* dialog = new TracksDialog(&engine, &settings, lang, &player);
        dialog->open();
        // The picker may not exist yet right after open(), so the pointer is tested before its
        // visibility, and the macro keeps the event loop running between attempts.
        QTRY_VERIFY(dialog->sizePicker() && dialog->sizePicker()->isVisible());

        // Names in the interface language, the current track marked, bold and focused first.
        QCOMPARE(labelOf(dialog->audioOptions().at(0)), lang == QLatin1String("ar") ? QStringLiteral("الإنجليزية") : QStringLiteral("English"));
        QCOMPARE(labelOf(dialog->audioOptions().at(1)), lang == QLatin1String("ar") ? QStringLiteral("العربية") : QStringLiteral("Arabic"));
        QVERIFY(!dialog->audioOptions().at(0)->property("marked").toBool());
        QVERIFY(dialog->audioOptions().at(1)->property("marked").toBool());
        QVERIFY(dialog->audioOptions().at(1)->findChild<QLabel*>("label")->font().bold());
        QVERIFY(!dialog->audioOptions().at(0)->findChild<QLabel*>("label")->font().bold());
        QTRY_COMPARE(QApplication::focusWidget(), dialog->audioOptions().at(1));
        // The selected subtitle has index 1, but "Off" takes the first place in the options, which
        // moves it to position 2.
        if (subtitleCount > 1)
            QVERIFY(dialog->subtitleOptions().at(2)->property("marked").toBool()); // after "Off"

        // The size buttons and Close are whole inside the player, not scrolled away.
        const QRect inside = player.rect();
        // Three conditions are needed. The rectangle, mapped to the player's coordinates, must fit
        // whole; isVisible() stays true for a widget scrolled out of view, so the visible region
        // must also be non-empty, which fails when a scrolling parent clips it entirely.
        const auto onScreen = [&](QWidget* w) {
            const QRect r(w->mapTo(&player, QPoint(0, 0)), w->size());
            return inside.contains(r) && w->isVisible() && !w->visibleRegion().isEmpty();
        };
        for (int step = 0; step < 4; ++step)
            QVERIFY2(onScreen(dialog->sizePicker()->tile(step)), qPrintable(QString::number(step)));
        QVERIFY(onScreen(dialog->closeButton()));
        // The card sits in the middle of the player.
        const QWidget* card = dialog->findChild<QWidget*>(QStringLiteral("tracksCard"));
        const QRect cardRect(card->mapTo(&player, QPoint(0, 0)), card->size());
        // Two pixels of slack absorb rounding: QRect::center() works in whole numbers, so a player
        // 960 wide has its centre at 479, and an odd remainder around the card shifts it by one.
        QVERIFY2(qAbs(cardRect.center().x() - inside.center().x()) <= 2, qPrintable(QString::number(cardRect.x())));
        QVERIFY2(qAbs(cardRect.center().y() - inside.center().y()) <= 2, qPrintable(QString::number(cardRect.y())));

        dialog->done();
    }

    // The arrows reach every part by remote: down the lists to the size buttons (outside the
    // lists' scrolling), along them in the reading direction, then Close, and back up.
    void arrowsReachTheSizeButtons_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("english") << "en";
        QTest::newRow("arabic") << "ar";
    }

    void arrowsReachTheSizeButtons()
    {
        QFETCH(QString, lang);
        const bool rtl = lang == QLatin1String("ar");
        MemoryPreferences prefs;
        Settings settings;
        settings.load(&prefs);
        settings.setLanguage(lang);
        FakeEngine engine;
        // The first track is selected, so focus starts at the top of the lists and the number of
        // Down presses to the last subtitle is fixed at four.
        engine.audio = {track("1", "", "eng", true), track("2", "", "ara")};
        engine.subtitles = {track("3", "", "eng"), track("4", "", "ara")};
        QWidget window;
        window.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window.resize(960, 560);
        new RemoteKeys(&window, &window);
        // The window has to be active, because QApplication::focusWidget() reports the focus of
        // the active window and the key presses depend on it.
        QVERIFY(uitest::showActive(window));
        auto* dialog = new TracksDialog(&engine, &settings, lang, &window);
        dialog->open();
        QTRY_COMPARE(QApplication::focusWidget(), dialog->audioOptions().at(0));
        for (int i = 0; i < 4; ++i) // the second audio track, "Off" and two subtitles
            uitest::key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), dialog->subtitleOptions().last());
        uitest::key(Qt::Key_Down);
        // Which size gets the focus is not assumed; the test reads it from the focused widget and
        // works out the neighbour from there.
        QWidget* size = QApplication::focusWidget();
        QVERIFY2(dialog->sizePicker()->isAncestorOf(size), qPrintable(size ? size->objectName() : QString()));
        // Along the row towards the end side: the next bigger size.
        const int step = size->objectName().mid(5).toInt();
        uitest::key(rtl ? Qt::Key_Left : Qt::Key_Right);
        // At step 3 there is no bigger size to move to, so just the key press is made, and the
        // Down that follows must still reach Close.
        if (step < 3)
            QCOMPARE(QApplication::focusWidget(), dialog->sizePicker()->tile(step + 1));
        uitest::key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), dialog->closeButton());
        uitest::key(Qt::Key_Up);
        // On the way back up any of the sizes may take the focus, so the check asks for the picker
        // and not for a particular tile.
        QVERIFY(dialog->sizePicker()->isAncestorOf(QApplication::focusWidget()));
        uitest::key(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), dialog->subtitleOptions().last());
        dialog->done();
    }
};

// QTEST_MAIN creates the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestTracksDialog)
#include "tst_tracks_dialog.moc"
