/*
 * Drives the text field with synthetic mouse and key events and checks the outcome from outside:
 * echo mode, error text, submit count and the widget that holds focus. Tests of the field's own
 * state use a bare field that is not shown, while tests that depend on focus build a Form and must
 * call its show() before they set or read focus. Focus is identified by object name, so the names
 * given in the Form constructor are the values the tests compare against.
 */
#include "ui_harness.h"
#include "theme/focus_highlight.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/remote_keys.h"
#include "widgets/input/tv_text_field.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// TvTextField: password reveal, submit on key release, validation, and how it sits in a
// form driven by the remote.
class TestTextField : public QObject
{
    Q_OBJECT

    struct Form
    {
        // Owns the widgets below through Qt parenting, so the raw pointers are valid only as long
        // as the Form.
        QWidget window;
        FocusTile* above = nullptr;
        TvTextField* first = nullptr;
        TvTextField* second = nullptr;
        RemoteKeys* keys = nullptr;

        // The order of insertion matters: the tile, the first field and the second field run from
        // top to bottom, and the Up and Down test relies on that.
        Form()
        {
            window.resize(500, 400);
            auto* column = new QVBoxLayout(&window);
            above = new FocusTile;
            above->setObjectName("above");
            above->setFixedHeight(50);
            column->addWidget(above);
            first = new TvTextField;
            first->setLabel("Server");
            // The name goes on the inner line edit, not on the field, because the line edit is
            // what focusWidget() returns.
            first->lineEdit()->setObjectName("first");
            column->addWidget(first);
            second = new TvTextField;
            second->setLabel("Password");
            second->setPassword(true);
            second->lineEdit()->setObjectName("second");
            column->addWidget(second);
            column->addStretch(1);
            keys = new RemoteKeys(&window, &window);
        }

        // Callers check the result, since without an active window focusWidget() is null and the
        // later name comparisons would dereference it.
        bool show()
        {

            return uitest::showActive(window);
        }
    };

    // Delivery is synchronous, so effects can be checked right after the call. The event carries
    // no text, only the key code and the auto-repeat flag.
    static void send(QWidget* w, QEvent::Type type, int key, bool repeat = false)
    {
        QKeyEvent e(type, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(w, &e);
    }

private slots:
    // Runs before each test and each data row. The mode lives in a shared instance, so it is set
    // anew every time.
    void init()
    {
        FocusHighlight::instance()->setMode(FocusHighlight::Mode::Traditional);
    }

    void passwordReveal()
    {
        TvTextField field;
        field.setPassword(true);
        field.setText("s3cret");
        QVERIFY(!field.isRevealed());
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Password);
        QVERIFY(field.revealButton());
        QCOMPARE(field.revealButton()->objectName(), QStringLiteral("visibility")); // open eye while hidden
        QVERIFY(!field.revealButton()->icon().isNull());

        QTest::mouseClick(field.revealButton(), Qt::LeftButton);
        QVERIFY(field.isRevealed());
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(field.revealButton()->objectName(), QStringLiteral("visibility_off"));

        QTest::mouseClick(field.revealButton(), Qt::LeftButton);
        QVERIFY(!field.isRevealed());
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(field.text(), QStringLiteral("s3cret"));
        // Checked after a full reveal and hide cycle, so toggling must not lose the hint.
        QVERIFY(field.lineEdit()->inputMethodHints() & Qt::ImhSensitiveData);
    }

