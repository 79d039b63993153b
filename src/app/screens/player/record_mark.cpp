/*
 * Keeps the recorded time as finished text and paints it beside a red dot on a dark pill.
 * setElapsed rebuilds the text, and a changed text leads to a new layout and a repaint; sizeHint
 * and paintEvent both read that stored text.
 */
#include "screens/player/record_mark.h"

#include "theme/xt.h"

#include <QPainter>

RecordMark::RecordMark(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recordMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setPixelSize(18);
    f.setBold(true);
    setFont(f);
    setElapsed(0);
}

void RecordMark::setElapsed(qint64 ms)
{
    const qint64 s = ms / 1000;
    // Parts of a second are cut off: 3725999 ms gives s = 3725 and the text "REC 01:02:05". Hours
    // are not wrapped, so from 100 hours on the text grows wider.
    const QString text = QStringLiteral("REC %1:%2:%3")
                             .arg(s / 3600, 2, 10, QLatin1Char('0'))
                             .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(s % 60, 2, 10, QLatin1Char('0'));
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QSize RecordMark::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The 52 is paintEvent's spacing: 14 before the dot, 14 for the dot, 10 between and 14 at the
    // end. Change both together.
    return {metrics.horizontalAdvance(m_text) + 52, metrics.height() + 16};
}

void RecordMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 0xAA));
    p.drawRoundedRect(box, box.height() / 2.0, box.height() / 2.0);
    // The figures read left to right in either language: the mark is drawn so.
    const int dot = 14;
    const QColor red = Xt::of(this).error.isValid() ? Xt::of(this).error : QColor(0xE5, 0x39, 0x35);
    p.setBrush(red);
    p.drawEllipse(QRect(14, (box.height() - dot) / 2, dot, dot));
    p.setPen(Qt::white);
    p.drawText(box.adjusted(14 + dot + 10, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}
