// The Settings section in the real shell: every chip writes its setting (and the stored
// preference) at once, the language chips re-lay out the whole window in the other direction,
// the palette swatches recolour it, the two-column boundary, the support card and the links to
// the hidden-categories and speed-test pages.
#include "app_run.h"
#include "http_server.h"
#include "ui_harness.h"

#include "l10n.h"
#include "screens/account/account_button.h"
#include "screens/account/whatsapp_button.h"
#include "screens/settings/chip_row.h"
#include "screens/settings/palette_swatch.h"
#include "screens/settings/settings_card.h"
#include "screens/settings/settings_screen.h"
#include "screens/start_screen.h"
#include "theme/app_palette.h"
#include "theme/xt.h"
#include "widgets/controls/subtitle_size.h"
#include "widgets/input/choice_tile.h"

#include <QLabel>
#include <QTest>

using namespace apptest;
using uitest::focusedName;
using uitest::key;

namespace {

// The probe is destroyed on return, so the address is well formed but its server is gone. The
// settings tests thus run without catalogue data from a provider.
QString deadServer()
{
    TestHttpServer probe;
    return probe.baseUrl();
}

// The window position of a widget's left edge.
int leftOf(const QWidget* w)
{
    return w->mapTo(w->window(), QPoint(0, 0)).x();
}

} // namespace

// Most tests start from openSettings(), which builds a fresh Install and Run and opens the page.
// They then act through focus and keys or activate(), and compare three places: the live settings,
// the stored preferences and what the widgets show.
class TestSettingsScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<Install> m_install;
    // Comes after m_install so that it is destroyed before the Install it was built on.
    std::unique_ptr<Run> m_run;

    // resellers: the reseller cache as the last panel synchronisation stored it.
    SettingsScreen* openSettings(const QString& language, QSize size = QSize(1280, 760),
                                 std::optional<qint64> rid = std::nullopt, const QString& resellers = QString())
    {
        // Everything stored has to be in place before the Run is built below, so that the shell
        // starts with it. Null comes back if the shell does not show or has no home screen, and
        // the callers check for it.
        m_install = std::make_unique<Install>();
        m_install->storePlaylists({Account(QStringLiteral("1"), QStringLiteral("List 1"), deadServer(),
                                           QStringLiteral("user"), QStringLiteral("pass"), std::nullopt, false, rid)},
                                  "1");
        // Left unset when empty, so that a plain call starts with no reseller cache at all.
        if (!resellers.isEmpty())
            m_install->prefs.setString(QStringLiteral("resellers"), resellers);
        m_run = std::make_unique<Run>(*m_install, language, size);
        if (!m_run->show())
            return nullptr;
        HomeScreen* home = m_run->home();
        if (!home)
            return nullptr;
        home->go(QStringLiteral("settings"));
        // Page 6 is Settings. The cast gives null if another kind of page sits there, which the
        // callers' QVERIFY then reports.
        auto* screen = qobject_cast<SettingsScreen*>(home->page(6));
        // Lets events already queued run once, so that the caller meets the page after its first
        // pending work.
        QTest::qWait(0);
        return screen;
    }

