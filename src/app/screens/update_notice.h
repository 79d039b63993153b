#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class AppState;
class Navigator;
class Settings;
#include "screens/update_page.h"

// Puts the provider's update notice (AppState::update) over whatever screen shows, on the
// root screen stack: a forced notice as a page that cannot be left, an optional one as a
// dimmed overlay with "Later". Never while a player is open (UpdateGate::playerOpen): the
// notice waits until the last player closes. A changed notice replaces the page, a withdrawn
// one removes it. Optional notices the user put off stay away until the program restarts.
// The page stays above the screens until it is answered: screens that open or replace the
// others meanwhile go beneath it.
// Lives as long as the root; UI thread only.
class UpdateNotice : public QObject
{
    Q_OBJECT

public:
    UpdateNotice(AppState* state, Settings* settings, Navigator* navigator, QObject* parent = nullptr);

    UpdatePage* shownPage() const { return m_shown; }
    const QSet<QString>& dismissed() const { return m_dismissed; }

private:
    // Schedules apply() for right after the current event; several triggers in one event
    // lead to runs that each see the latest state.
    void check();
    void apply();

    AppState* m_state;
    Settings* m_settings;
    QPointer<Navigator> m_navigator;
    QPointer<UpdatePage> m_shown;
    QString m_shownKey;
    QSet<QString> m_dismissed;
};