    void plainFieldNeverHides()
    {
        TvTextField field;
        field.setText("http://example.test");
        QVERIFY(!field.revealButton());
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Normal);
        // Without password mode a request to reveal has no effect.
        field.setRevealed(true);
        QVERIFY(!field.isRevealed());
    }

    void inputsHandedToTheField()
    {
        QWidget window;
        // The opposite direction on the parent proves that the line edit follows
        // setTextDirection() rather than inheriting its layout direction.
        window.setLayoutDirection(Qt::RightToLeft);
        auto* field = new TvTextField(&window);
        field->setHint("http://host:port");
        field->setLeadingIcon("link");
        field->setInputHints(Qt::ImhUrlCharactersOnly);
        field->setTextDirection(Qt::LeftToRight);
        QCOMPARE(field->lineEdit()->placeholderText(), QStringLiteral("http://host:port"));
        QVERIFY(field->lineEdit()->inputMethodHints() & Qt::ImhUrlCharactersOnly);
        QCOMPARE(field->lineEdit()->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(field->lineEdit()->actions().size(), 1);
        QVERIFY(!field->lineEdit()->actions().first()->icon().isNull());
    }

    void submit_data()
    {
        QTest::addColumn<bool>("withCallback");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("steps"); // p press, r release, P/R auto-repeated
        QTest::addColumn<int>("submits");
        QTest::addColumn<QString>("focusAfter");
        QTest::newRow("return submits") << true << int(Qt::Key_Return) << "p r" << 1 << "first";
        QTest::newRow("keypad enter submits") << true << int(Qt::Key_Enter) << "p r" << 1 << "first";
        QTest::newRow("not on press") << true << int(Qt::Key_Return) << "p" << 0 << "first";
        // Only the last release is not auto-repeated, so five repeat-flagged or press events
        // before it must add nothing to the count.
        QTest::newRow("held key submits once") << true << int(Qt::Key_Return) << "p R P R P r" << 1 << "first";
        QTest::newRow("release alone does nothing") << true << int(Qt::Key_Return) << "r" << 0 << "first";
        QTest::newRow("no callback: next field") << false << int(Qt::Key_Return) << "p r" << 0 << "second";
    }

    void submit()
    {
        QFETCH(bool, withCallback);
        QFETCH(int, key);
        QFETCH(QString, steps);
        QFETCH(int, submits);
        QFETCH(QString, focusAfter);
        Form form;
        int count = 0;
        if (withCallback)
            form.first->setOnSubmit([&count] { ++count; });
        QVERIFY(form.show());
        form.first->lineEdit()->setFocus();
        // The letter picks press or release and its case sets the repeat flag: "R" becomes an
        // auto-repeated release. Every step goes to the first field, even if focus has moved.
        for (const QString& step : steps.split(' '))
            send(form.first->lineEdit(), step.compare("p", Qt::CaseInsensitive) == 0 ? QEvent::KeyPress : QEvent::KeyRelease,
                key, step.at(0).isUpper());
        QCOMPARE(count, submits);
        QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
    }

    void validation()
    {
        TvTextField field;
        field.setValidator([](const QString& text) -> std::optional<QString> {
            if (text.trimmed().isEmpty())
                return QStringLiteral("Required");
            return std::nullopt;
        });
        // The new field is empty, so the validator returns its message and validation fails.
        QVERIFY(!field.validate());
        QCOMPARE(field.errorText(), QStringLiteral("Required"));
        field.setText("user");
        QVERIFY(field.validate());
        QVERIFY(field.errorText().isEmpty());
        TvTextField noValidator;
        QVERIFY(noValidator.validate());
    }

    void upAndDownLeaveTheFieldsOfAForm()
    {
        Form form;
        QVERIFY(form.show());
        form.first->setText("example.com");
        form.first->lineEdit()->setFocus();
        // Puts the cursor inside the text, so Up has to leave the field from the middle of it too.
        form.first->lineEdit()->setCursorPosition(3);
        send(form.first->lineEdit(), QEvent::KeyPress, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("above"));
        form.first->lineEdit()->setFocus();
        send(form.first->lineEdit(), QEvent::KeyPress, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("second"));
        QCOMPARE(form.first->text(), QStringLiteral("example.com"));
    }

    void autofocus()
    {
        Form form;
        // The second field is chosen because two other widgets come before it, so focus landing
        // there is not just the first in order.
        form.second->setAutofocus(true);
        QVERIFY(form.show());
        // Retries while events are processed, as focus may arrive after the window is shown.
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("second"));
    }
};

QTEST_MAIN(TestTextField)
#include "tst_text_field.moc"
