// The Settings card of recording: the margins shown as chips of minutes in either language,
// chosen by keyboard in both directions and stored, and a stored value outside the choices
// read as the default.
#include "memory_preferences.h"
#include "ui_harness.h"

#include "screens/settings/chip_row.h"
#include "screens/settings/recording_card.h"
#include "services/settings.h"
#include "widgets/input/choice_tile.h"

#include <QLabel>
#include <QTest>

// Puts a RecordingCard on Settings backed by preferences in memory, and follows a choice from the
// chip to the setting and on to the stored value. The other direction, from stored value to
// setting, is tested without the card.
class TestRecordingCard : public QObject
{
    Q_OBJECT

private slots:
    void choosesAndStores_data() { uitest::addDirectionRows(); }
    void choosesAndStores();
    void unknownStoredValueReadsAsDefault();
};

void TestRecordingCard::choosesAndStores()
{
    QFETCH(int, direction);
    MemoryPreferences preferences;
    Settings settings;
    settings.load(&preferences);
    // Nothing is stored yet, so these are the defaults, and the chips selected further down must
    // agree with them.
    QCOMPARE(settings.recordEarlyMinutes(), 2);
    QCOMPARE(settings.recordLateMinutes(), 5);
    RecordingCard card(&settings);
    card.setLayoutDirection(Qt::LayoutDirection(direction));
    // Language and direction change together: the right-to-left row also checks the Arabic minute
    // label.
    const QString lang = direction == Qt::RightToLeft ? QStringLiteral("ar") : QStringLiteral("en");
    card.retranslate(lang);
    QVERIFY(uitest::showActive(card));
    QVERIFY(card.earlyChips()->chip(QStringLiteral("2"))->isSelected());
    QVERIFY(card.lateChips()->chip(QStringLiteral("5"))->isSelected());
    const QString tenMinutes = card.lateChips()->chip(QStringLiteral("10"))->findChild<QLabel*>()->text();
    QCOMPARE(tenMinutes, lang == QLatin1String("ar") ? QStringLiteral("10 د") : QStringLiteral("10 min"));

    // From the current chip to the next one by keyboard, then chosen.
    card.lateChips()->chip(QStringLiteral("5"))->setFocus();
    // Tab moves the focus alone; the setting changes with Return. The order is the same in both
    // directions, from 5 to 10.
    uitest::key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), card.lateChips()->chip(QStringLiteral("10")));
    uitest::key(Qt::Key_Return);
    QCOMPARE(settings.recordLateMinutes(), 10);
    QVERIFY(card.lateChips()->chip(QStringLiteral("10"))->isSelected());
    // Reads the preferences themselves, since a value held in Settings alone would be lost at the
    // next load.
    QCOMPARE(preferences.getInt(QStringLiteral("recordLateMinutes")), std::optional<qint64>(10));
    // And back.
    uitest::key(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), card.lateChips()->chip(QStringLiteral("5")));
    uitest::key(Qt::Key_Return);
    QCOMPARE(settings.recordLateMinutes(), 5);

    // Zero is a real choice and must not be taken for "not set", which would give 2.
    card.earlyChips()->chip(QStringLiteral("0"))->setFocus();
    uitest::key(Qt::Key_Return);
    QCOMPARE(settings.recordEarlyMinutes(), 0);
}

void TestRecordingCard::unknownStoredValueReadsAsDefault()
{
    MemoryPreferences preferences;
    // One value lies between plausible choices and one is negative; both fall back to the default
    // instead of being rounded or clamped.
    preferences.setInt(QStringLiteral("recordEarlyMinutes"), 7);
    preferences.setInt(QStringLiteral("recordLateMinutes"), -30);
    Settings settings;
    settings.load(&preferences);
    QCOMPARE(settings.recordEarlyMinutes(), Settings::kDefaultRecordEarlyMinutes);
    QCOMPARE(settings.recordLateMinutes(), Settings::kDefaultRecordLateMinutes);
}

QTEST_MAIN(TestRecordingCard)
#include "tst_recording_card.moc"
