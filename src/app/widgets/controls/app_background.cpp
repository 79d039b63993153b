/*
 * Fills its whole area with the theme's background colour and keeps one content widget stretched
 * over it by a layout without margins.
 */
#include "widgets/controls/app_background.h"

#include "theme/xt.h"

#include <QPainter>
#include <QVBoxLayout>

BgScaffold::BgScaffold(QWidget* content, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setContent(content);
}

void BgScaffold::setContent(QWidget* content)
{
    // Setting the current content again must stop here, or it would be scheduled for deletion
    // below.
    if (m_content == content)
        return;
    if (m_content) {
        layout()->removeWidget(m_content);
        // Deletion is deferred because the call may come from the old content's own handler.
        m_content->deleteLater();
    }
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

void BgScaffold::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Xt::of(this).background);
}
