// The player overlay's title: at the interface's start side whatever the script of the
// item's name, elided at the name's logical end, and read in the name's own direction.
#include "fake_device_info.h"
#include "fake_engine.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"
#include "screens/navigator.h"
#include "screens/player/player_overlay.h"
#include "screens/player/player_screen.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "ui_harness.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>

using namespace std::chrono_literals;

// Judges the title by its painted pixels, not by its alignment flags: the label of a real player
// screen is drawn into a transparent image, and the outermost coloured columns are compared with
// the label's edges. This also catches text that is aligned by flag but drawn on the wrong side.
class TestOverlayTitle : public QObject
{
    Q_OBJECT

private:
    // The leftmost and rightmost columns the label paints.
    static std::pair<int, int> inkSpan(QLabel* label)
    {
        QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Draws without the window background, which would otherwise fill the image and make all
        // columns count as ink.
        label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Start values for an image without ink: the result is then {width, -1}, and the caller's
        // test that last is greater than first fails.
        int first = image.width();
        int last = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Any trace of opacity counts, so the soft edges of the letters belong to the
                // span.
                if (qAlpha(image.pixel(x, y)) > 0) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        return {first, last};
    }

private slots:
    // Both scripts in both languages, so the side is shown to follow the interface and not the
    // name, plus one long name that needs eliding.
    void titleAtTheStartSide_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        QTest::newRow("latin title, arabic overlay") << "ar" << "The Last Desert (2021)";
        QTest::newRow("arabic title, arabic overlay") << "ar" << QStringLiteral("الصحراء الأخيرة");
        QTest::newRow("arabic title, english overlay") << "en" << QStringLiteral("الصحراء الأخيرة");
        QTest::newRow("latin title, english overlay") << "en" << "The Last Desert (2021)";
        QTest::newRow("long latin title, arabic overlay")
            << "ar" << "The Last Desert and the Long Road Home Through the Mountains of the Moon, Director's Cut (2021)";
    }

    void titleAtTheStartSide()
    {
        QFETCH(QString, lang);
        QFETCH(QString, title);
        const bool rtl = lang == QLatin1String("ar");
        // The services come before the navigator, so they are destroyed after it and the pointers
        // handed to the screen stay good.
        MemoryPreferences prefs;
        MemoryCredentialStore credentials;
        FakeDeviceInfo device(QStringLiteral("machine"));
        Settings settings;
        settings.load(&prefs);
        settings.setLanguage(lang);
        AppState state(&prefs, &credentials, &device);
        Navigator navigator;
        navigator.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        navigator.resize(1280, 720);
        navigator.push(new QWidget);
        QVERIFY(uitest::showActive(navigator));

        PlayItem item;
        item.title = title;
        item.url = QStringLiteral("http://tv.example/1");
        item.progressKey = QStringLiteral("movie:1");
        AppContext context;
        context.settings = &settings;
        context.state = &state;
        context.navigator = &navigator;
        PlayerScreen::Options options;
        // No fade, so the measurement does not depend on how far an animation has come.
        options.timings.fade = 0ms;
        options.engineFactory = [](const EngineOptions&, bool) { return std::make_unique<FakeEngine>(); };
        auto* screen = new PlayerScreen(context, {item}, 0, false, std::nullopt, options);
        navigator.push(screen);
        QLabel* label = screen->overlay()->titleLabel();
        // The label has no useful width until it is laid out; measuring earlier would give a
        // meaningless span.
        QTRY_VERIFY(label->isVisible() && label->width() > 100);
        // The label keeps the full name as its text, so shortening it is a matter of painting
        // alone.
        QCOMPARE(label->text(), title);

        // The ink starts at the start edge of the label: right in Arabic, left in English.
        const auto [first, last] = inkSpan(label);
        // Columns count from 0, so in a label 400 wide the last one is 399. The Arabic check
        // accepts 394 and up, the English one 0 to 5; the slack leaves room for the blank margin
        // beside a letter.
        QVERIFY2(last > first, "nothing painted");
        if (rtl)
            QVERIFY2(last >= label->width() - 6, qPrintable(QStringLiteral("%1..%2 of %3").arg(first).arg(last).arg(label->width())));
        else
            QVERIFY2(first <= 5, qPrintable(QStringLiteral("%1..%2 of %3").arg(first).arg(last).arg(label->width())));
        // A title longer than the room fills it to the other edge, no further (elided, not cut).
        if (QFontMetrics(label->font()).horizontalAdvance(title) > label->width())
            QVERIFY2(first <= 12 && last >= label->width() - 12, qPrintable(QStringLiteral("%1..%2").arg(first).arg(last)));
    }
};

QTEST_MAIN(TestOverlayTitle)
#include "tst_overlay_title.moc"
