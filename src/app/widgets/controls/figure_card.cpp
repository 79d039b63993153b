/*
 * Stacks a small caption over a large bold value on a rounded card with a hairline border. The
 * width is fixed by the caller, while the height follows from the two labels and the margins.
 */
#include "widgets/controls/figure_card.h"

#include "theme/xt.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

FigureCard::FigureCard(int width, QWidget* parent)
    : QFrame(parent)
{
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(4);
    m_caption = new QLabel(this);
    m_caption->setProperty("role", "secondary");
    m_value = new QLabel(this);
    m_value->setObjectName(QStringLiteral("value"));
    // Values are shown literally, so one that contains markup isn't rendered as rich text.
    m_value->setTextFormat(Qt::PlainText);
    QFont font = m_value->font();
    font.setBold(true);
    font.setPixelSize(22);
    m_value->setFont(font);
    layout->addWidget(m_caption);
    layout->addWidget(m_value);
}

void FigureCard::setCaption(const QString& caption)
{
    m_caption->setText(caption);
}

void FigureCard::setValue(const QString& value, const QColor& color)
{
    // At the start side like the caption, whatever the direction of the value's own text.
    m_value->setAlignment(Qt::AlignAbsolute | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    m_value->setText(value);
    // Setting a style sheet makes Qt restyle the label, so it is done only when the colour
    // differs. Pure red becomes "color: #ff0000;", and an invalid colour clears the sheet so that
    // the value returns to its inherited colour.
    if (color != m_color) {
        m_color = color;
        m_value->setStyleSheet(color.isValid() ? QStringLiteral("color: %1;").arg(color.name()) : QString());
    }
}

QString FigureCard::value() const
{
    return m_value->text();
}

void FigureCard::paintEvent(QPaintEvent*)
{
    const Xt xt = Xt::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it from being cut
    // off at the edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(path, xt.card);
    p.setPen(QPen(xt.hairline, 1));
    p.drawPath(path);
}
