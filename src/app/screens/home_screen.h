#pragma once

#include "screens/app_context.h"
#include "screens/navigator.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

class FocusTile;
class QLabel;
class QStackedWidget;

// The shell: seven sections (Home, Live, Guide, Movies, Series, Downloads, Settings) stacked on top of
// each other, with a tab bar along the bottom (or, on TV devices, a side rail on the leading
// edge). A section's page is made on its first visit and kept alive afterwards; only the
// current page is visible and takes focus. Back on another section goes Home; back on Home
// is left to the root, which then asks before closing (confirmExit). UI thread only.
class HomeScreen : public QWidget, public BackHandler
{
    Q_OBJECT

public:
    explicit HomeScreen(AppContext context, QWidget* parent = nullptr);
    ~HomeScreen() override;

    // Moves to the section with this id; does nothing for an id that is no section. A page
    // made by this visit is shown on the next turn of the event loop (page() has it at once).
    void go(const QString& sectionId);

    int currentIndex() const { return m_index; }
    QString currentSection() const;
    const QSet<int>& visited() const { return m_visited; }
    // The page of a section, or null while the section has never been visited.
    QWidget* page(int index) const;
    // The tab bar's (or side rail's) entry of a section.
    FocusTile* tabEntry(int index) const;
    bool usesSideRail() const { return m_sideRail; }

    bool handleBack() override;
    // Opens the exit confirmation unless it is open already.
    void confirmExit();
    bool exitDialogOpen() const { return m_exitOpen; }

    const AppContext& context() const { return m_context; }

signals:
    void sectionChanged(int index);
    // The user confirmed closing the program (the window is closed right after).
    void exitConfirmed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void askToExit();
    void buildTabBar(QWidget* bar);
    void buildSideRail(QWidget* rail);
    void renderState();
    // Shows the page of the current section (a no-op when it is shown already).
    void showCurrent();
    bool isPhoneLayout() const;

    struct Entry
    {
        FocusTile* tile = nullptr;
        QLabel* icon = nullptr;
        QLabel* label = nullptr;
        QWidget* indicator = nullptr;
    };

    AppContext m_context;
    QStringList m_ids;
    int m_index = 0;
    QSet<int> m_visited{0};
    bool m_exitOpen = false;
    bool m_sideRail = false;
    QStackedWidget* m_pages = nullptr;
    QList<QWidget*> m_created; // per section: the page, or null
    QTimer m_showTimer;        // shows a page made just now, on a later turn
    QWidget* m_bar = nullptr;
    QList<Entry> m_entries;
};

// Moves the HomeScreen that encloses `context` to the section with this id. Does nothing
// outside a HomeScreen or for an id that is no section.
void goToTab(QWidget* context, const QString& sectionId);
