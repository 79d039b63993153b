/*
 * Checks mixed Arabic and Latin row texts through a real ClampedLabel, from the string down to the
 * pixels. A data table gives each text with its interface language and width, and one test method
 * runs every row of it three ways: the string the label shows, the left-to-right order of its
 * parts in a separately laid out line, and the painted image against a reference drawn by
 * QPainter. All three share one font, so their measurements agree. A second test flips the
 * direction of a live label and looks at which edge the text sits on.
 */
#include "l10n.h"
#include "screens/downloads/download_texts.h"
#include "widgets/controls/clamped_label.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextLayout>

// Titles, sizes, counts and dates in both interface languages, shown by the label the rows
// use: what survives elision, where the ellipsis and the parts of the text land on screen,
// and on which side the label sits.
class TestBidiText : public QObject
{
    Q_OBJECT

private:
    static constexpr QChar kEllipsis = QChar(0x2026);

    // The label, the measuring layout and the reference picture must all use this font. A size in
    // pixels keeps the glyph size independent of the screen's DPI.
    static QFont rowFont()
    {
        QFont font;
        font.setPixelSize(15);
        return font;
    }

    // The horizontal centre of the first occurrence of `part` in `line`, as laid out in
    // `direction`; -1 when the text does not hold it.
    static qreal centreOf(const QString& shown, const QString& part, Qt::LayoutDirection direction)
    {
        const int at = int(shown.indexOf(part));
        if (at < 0)
            return -1;
        QTextLayout layout(shown, rowFont());
        QTextOption option;
        option.setTextDirection(direction);
        // Only one line is created, so the text must not wrap; otherwise parts after the break
        // would not be measured.
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(100000);
        layout.endLayout();
        qreal sum = 0;
        // Averages the middle of each character. For right-to-left characters the leading edge is
        // the right one, but the middle is the same: edges at 10 and 18 give 14 either way. An
        // empty part must not be passed, since the sum is divided by its length.
        for (int i = at; i < at + part.size(); ++i) {
            int pos = i;
            const qreal leading = line.cursorToX(&pos, QTextLine::Leading);
            // cursorToX may move pos to the nearest valid cursor position, so it is set back
            // before the second edge is asked for.
            pos = i;
            const qreal trailing = line.cursorToX(&pos, QTextLine::Trailing);
            sum += (leading + trailing) / 2;
        }
        return sum / part.size();
    }

    // The same picture, or the same moved by one pixel sideways (a shaped line's width is
    // rounded where drawText keeps the fraction).
    static bool sameUpToAPixel(const QImage& drawn, const QImage& expected)
    {
        // The column uncovered by a shift stays black, which matches only because both pictures
        // start from a black background. The temporary painter is gone before the images are
        // compared.
        for (const int dx : {0, -1, 1}) {
            QImage moved(expected.size(), expected.format());
            moved.fill(Qt::black);
            QPainter(&moved).drawImage(dx, 0, expected);
            if (moved == drawn)
                return true;
        }
        return false;
    }

private slots:
    void readsRightInBothDirections_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("kept");    // the logical start that survives
        QTest::addColumn<QString>("dropped"); // a later part elided away (empty: nothing is)
        // Each part is looked up at its first occurrence in the shown text, so a part must not
        // also occur earlier inside another one.
        QTest::addColumn<QStringList>("visual"); // parts of what is shown, from left to right on screen

        const QString desert = QStringLiteral("The Last Desert (2021)");
        const QString arabicTitle = QStringLiteral("الصحراء الأخيرة: الجزء الثاني من الحكاية");
        const QString ell = QString(kEllipsis);
        constexpr int narrow = 120;
        constexpr int wide = 420;
        constexpr qint64 MiB = 1 << 20;

