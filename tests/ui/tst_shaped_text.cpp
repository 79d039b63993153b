/*
 * Compares text painted through ShapedText with the same text painted by QPainter::drawText, pixel
 * for pixel, on two equal black canvases. Other tests look at the parts without painting: which
 * direction a text is found to have, and how lines() breaks and elides a text for a given font and
 * width. Lines come from lines() and then go to draw(), so the font, the width and the row's
 * direction have to be handed over before anything is painted. Each _data table feeds the test of
 * the same name, one run per row.
 */
#include "widgets/paint/shaped_text.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

// Text shaped once and drawn from the cache looks as drawText draws it (in the same paragraph
// direction, aligned to the side asked for).
class TestShapedText : public QObject
{
    Q_OBJECT

private:
    static QImage canvas()
    {
        // The 240 pixel wide text rectangle starts at x 10, which leaves 10 pixels free on either
        // side, so ink that strays outside the rectangle also makes the images differ.
        QImage image(260, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        return image;
    }

private slots:
    // `interface` is the row's direction (the fallback), `reads` the direction drawText must
    // be given to draw the same: the text's own one.
    void drawsAsDrawTextDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("interface");
        QTest::addColumn<int>("reads");
        QTest::addColumn<int>("align");
        const int ltr = int(Qt::LeftToRight);
        const int rtl = int(Qt::RightToLeft);
        const int left = int(Qt::AlignLeft);
        const int right = int(Qt::AlignRight);
        QTest::newRow("latin") << QStringLiteral("Sports HD") << ltr << ltr << left;
        QTest::newRow("arabic") << QStringLiteral("قناة الأخبار") << rtl << rtl << right;
        QTest::newRow("mixed, left to right") << QStringLiteral("AR: 1 نجوم أطفال HD") << ltr << ltr << left;
        // The first strong letter is the A of "AR", so the text reads left to right although its
        // row is Arabic. Only the side it is aligned to comes from the row.
        QTest::newRow("mixed in an arabic row reads from its first letter")
            << QStringLiteral("AR: 1 نجوم أطفال HD") << rtl << ltr << right;
        QTest::newRow("arabic in an english row") << QStringLiteral("قناة الأخبار (2)") << ltr << rtl << left;
        QTest::newRow("latin in an arabic row") << QStringLiteral("The Last Desert (2021)") << rtl << ltr << right;
        QTest::newRow("digits take the row's direction") << QStringLiteral("05/03/2025 - 7") << rtl << rtl << right;
        QTest::newRow("elided") << QStringLiteral("A very long channel name that cannot fit in the row at all") << ltr
                                << ltr << left;
        QTest::newRow("elided arabic")
            << QStringLiteral("قناة طويلة الاسم جدا لا يتسع لها مكان في الصف مهما حاولنا") << rtl << rtl << right;
        QTest::newRow("elided latin in an arabic row")
            << QStringLiteral("A very long channel name that cannot fit in the row at all") << rtl << ltr << right;
        // QStaticText detects rich text by default, while drawText paints the tags as they are.
        // This row fails if the markup is interpreted.
        QTest::newRow("markup is text") << QStringLiteral("<b>Bold</b> & co") << ltr << ltr << left;
        QTest::newRow("empty") << QString() << ltr << ltr << left;
    }

