/*
 * Lays out a titled panel and paints its rounded background. The constructor makes the header and
 * an empty body; addGroup() and addRow() then append to that body in call order, and texts are
 * left to the caller.
 */
#include "screens/settings/settings_card.h"

#include "theme/xt.h"
#include "widgets/images/gradient_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SettingsCard::SettingsCard(const QString& iconName, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 20);
    outer->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new GradientIcon(iconName, 24, this));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    QFont font = m_title->font();
    font.setBold(true);
    font.setPointSize(16);
    m_title->setFont(font);
    header->addWidget(m_title, 1);
    outer->addLayout(header);
    m_body = new QVBoxLayout;
    m_body->setSpacing(16);
    outer->addLayout(m_body);
}

QLabel* SettingsCard::addGroup(QWidget* content, bool withHint, QLabel** hint)
{
    auto* group = new QVBoxLayout;
    group->setSpacing(8);
    auto* caption = new QLabel(this);
    caption->setProperty("role", "secondary");
    caption->setWordWrap(true);
    group->addWidget(caption);
    // The card becomes the parent, so content may be made without one and is deleted with the
    // card.
    content->setParent(this);
    group->addWidget(content);
    if (withHint) {
        auto* line = new QLabel(this);
        line->setProperty("role", "secondary");
        line->setWordWrap(true);
        QFont small = line->font();
        small.setPixelSize(13);
        line->setFont(small);
        group->addWidget(line);
        // `hint` is written only when a line was made; without withHint the caller's pointer keeps
        // its value.
        if (hint)
            *hint = line;
    }
    m_body->addLayout(group);
    return caption;
}

void SettingsCard::addRow(QWidget* widget)
{
    widget->setParent(this);
    m_body->addWidget(widget);
}

void SettingsCard::paintEvent(QPaintEvent*)
{
    const Xt xt = Xt::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half pixel inset keeps the 1 px outline whole: on a 300 px wide card the path runs from
    // 0.5 to 299.5, so the stroke covers 0 to 300.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    p.fillPath(path, xt.card);
    p.setPen(QPen(xt.hairline, 1));
    p.drawPath(path);
}
