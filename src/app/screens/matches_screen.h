#pragma once

#include "models/match_day.h"
#include "screens/app_context.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QWidget>
#include <optional>

class FocusTile;
class QLabel;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

// The day's top matches from the provider panel, grouped by league (in the order leagues
// first appear), in the interface language: live minute or status, kick-off time on a fixed
// UTC+3 clock, score, teams and a note line. Loads on opening and every 60 seconds while
// open; a failed refresh keeps the last list. UI thread only.
class MatchesScreen : public QWidget
{
    Q_OBJECT

public:
    explicit MatchesScreen(AppContext context, QWidget* parent = nullptr);

    // The body shown now: "loading", "error", "off", "empty" or "list".
    QString state() const { return m_state; }
    QTimer* refreshTimer() const { return m_timer; }
    // The row tiles, in order.
    QList<FocusTile*> rows() const;

    // A time of day on the UTC+3 clock, 12-hour, "9:05 PM" (Arabic: "9:05 م").
    static QString clock(const QDateTime& time, const QString& language);
    // The matches grouped by league, each turned into the language first.
    static QList<std::pair<QString, QList<MatchItem>>> grouped(const QList<MatchItem>& matches,
                                                              const QString& language);

signals:
    void loaded();

private:
    void load();
    void render();
    QWidget* rowFor(const MatchItem& match, const QString& language);
    QString language() const;

    AppContext m_context;
    std::optional<MatchDay> m_day;
    bool m_loaded = false;
    bool m_loading = false;
    QString m_state = QStringLiteral("loading");
    QTimer* m_timer = nullptr;
    QLabel* m_updated = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_spinnerPage = nullptr;
    QWidget* m_messagePage = nullptr;
    QLabel* m_messageIcon = nullptr;
    QLabel* m_messageText = nullptr;
    QWidget* m_listPage = nullptr;
    QVBoxLayout* m_list = nullptr;
};
