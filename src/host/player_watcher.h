#pragma once

#include <QObject>

class PlayerScreen;

// Reports each player screen as it is shown, wherever the app opened it (the player route
// pushes it onto whichever screen stack is in use). An event filter on the application that
// looks only at show events. UI thread only.
class PlayerWatcher : public QObject
{
    Q_OBJECT

public:
    explicit PlayerWatcher(QObject* parent = nullptr);
    ~PlayerWatcher() override;

signals:
    // Shown for the first time or again; the screen may go at any time (watch destroyed()).
    void playerShown(PlayerScreen* player);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