        QTest::newRow("latin title, arabic row, elided at its end")
            << desert << "ar" << narrow << "The Last" << "(2021)" << QStringList{"The", "Last", ell};
        QTest::newRow("latin title, arabic row, whole: the year stays last")
            << desert << "ar" << wide << desert << "" << QStringList{"The", "Desert", "(", "2021", ")"};
        QTest::newRow("latin title, english row, elided")
            << desert << "en" << narrow << "The Last" << "(2021)" << QStringList{"The", "Last", ell};
        // The ellipsis is last in the string, so in right-to-left text it lands leftmost and is
        // listed first here.
        QTest::newRow("arabic title, arabic row, elided at its end")
            << arabicTitle << "ar" << narrow << QStringLiteral("الصحراء") << QStringLiteral("الحكاية")
            << QStringList{ell, QStringLiteral("الأخيرة"), QStringLiteral("الصحراء")};
        // Same parts in the same order as in the Arabic row: the text's own direction decides the
        // order, and the interface only decides the side.
        QTest::newRow("arabic title, english row, elided at its end")
            << arabicTitle << "en" << narrow << QStringLiteral("الصحراء") << QStringLiteral("الحكاية")
            << QStringList{ell, QStringLiteral("الأخيرة"), QStringLiteral("الصحراء")};
        QTest::newRow("latin first, arabic row")
            << QStringLiteral("Al Jazeera الجزيرة") << "ar" << wide << "Al Jazeera" << ""
            << QStringList{"Al", "Jazeera", QStringLiteral("الجزيرة")};
        // The digit follows Latin letters, so "HD 2" forms one left-to-right run, placed to the
        // left of the Arabic word that comes first in the string.
        QTest::newRow("arabic first, english row")
            << QStringLiteral("الجزيرة HD 2") << "en" << wide << QStringLiteral("الجزيرة") << ""
            << QStringList{"HD", "2", QStringLiteral("الجزيرة")};
        QTest::newRow("size, english") << downloadSizeText(7 * MiB, "en") << "en" << wide << "7" << ""
                                       << QStringList{"7", "MB"};
        QTest::newRow("size, arabic: the number before its unit")
            << downloadSizeText(7 * MiB, "ar") << "ar" << wide << "7" << ""
            << QStringList{QStringLiteral("ميغابايت"), "7"};
        // 3 * 512 MiB is 1536 MiB, which is 1.5 GiB. The digits and the point are listed
        // separately to prove that the number keeps its left-to-right order inside right-to-left
        // text.
        QTest::newRow("decimal size, arabic: the number stays whole")
            << downloadSizeText(3 * 512 * MiB, "ar") << "ar" << wide << "1.5" << ""
            << QStringList{QStringLiteral("غيغابايت"), "1", ".", "5"};
        QTest::newRow("speed, arabic") << Tr::amount("ar", "45.3", "unit_Mbps") << "ar" << wide << "45.3" << ""
                                       << QStringList{QStringLiteral("ميغابت"), "45"};
        QTest::newRow("count, english") << Tr::count("en", "seasons", 3) << "en" << wide << "3 seasons" << ""
                                        << QStringList{"3", "seasons"};
        QTest::newRow("count, arabic few") << Tr::count("ar", "seasons", 3) << "ar" << wide << "3" << ""
                                           << QStringList{QStringLiteral("مواسم"), "3"};
        // "1" and "2" are separate parts, so a reversed "21" on screen would fail even though the
        // string itself is right.
        QTest::newRow("count, arabic many: two digits in order")
            << Tr::count("ar", "episodes", 12) << "ar" << wide << "12" << ""
            << QStringList{QStringLiteral("حلقة"), "1", "2"};
        QTest::newRow("count, arabic dual") << Tr::count("ar", "seasons", 2) << "ar" << wide
                                            << QStringLiteral("موسمان") << "" << QStringList{QStringLiteral("موسمان")};
        // 5 March: day and month differ, so a swapped order would show.
        const QString date = formatDate(QDateTime(QDate(2025, 3, 5), QTime(12, 0)));
        QTest::newRow("date, arabic row: day first, never flipped")
            << date << "ar" << wide << "05/03/2025" << "" << QStringList{"05", "03", "2025"};
        // The caption's Arabic letters make the whole text right-to-left, so the date moves to the
        // left of the caption while its own fields still run left to right.
        QTest::newRow("date after an arabic caption")
            << (Tr::tr("ar", "expires") + QLatin1Char(' ') + date) << "ar" << wide << Tr::tr("ar", "expires") << ""
            << QStringList{"05", "2025", Tr::tr("ar", "expires")};
        QTest::newRow("date, english") << date << "en" << wide << "05/03/2025" << "" << QStringList{"05", "03", "2025"};
    }

    void readsRightInBothDirections()
    {
        QFETCH(QString, text);
        QFETCH(QString, lang);
        QFETCH(int, width);
        QFETCH(QString, kept);
        QFETCH(QString, dropped);
        QFETCH(QStringList, visual);
        const Qt::LayoutDirection interface = lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;

        QWidget row;
        // The direction is set on the parent only; the label inherits it.
        row.setLayoutDirection(interface);
        auto* label = new ClampedLabel(1, &row);
        label->setFont(rowFont());
        // With no margins the label's text area equals the rectangle the reference is drawn into
        // below.
        label->setContentsMargins(0, 0, 0, 0);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
        const int height = QFontMetrics(rowFont()).height();
        // The row has no layout, so the label keeps exactly the width from the table, and elision
        // depends on nothing else in the window.
        label->setGeometry(0, 0, width, height);
        row.resize(width, height);
        label->setFullText(text);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));

        // Elided at the logical end: the start survives, the end is cut, the ellipsis last.
        const QString shown = label->text();
        QVERIFY2(shown.startsWith(kept), qPrintable(shown));
        if (dropped.isEmpty()) {
            QCOMPARE(shown, text);
        } else {
            QVERIFY2(!shown.contains(dropped), qPrintable(shown));
            QVERIFY2(shown.endsWith(kEllipsis), qPrintable(shown));
        }

        // The text reads in its own direction; the parts land on screen in the order given.
        bool strong = false;
        for (const QChar c : text)
            strong = strong || c.direction() == QChar::DirL || c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
        // isRightToLeft() also returns false for text without any strong character, hence the
        // separate flag. "05/03/2025" in an Arabic row has none and takes the interface's
        // direction, while "Al Jazeera الجزيرة" starts with a Latin letter and reads left to right
        // in either row.
        const Qt::LayoutDirection reads = !strong ? interface : text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        // Starts below any valid position, so the first part may sit at x = 0; after that each
        // centre must be strictly greater than the last.
        qreal previous = -1;
        for (const QString& part : visual) {
            const qreal x = centreOf(shown, part, reads);
            QVERIFY2(x >= 0, qPrintable(QStringLiteral("'%1' is not in '%2'").arg(part, shown)));
            QVERIFY2(x > previous, qPrintable(QStringLiteral("'%1' is not right of the part before it in '%2'")
                                                   .arg(part, shown)));
            previous = x;
        }

        // And the label paints exactly that layout, at the interface's start side.
        QImage painted(label->size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::black);
        // DrawChildren without DrawWindowBackground leaves the black fill in place, so only the
        // white text differs from it, as in the reference.
        label->render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage expected(label->size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::black);
        {
            // The inner scope ends the painter before the image is compared.
            QPainter p(&expected);
            p.setLayoutDirection(reads);
            p.setPen(Qt::white);
            p.setFont(rowFont());
            const Qt::Alignment side = interface == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
            // AlignAbsolute stops the painter's own direction from mirroring the side. An Arabic
            // title in an English row has a right-to-left painter but belongs on the left; without
            // the flag AlignLeft would turn into the right edge.
            p.drawText(QRect(0, 0, width, height), int(side | Qt::AlignAbsolute | Qt::AlignVCenter), shown);
        }
        QVERIFY2(sameUpToAPixel(painted, expected), qPrintable(shown));
    }

    // The label keeps the interface's side when the direction changes under it.
    void followsTheInterfaceDirection()
    {
        QWidget row;
        row.setLayoutDirection(Qt::LeftToRight);
        auto* label = new ClampedLabel(1, &row);
        label->setFont(rowFont());
        label->setContentsMargins(0, 0, 0, 0);
        // Much wider than the short text, so the left and right positions cannot be confused.
        label->setGeometry(0, 0, 300, QFontMetrics(rowFont()).height());
        row.resize(label->size());
        label->setFullText(QStringLiteral("News 24"));
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // Returns the first and last columns holding any ink. If nothing is painted the result is
        // {300, -1}, which fails both edge checks below instead of passing by accident.
        const auto inkSpan = [label] {
            QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
            // Transparent rather than black, because ink is recognised by its alpha.
            image.fill(Qt::transparent);
            label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            int first = image.width();
            int last = -1;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (qAlpha(image.pixel(x, y)) > 0) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
                }
            }
            return std::pair{first, last};
        };
        const auto ltr = inkSpan();
        QVERIFY(ltr.first < 10);
        // The text is not set again: the label has to pick up the new side from the inherited
        // direction alone.
        row.setLayoutDirection(Qt::RightToLeft);
        const auto rtl = inkSpan();
        // The last ink column must lie beyond 290 of 300; the ten pixels leave room for the space
        // around the glyphs.
        QVERIFY2(rtl.second > label->width() - 10, qPrintable(QString::number(rtl.second)));
        QCOMPARE(label->text(), QStringLiteral("News 24"));
    }
};

// Generates main() with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestBidiText)
#include "tst_bidi_text.moc"
