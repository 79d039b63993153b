/*
 * Builds the header row shared by settings pages and returns plain pointers to its parts, so that
 * the page can place the layout and fill in the title.
 */
#include "screens/settings/page_header.h"

#include "screens/navigator.h"
#include "widgets/controls/back_button.h"
#include "widgets/images/gradient_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

PageHeader PageHeader::make(QWidget* page, Navigator* navigator, const QString& icon, QWidget* parent)
{
    PageHeader header;
    header.layout = new QHBoxLayout;
    header.layout->setSpacing(12);
    header.back = new BackButton(parent);
    // Becomes null if the navigator is destroyed first, so a later press does nothing.
    QPointer<Navigator> nav(navigator);
    header.back->setOnActivate([nav, page] {
        if (nav && nav->depth() > 1)
            nav->remove(page);
    });
    header.layout->addWidget(header.back);
    header.layout->addWidget(new GradientIcon(icon, 28, parent));
    header.title = new QLabel(parent);
    QFont titleFont = header.title->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    header.title->setFont(titleFont);
    header.layout->addWidget(header.title, 1);
    return header;
}