private slots:
    void cleanup()
    {
        // The Run is dropped before the Install, and this happens after each data row, also after
        // a failed one.
        m_run.reset();
        m_install.reset();
    }

    // Each value must differ from the one selected in a fresh install, because the test first
    // requires the chip to be unselected.
    void chipsWriteSettingsAtOnce_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("storedKey");
        QTest::newRow("appearance light") << "appearance" << "light" << "appearance";
        QTest::newRow("appearance automatic") << "appearance" << "system" << "appearance";
        QTest::newRow("live format hls") << "liveFormat" << "m3u8" << "liveFormat";
        QTest::newRow("software decoder") << "decoder" << "software" << "decoder";
        QTest::newRow("audio english") << "audioLang" << "en" << "audioLang";
        QTest::newRow("no automatic subtitles") << "subLang" << "off" << "subLang";
    }

    void chipsWriteSettingsAtOnce()
    {
        QFETCH(QString, group);
        QFETCH(QString, value);
        QFETCH(QString, storedKey);
        SettingsScreen* screen = openSettings("en");
        QVERIFY(screen);
        ChipRow* row = screen->chips(group);
        QVERIFY(row);
        ChoiceTile* chip = row->chip(value);
        QVERIFY(chip);
        // If the chip were selected already, the checks below could pass without the key press
        // having written anything.
        QVERIFY(!chip->isSelected());
        chip->setFocus();
        key(Qt::Key_Return);
        // Written, stored and shown, without any save step.
        QCOMPARE(m_install->prefs.getString(storedKey).value_or(QString()), value);
        // A second Settings object loads the same preferences, which shows that the stored value
        // is also understood on reading and is not just held by the running one.
        Settings fresh;
        fresh.load(&m_install->prefs);
        // Maps each group to its getter. A group missing here reads as an empty string, so a new
        // data row for another group needs an entry as well.
        const QMap<QString, QString> read{{"appearance", fresh.appearance()}, {"liveFormat", fresh.liveFormat()},
                                          {"decoder", fresh.decoder()}, {"audioLang", fresh.audioLang()},
                                          {"subLang", fresh.subLang()}};
        QCOMPARE(read.value(group), value);
        QVERIFY(chip->isSelected());
        // The choice is exclusive: selecting one chip has to clear the others in its row.
        for (ChoiceTile* other : row->chips())
            if (other != chip)
                QVERIFY2(!other->isSelected(), qPrintable(other->label()));
        // The focus stays where the user is.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(chip));
    }

    void chipsActOnTheFirstClickAndOk_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("click");
        // The group names double as preference keys, since the test looks up the stored value by
        // group. Each value must also sit next to the chip selected at the start, because the
        // keyboard case presses one arrow.
        const QList<std::pair<QString, QString>> chips{{"appearance", "light"}, {"liveFormat", "m3u8"},
                                                       {"decoder", "software"}, {"audioLang", "ar"},
                                                       {"subLang", "ar"}};
        // Two languages, two ways of pressing and six groups give 24 rows.
        for (const QString language : {"en", "ar"}) {
            // The language group is added apart from the list because its target depends on the
            // row: the chip of the running language is selected already, so the other one is used.
            const QString other = language == "en" ? "ar" : "en";
            for (const bool click : {true, false}) {
                const char* how = click ? "click" : "ok";
                QTest::addRow("%s language %s", qPrintable(language), how) << language << "language" << other << click;
                for (const auto& [group, value] : chips)
                    QTest::addRow("%s %s %s", qPrintable(language), qPrintable(group), how)
                        << language << group << value << click;
            }
        }
    }

    // One click on a chip that had no focus, or one OK on a chip the arrows just reached,
    // writes its setting: the focus arriving takes no press away.
    void chipsActOnTheFirstClickAndOk()
    {
        QFETCH(QString, language);
        QFETCH(QString, group);
        QFETCH(QString, value);
        QFETCH(bool, click);
        SettingsScreen* screen = openSettings(language);
        QVERIFY(screen);
        ChipRow* row = screen->chips(group);
        QVERIFY(row);
        ChoiceTile* chip = row->chip(value);
        QVERIFY(chip);
        QVERIFY(!chip->isSelected());
        // The chip selected at the start is where the keyboard case sets out from; a row with
        // nothing selected fails here.
        ChoiceTile* current = nullptr;
        for (ChoiceTile* c : row->chips())
            if (c->isSelected())
                current = c;
        QVERIFY(current);
        if (click) {
            // The focus is elsewhere, as when the page was reached from the tab bar.
            m_run->home()->tabEntry(5)->setFocus();
            // Makes sure the click really meets a chip without focus, which is the case under
            // test.
            QTRY_VERIFY(!chip->hasFocus());
            QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        } else {
            current->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(current));
            // The arrow is chosen from the positions on screen, not from the order of the chips,
            // so it holds in both directions. With the chip's centre at x 300 and the selected
            // one's at 420, the key is Left.
            const int chipX = chip->mapTo(chip->window(), chip->rect().center()).x();
            const int currentX = current->mapTo(current->window(), current->rect().center()).x();
            key(chipX < currentX ? Qt::Key_Left : Qt::Key_Right);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(chip));
            key(Qt::Key_Return);
        }
        // The preference must be there at once, while the look of the chip may take another turn
        // of the loop.
        QCOMPARE(m_install->prefs.getString(group).value_or(QString()), value);
        QTRY_VERIFY(chip->isSelected());
    }

    void storedValueSelectsItsChip()
    {
        // The setup is spelled out because openSettings() builds the Install and the Run in one go
        // and has no parameter for this preference, which must be stored before the Run starts.
        m_install = std::make_unique<Install>();
        m_install->storePlaylists({playlist("1", deadServer())}, "1");
        m_install->prefs.setString("audioLang", "en");
        m_run = std::make_unique<Run>(*m_install, "en");
        QVERIFY(m_run->show());
        m_run->home()->go("settings");
        auto* screen = qobject_cast<SettingsScreen*>(m_run->home()->page(6));
        QVERIFY(screen);
        // Exactly the chip of the stored value may be selected. The label check shows the wording
        // of the choice that leaves the audio as it is.
        ChipRow* audio = screen->chips("audioLang");
        QVERIFY(audio->chip("en")->isSelected());
        QVERIFY(!audio->chip("")->isSelected());
        QVERIFY(!audio->chip("ar")->isSelected());
        QCOMPARE(audio->chip("")->label(), QStringLiteral("As in the file"));
    }

    // The next episode's countdown is offered as an On/Off choice, on by default, and the
    // choice is stored in the preferences.
    void autoNextChoice_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }

    void autoNextChoice()
    {
        QFETCH(QString, language);
        SettingsScreen* screen = openSettings(language);
        QVERIFY(screen);
        ChipRow* row = screen->chips("autoNext");
        QVERIFY(row);
        // Nothing has been stored for this key yet, so this is the default.
        QVERIFY(row->chip("on")->isSelected());
        QVERIFY(!row->chip("off")->isSelected());
        QCOMPARE(row->chip("on")->label(), Tr::tr(language, "on"));
        row->chip("off")->activate();
        QVERIFY(!m_run->settings.autoNext());
        // Comparing with an optional tells a stored false from a missing key, which would be
        // nullopt.
        QCOMPARE(m_install->prefs.getBool(QStringLiteral("autoNext")), std::optional<bool>(false));
        // The row is looked up again on each try, so the check follows whatever the screen holds
        // after the change.
        QTRY_VERIFY(screen->chips("autoNext")->chip("off")->isSelected());
        screen->chips("autoNext")->chip("on")->activate();
        QCOMPARE(m_install->prefs.getBool(QStringLiteral("autoNext")), std::optional<bool>(true));
    }

    // Goes from Arabic to English and back within one Run, so both changes of direction are seen
    // on a window that is already laid out.
    void languageChipRelaysOutWholeWindow()
    {
        SettingsScreen* screen = openSettings("ar");
        QVERIFY(screen);
        HomeScreen* home = m_run->home();
        auto* account = screen->findChild<AccountButton*>();
        QVERIFY(account);
        ChipRow* language = screen->chips("language");
        QCOMPARE(m_run->root->layoutDirection(), Qt::RightToLeft);
        // The window is 1280 wide here, so the button's left edge must be below 640 in Arabic and,
        // after the switch, above it.
        QTRY_VERIFY(leftOf(account) < m_run->window.width() / 2);  // the end side is the left
        QVERIFY(leftOf(home->tabEntry(0)) > leftOf(home->tabEntry(6))); // Home at the right
        QCOMPARE(screen->card("appearance")->title()->text(), Tr::tr("ar", "appearance"));

        // The keyboard is used so that the focus can be checked after the switch: the chip that
        // was pressed must still have it.
        language->chip("en")->setFocus();
        key(Qt::Key_Return);
        QCOMPARE(m_run->settings.language(), QStringLiteral("en"));
        QCOMPARE(m_install->prefs.getString("language").value_or(QString()), QStringLiteral("en"));
        // The whole window, not only this page, now runs left to right and speaks English.
        QCOMPARE(m_run->root->layoutDirection(), Qt::LeftToRight);
        // The direction has changed already, but positions follow with the next layout, so these
        // checks wait.
        QTRY_VERIFY(leftOf(account) > m_run->window.width() / 2);
        QTRY_VERIFY(leftOf(home->tabEntry(0)) < leftOf(home->tabEntry(6)));
        QCOMPARE(screen->card("appearance")->title()->text(), QStringLiteral("Appearance"));
        QCOMPARE(home->tabEntry(6)->accessibleName(), QStringLiteral("Settings"));
        // Collects the picker's labels to check both sides: the English text has arrived and the
        // Arabic one is gone. A label that missed the language change would show up here.
        QStringList sizeTexts;
        for (const QLabel* label : screen->subtitleSizePicker()->findChildren<QLabel*>())
            sizeTexts.append(label->text());
        QVERIFY2(sizeTexts.contains(QStringLiteral("Small")) && !sizeTexts.contains(Tr::tr("ar", "size_0")),
                 qPrintable(sizeTexts.join(u',')));
        // In place: the same page, the focus on the chip just used.
        QCOMPARE(home->page(6), static_cast<QWidget*>(screen));
        // Compares the pointers: the focus is on the very chip that was pressed, so the row was
        // not rebuilt around it.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(language->chip("en")));
        QVERIFY(language->chip("en")->isSelected());
        QVERIFY(!language->chip("ar")->isSelected());
        // The language chips keep their own names in every language.
        QCOMPARE(language->chip("ar")->label(), QStringLiteral("العربية"));
        QCOMPARE(language->chip("en")->label(), QStringLiteral("English"));

        // In left-to-right layout the Arabic chip lies to the left of the English one, so one Left
        // reaches it.
        key(Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(language->chip("ar")));
        key(Qt::Key_Return);
        QCOMPARE(m_run->root->layoutDirection(), Qt::RightToLeft);
        QTRY_VERIFY(leftOf(account) < m_run->window.width() / 2);
    }

    void upFromTheTabBarEntersThePage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }

    void upFromTheTabBarEntersThePage()
    {
        QFETCH(QString, language);
        SettingsScreen* screen = openSettings(language);
        QVERIFY(screen);
        // Entry 6 is the Settings tab, the one belonging to the page that is open.
        FocusTile* tab = m_run->home()->tabEntry(6);
        tab->setFocus();
        QTRY_VERIFY(tab->hasFocus());
        key(Qt::Key_Up);
        // Read straight after the key press: the focus has to move within the handling of the key,
        // and to something inside this page.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY2(screen->isAncestorOf(focus), focus->metaObject()->className());
        // A tile of the page, not the area that scrolls it (a stop nobody could see).
        QVERIFY2(qobject_cast<FocusTile*>(focus), focus->metaObject()->className());
        // What took the focus can be seen: it was scrolled clear of the tab bar.
        const QRect inWindow(focus->mapTo(&m_run->window, QPoint(0, 0)), focus->size());
        const QRect bar(tab->mapTo(&m_run->window, QPoint(0, 0)), tab->size());
        // bottom() is the last row inside the tile, so a tile ending at 699 is clear of a bar that
        // starts at 700, while one ending at 700 is not.
        QTRY_VERIFY2(inWindow.bottom() < bar.top(), qPrintable(QStringLiteral("%1 / %2").arg(inWindow.bottom()).arg(bar.top())));
    }

    void paletteSwatchRecolours()
    {
        SettingsScreen* screen = openSettings("en");
        QVERIFY(screen);
        // One swatch per palette. With nothing stored the first one is chosen.
        const QList<PaletteSwatch*> swatches = screen->swatches();
        QCOMPARE(swatches.size(), AppPalette::all().size());
        QVERIFY(swatches.first()->isChosen());
        // Taking the last swatch gives a palette other than the chosen one as long as there are at
        // least two; with a single palette the checks on the first swatch would contradict each
        // other.
        PaletteSwatch* other = swatches.last();
        QCOMPARE(other->toolTip(), other->appPalette().nameEn);
        other->setFocus();
        key(Qt::Key_Return);
        QCOMPARE(m_run->settings.paletteId(), other->appPalette().id);
        QCOMPARE(m_install->prefs.getString("palette").value_or(QString()), other->appPalette().id);
        // Checks the colours the page really resolves, beyond the id that was stored.
        QCOMPARE(Xt::of(screen).accent, other->appPalette().accent);
        QVERIFY(other->isChosen());
        QVERIFY(!swatches.first()->isChosen());
        // The language is changed through the settings, not through a chip: the tool tip has to
        // follow the setting itself, without a restart.
        m_run->settings.setLanguage("ar");
        QCOMPARE(other->toolTip(), other->appPalette().nameAr);
    }

    void twoColumnsAbove760_data()
    {
        // The boundary is exclusive: a window 760 wide still has one column, and 761 is the first
        // with two.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("two");
        QTest::newRow("760") << 760 << false;
        QTest::newRow("761") << 761 << true;
        QTest::newRow("1280") << 1280 << true;
    }

    void twoColumnsAbove760()
    {
        QFETCH(int, width);
        QFETCH(bool, two);
        SettingsScreen* screen = openSettings("en", QSize(width, 760));
        QVERIFY(screen);
        // The number of columns depends on the width the page receives, so it is awaited and not
        // read at once.
        QTRY_COMPARE(screen->twoColumns(), two);
        SettingsCard* appearance = screen->card("appearance");
        SettingsCard* player = screen->card("player");
        SettingsCard* content = screen->card("content");
        // Positions mean nothing until the cards have been laid out; a width above zero shows that
        // they have.
        QTRY_VERIFY(player->width() > 0);
        if (two) {
            // Appearance and content on the left, the player beside them.
            QCOMPARE(player->y(), appearance->y());
            // The player must start at or beyond the right edge of the appearance card. With that
            // card at x 20 and 500 wide, the edge is 520 and the player's x must be above 519.
            QVERIFY(leftOf(player) > leftOf(appearance) + appearance->width() - 1);
            QCOMPARE(leftOf(content), leftOf(appearance));
            QVERIFY(content->y() > appearance->y());
        } else {
            // In one column the cards share a left edge and run appearance, player, content from
            // the top. The player thus comes between the two cards that stand together in the wide
            // layout.
            QCOMPARE(leftOf(player), leftOf(appearance));
            QVERIFY(player->y() > appearance->y());
            QVERIFY(content->y() > player->y());
        }
        // No support number from the provider: no support card, and nothing leaves room for it.
        QVERIFY(!screen->card("support")->isVisible());
    }

    void supportCardShowsTheProviderNumber()
    {
        // The account's reseller id 3 selects the entry "3" in the cached JSON. The two must
        // agree, or no number is found for this account.
        SettingsScreen* screen = openSettings(
            "en", QSize(1280, 760), 3,
            QStringLiteral("{\"3\":{\"status\":\"ok\",\"support\":\"+1 555 0100\",\"logo\":\"\"}}"));
        QVERIFY(screen);
        // The number is checked in the application state first, so that a failure here points to
        // the cache and one below points to the card.
        QCOMPARE(m_run->state.supportNumber(), QStringLiteral("+1 555 0100"));
        QTRY_VERIFY(screen->card("support")->isVisible());
        auto* chat = screen->card("support")->findChild<WhatsAppButton*>();
        QVERIFY(chat && chat->isVisible());
        QCOMPARE(chat->number(), QStringLiteral("+1 555 0100"));
    }

    // The first column says which row to press; the second is the object name expected on the
    // screen that opens.
    void linksOpenTheirPages_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("page");
        QTest::newRow("hide packages") << "hidePackagesRow" << "hiddenCategoriesScreen";
        QTest::newRow("speed test") << "speedTestRow" << "speedTestScreen";
    }

    void linksOpenTheirPages()
    {
        QFETCH(QString, row);
        QFETCH(QString, page);
        SettingsScreen* screen = openSettings("en");
        QVERIFY(screen);
        // Any name other than "hidePackagesRow" falls through to the speed test, so a third link
        // needs its own branch here.
        FocusTile* link = row == QLatin1String("hidePackagesRow") ? screen->hidePackagesRow() : screen->speedTestRow();
        link->setFocus();
        key(Qt::Key_Return);
        // Read without waiting: the new screen must be on top of the navigator by the time the key
        // press returns.
        QCOMPARE(m_run->nav()->top()->objectName(), page);
        // Back returns to the same row.
        key(Qt::Key_Escape);
        QTRY_COMPARE(m_run->nav()->top(), static_cast<QWidget*>(m_run->home()));
        // Compares with the pointer taken before the page opened, so the row must have survived
        // the visit as well as got the focus back.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(link));
    }

    void headerLineStaysLeftToRight()
    {
        SettingsScreen* screen = openSettings("ar");
        QVERIFY(screen);
        // Taken from the running state, so the expected line holds whatever address this install
        // has.
        const QString mac = m_run->state.identity().mac();
        // headerLine() gives the bare text without direction marks. The version is written out
        // here and has to change together with the one the line shows.
        QCOMPARE(screen->headerLine(),
                 QStringLiteral("MAC: ") + mac + QStringLiteral("   \u2022   ") + Tr::tr("ar", "version") + QStringLiteral(" 1.0.3"));
        // An explicit left-to-right embedding, so that it reads the same in Arabic.
        const QString shown = screen->findChild<QLabel*>("settingsDeviceLine")->text();
        // U+202A opens a left-to-right embedding and U+202C closes it. They belong together: the
        // first fixes the order inside the line, the second ends its effect on what follows.
        QCOMPARE(shown.front(), QChar(0x202A));
        QCOMPARE(shown.back(), QChar(0x202C));
    }
};

// Supplies a main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
