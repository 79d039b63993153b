#include "screens/section_pages.h"

#include <QWidget>

QStringList sectionIds()
{
    return {QStringLiteral("home"), QStringLiteral("live"), QStringLiteral("movie"),
            QStringLiteral("series"), QStringLiteral("downloads"), QStringLiteral("settings")};
}

QWidget* createSectionPage(const QString& sectionId, const AppContext& context, QWidget* parent)
{
    Q_UNUSED(context);
    // One line per section screen, e.g.
    //   if (sectionId == QLatin1String("live")) return new LiveScreen(context, parent);
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("emptyPage_") + sectionId);
    return page;
}
