#pragma once

#include "screens/app_context.h"
#include "services/guide/reminder_store.h"

#include <QList>
#include <QObject>
#include <QPointer>

// Tells the user of the reminders that fire: a desktop notification (where the platform has
// one) and always a notice inside the window, a dialog with Watch (plays the channel) and
// Dismiss, in the interface language. Notices come one at a time, in the order they fired,
// and wait for a dialog the user has open. Owned by the root; UI thread only.
class ReminderNotices : public QObject
{
    Q_OBJECT

public:
    ReminderNotices(AppContext context, QObject* parent = nullptr);
    ~ReminderNotices() override;

    // The notice's texts for a reminder.
    static QString titleOf(const QString& lang, const Reminder& reminder);
    static QString textOf(const QString& lang, const Reminder& reminder, bool missed);

    int pending() const { return int(m_queue.size()); }

signals:
    // A notice was answered: Watch (true) or dismissed.
    void answered(const Reminder& reminder, bool watch);

private:
    void announce(const Reminder& reminder, bool missed);
    void showNext();

    AppContext m_context;
    QList<std::pair<Reminder, bool>> m_queue;
    bool m_showing = false;
};
