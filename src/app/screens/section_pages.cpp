#include "screens/section_pages.h"

#include "screens/live_screen.h"

#include <QWidget>

QStringList sectionIds()
{
    return {QStringLiteral("home"), QStringLiteral("live"), QStringLiteral("movie"),
            QStringLiteral("series"), QStringLiteral("downloads"), QStringLiteral("settings")};
}

QWidget* createSectionPage(const QString& sectionId, const AppContext& context, QWidget* parent)
{
    // One line per section screen.
    if (sectionId == QLatin1String("live"))
        return new LiveScreen(context, parent);
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("emptyPage_") + sectionId);
    return page;
}
