/*
 * Keeps the notice page in step with the current update. A changed update, a player opening or
 * closing, and the end of a page each queue a run of apply(). That run first removes a page that
 * no longer matches and then decides whether a new one may go up. The notice's key is its
 * identity, both for that comparison and for the set of notices put off.
 */
#include "screens/update_notice.h"

#include "l10n.h"
#include "screens/navigator.h"
#include "screens/update_page.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "widgets/controls/update_gate.h"

#include <QTimer>

UpdateNotice::UpdateNotice(AppState* state, Settings* settings, Navigator* navigator, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_settings(settings)
    , m_navigator(navigator)
{
    connect(m_state->panelSync(), &PanelSync::updateChanged, this, &UpdateNotice::check);
    connect(UpdateGate::playerOpen(), &ObservableInt::changed, this, &UpdateNotice::check);
    check();
}

void UpdateNotice::check()
{
    // Deferred because the trigger can be the destruction of the page itself. The timer is dropped
    // if this object dies first.
    QTimer::singleShot(0, this, &UpdateNotice::apply);
}

void UpdateNotice::apply()
{
    if (!m_navigator)
        return;
    const std::optional<PanelUpdate> update = m_state->update();
    if (m_shown && (!update || update->key() != m_shownKey)) {
        UpdatePage* page = m_shown;
        m_shown = nullptr;
        m_shownKey.clear();
        if (m_navigator->contains(page))
            m_navigator->remove(page);
    }
    if (!update || m_shown)
        return;
    // Checked after the removal above, so a withdrawn notice disappears even with a player open,
    // while a new one waits.
    if (UpdateGate::playerOpen()->value() >= 1)
        return;
    const QString key = update->key();
    // A forced notice ignores the put-off set.
    if (!update->force && m_dismissed.contains(key))
        return;

    const QString language = m_settings ? Tr::resolveLanguage(m_settings->language()) : QStringLiteral("ar");
    auto* page = new UpdatePage(*update, language, update->force ? QPixmap() : m_navigator->grab());
    const bool optional = !update->force;
    connect(page, &UpdatePage::closed, this, [this, page] {
        if (m_navigator && m_navigator->contains(page))
            m_navigator->remove(page);
    });
    // Qt has already cleared the QPointer when destroyed() arrives, hence the isNull() case. If a
    // newer page is shown by then, its key is left alone.
    connect(page, &QObject::destroyed, this, [this, page, optional, key] {
        if (m_shown == page || m_shown.isNull()) {
            if (m_shownKey == key)
                m_shownKey.clear();
        }
        if (optional)
            m_dismissed.insert(key);
        check();
    });
    m_shown = page;
    m_shownKey = key;
    // Above whatever the screens do meanwhile (a sign-in replacing them all), until answered.
    m_navigator->pushOnTop(page);
}
