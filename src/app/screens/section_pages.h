#pragma once

#include "screens/app_context.h"

#include <QString>
#include <QStringList>

class QWidget;

// The sections of the home shell, in tab order: "home", "live", "guide", "movie", "series",
// "downloads", "settings".
QStringList sectionIds();

// The page of one section, made when the section is first visited. A section whose screen
// is not part of the program yet gets an empty page.
QWidget* createSectionPage(const QString& sectionId, const AppContext& context, QWidget* parent);
