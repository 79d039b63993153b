#pragma once

#include <QString>

class BackButton;
class Navigator;
class QHBoxLayout;
class QLabel;
class QWidget;

// The top row of a page opened from the settings: a back button that takes `page` off the
// navigator (unless it is the only screen), a gradient icon and a bold title (its text is
// the page's to set). The widgets are made as children of `parent`. UI thread only.
struct PageHeader
{
    QHBoxLayout* layout = nullptr;
    BackButton* back = nullptr;
    QLabel* title = nullptr;

    static PageHeader make(QWidget* page, Navigator* navigator, const QString& icon, QWidget* parent);
};