    void drawsAsDrawTextDoes()
    {
        QFETCH(QString, text);
        QFETCH(int, interface);
        QFETCH(int, reads);
        QFETCH(int, align);
        QFont font;
        font.setPixelSize(15);
        font.setBold(true);
        const QRect rect(10, 10, 240, QFontMetrics(font).height());

        QImage expected = canvas();
        {
            QPainter p(&expected);
            // drawText takes the paragraph direction from the painter, so the expected picture
            // needs it set here. The other painter below gets none, and ShapedText has to bring
            // the direction itself.
            p.setLayoutDirection(Qt::LayoutDirection(reads));
            p.setPen(Qt::white);
            p.setFont(font);
            // AlignAbsolute keeps left as left. Without it a right-to-left painter mirrors the
            // flag, and the row "arabic in an english row" would be expected on the wrong side.
            p.drawText(rect, align | Qt::AlignAbsolute | Qt::AlignVCenter,
                       QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()));
        }
        QImage drawn = canvas();
        for (int time = 0; time < 2; ++time) { // made, then from the cache
            // The second pass must start from black again, or its antialiased edges would blend
            // over those of the first.
            drawn.fill(Qt::black);
            QPainter p(&drawn);
            p.setPen(Qt::white);
            ShapedText::draw(p, rect, ShapedText::lines(text, font, rect.width(), 1, Qt::LayoutDirection(interface)),
                             font, Qt::Alignment(align));
            p.end();
            QCOMPARE(drawn, expected);
        }
    }

    // The first strong letter outside an isolate decides; none gives the fallback.
    void directionOfText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fallback");
        QTest::addColumn<int>("direction");
        const int ltr = int(Qt::LeftToRight);
        const int rtl = int(Qt::RightToLeft);
        QTest::newRow("latin") << QStringLiteral("(2021) Desert") << rtl << ltr;
        QTest::newRow("arabic after digits") << QStringLiteral("3 مواسم") << ltr << rtl;
        QTest::newRow("hebrew") << QStringLiteral("שלום") << ltr << rtl;
        QTest::newRow("digits only") << QStringLiteral("12:30 - 13:00") << rtl << rtl;
        QTest::newRow("empty") << QString() << ltr << ltr;
        QTest::newRow("isolated latin before arabic")
            << (QChar(0x2066) + QStringLiteral("HD") + QChar(0x2069) + QStringLiteral(" قناة")) << ltr << rtl;
        // This letter takes two QChars in a QString. Code that looks at single QChars would pass
        // over it, reach the Arabic word and answer right to left.
        QTest::newRow("letter outside the basic plane") << QStringLiteral("\U0001D400 قناة") << rtl << ltr;
    }

    void directionOfText()
    {
        QFETCH(QString, text);
        QFETCH(int, fallback);
        QFETCH(int, direction);
        QCOMPARE(int(ShapedText::directionOf(text, Qt::LayoutDirection(fallback))), direction);
    }

    void wrapsOnTwoLinesAndElidesTheLast()
    {
        QFont font;
        font.setPixelSize(14);
        const QString text = QStringLiteral("Documentary and nature channels from around the whole wide world");
        const QList<QStaticText> lines = ShapedText::lines(text, font, 150, 2, Qt::LeftToRight);
        QCOMPARE(lines.size(), 2);
        QVERIFY(text.startsWith(lines.at(0).text()));
        QVERIFY(lines.at(1).text().endsWith(QChar(0x2026)));
        // The ellipsis counts towards the width, so the elided line has to fit with it included.
        QVERIFY(QFontMetrics(font).horizontalAdvance(lines.at(1).text()) <= 150);
        // A short text stays on one line; a font or width of its own is laid out anew.
        QCOMPARE(ShapedText::lines(QStringLiteral("News"), font, 150, 2, Qt::LeftToRight).size(), 1);
        QFont bigger = font;
        bigger.setPixelSize(28);
        // Same text and width, only the font differs: at 28 pixels fewer characters fit on the
        // first line. A cache key without the font would return the earlier lines, and the strict
        // comparison would fail. The next check does the same for the width.
        QVERIFY(ShapedText::lines(text, bigger, 150, 2, Qt::LeftToRight).at(0).text().size() < lines.at(0).text().size());
        QVERIFY(ShapedText::lines(text, font, 300, 2, Qt::LeftToRight).at(0).text().size() > lines.at(0).text().size());
    }
};

QTEST_MAIN(TestShapedText)
#include "tst_shaped_text.moc"
