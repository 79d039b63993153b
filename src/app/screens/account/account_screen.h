#pragma once

#include "screens/app_context.h"

#include <QColor>
#include <QMap>
#include <QWidget>

class FigureCard;
class FocusTile;
class QLabel;
class QWidget;

// The subscription screen: the current playlist's username, a status badge, the figure tiles
// (max and active connections, expiry, days left in orange when few remain), the device's
// MAC and key, and a button to the playlists screen. Refreshes the account information on
// opening and re-renders when AppState changes. UI thread only.
class AccountScreen : public QWidget
{
    Q_OBJECT

public:
    explicit AccountScreen(AppContext context, QWidget* parent = nullptr);

    QString usernameText() const;
    QString statusText() const;
    QColor statusColor() const;
    bool trialShown() const;
    // The value shown in a figure tile by its key ("maxConnections", "activeConnections",
    // "expires", "daysLeft"), or a null text when that tile is absent.
    QString figureValue(const QString& key) const;
    QColor figureColor(const QString& key) const;
    QString deviceText() const;
    FocusTile* manageButton() const { return m_manage; }
    FocusTile* backTile() const { return m_back; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    AppContext m_context;
    FocusTile* m_back = nullptr;
    QLabel* m_user = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_trial = nullptr;
    QWidget* m_figures = nullptr;
    QLabel* m_device = nullptr;
    FocusTile* m_manage = nullptr;
    QLabel* m_manageLabel = nullptr;
    QColor m_statusColor;
    QMap<QString, FigureCard*> m_cards;
    bool m_refreshed = false;
};
