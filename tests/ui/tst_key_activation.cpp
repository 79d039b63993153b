// Key activation of the list and grid views: on release, after a press seen by the view,
// auto-repeat ignored, a press forgotten when the focus leaves.
#include "widgets/input/key_activation.h"

#include <QKeyEvent>
#include <QTest>

namespace {

// One step of a sequence: "p" press, "r" release, "P"/"R" the same auto-repeated, "f" focus
// lost; followed by the key: "E" Return, "N" keypad Enter, "S" Select, " " Space, "a" A.
int keyOf(QChar c)
{
    switch (c.unicode()) {
    case 'E': return Qt::Key_Return;
    case 'N': return Qt::Key_Enter;
    case 'S': return Qt::Key_Select;
    case ' ': return Qt::Key_Space;
    default: return Qt::Key_A;
    }
}

} // namespace

class TestKeyActivation : public QObject
{
    Q_OBJECT

private slots:
    void activationKeys()
    {
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select, Qt::Key_Space})
            QVERIFY(KeyActivation::isActivationKey(key));
        for (int key : {Qt::Key_A, Qt::Key_Escape, Qt::Key_Up, Qt::Key_Tab, Qt::Key_Back})
            QVERIFY(!KeyActivation::isActivationKey(key));
    }

    void actsOnReleaseOfASeenPress_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("activations");
        QTest::newRow("press, release") << QStringList{"pE", "rE"} << 1;
        QTest::newRow("each key") << QStringList{"pN", "rN", "pS", "rS", "p ", "r "} << 3;
        QTest::newRow("release without press") << QStringList{"rE"} << 0;
        QTest::newRow("press only") << QStringList{"pE"} << 0;
        // A held OK key repeats: one activation, when it is let go.
        QTest::newRow("held key repeats") << QStringList{"pE", "RE", "PE", "RE", "PE", "rE"} << 1;
        QTest::newRow("repeat alone") << QStringList{"PE", "RE"} << 0;
        QTest::newRow("other key released") << QStringList{"pE", "rS"} << 0;
        QTest::newRow("second release") << QStringList{"pE", "rE", "rE"} << 1;
        QTest::newRow("focus lost between") << QStringList{"pE", "f", "rE"} << 0;
        QTest::newRow("latest press counts") << QStringList{"pE", "pS", "rE", "rS"} << 1;
    }

    void actsOnReleaseOfASeenPress()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, activations);
        KeyActivation activation;
        int acted = 0;
        for (const QString& step : steps) {
            if (step == "f") {
                activation.reset();
                continue;
            }
            const QChar kind = step.at(0);
            const bool repeat = kind.isUpper();
            const bool press = kind.toLower() == QLatin1Char('p');
            QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, keyOf(step.at(1)), Qt::NoModifier,
                            QString(), repeat);
            event.ignore();
            if (press) {
                activation.press(&event);
            } else if (activation.release(&event)) {
                ++acted;
            }
            QVERIFY(event.isAccepted()); // the view keeps the keys it acts on
        }
        QCOMPARE(acted, activations);
    }
};

QTEST_MAIN(TestKeyActivation)
#include "tst_key_activation.moc"
