/*
 * Maps section ids to the pages of the home shell. sectionIds() gives the ids in tab order and
 * createSectionPage() builds the page for one of them, so an id added to the list needs its own
 * branch below to get a real screen.
 */
#include "screens/section_pages.h"

#include "screens/downloads/downloads_screen.h"
#include "screens/guide/guide_screen.h"
#include "screens/home_tab.h"
#include "screens/library/library_screen.h"
#include "screens/live_screen.h"
#include "screens/settings/settings_screen.h"

#include <QWidget>

QStringList sectionIds()
{
    return {QStringLiteral("home"), QStringLiteral("live"), QStringLiteral("guide"), QStringLiteral("movie"),
            QStringLiteral("series"), QStringLiteral("downloads"), QStringLiteral("settings")};
}

QWidget* createSectionPage(const QString& sectionId, const AppContext& context, QWidget* parent)
{
    // One line per section screen.
    if (sectionId == QLatin1String("home"))
        return new HomeTab(context, parent);
    if (sectionId == QLatin1String("live"))
        return new LiveScreen(context, parent);
    if (sectionId == QLatin1String("guide"))
        return new GuideScreen(context, parent);
    if (sectionId == QLatin1String("movie"))
        return createMovieScreen(context, parent);
    if (sectionId == QLatin1String("series"))
        return createSeriesScreen(context, parent);
    if (sectionId == QLatin1String("downloads"))
        return new DownloadsScreen(context, parent);
    if (sectionId == QLatin1String("settings"))
        return new SettingsScreen(context, parent);
    // An id with no branch above falls through to a plain widget, so the caller gets a page and
    // not null. Its object name carries the id: "radio" would give emptyPage_radio.
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("emptyPage_") + sectionId);
    return page;
}
