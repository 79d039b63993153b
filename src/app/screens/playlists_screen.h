#pragma once

#include "models/account.h"
#include "screens/app_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class FocusTile;
class QLabel;
class QToolButton;
class QVBoxLayout;

// Every playlist in a centred list with its kind (Xtream, or an M3U list with when it was last
// read): choosing one makes it current, its delete button removes it at once, an M3U list's
// Refresh now reads it again and Edit opens its form; the last tiles add a playlist (Xtream,
// or an M3U list); the app flow decides the screens that follow
// (the home shell, the sign-in screen with no playlist left, the sign-in screen to add one).
// Re-renders when AppState changes, keeping the focus on the same playlist. UI thread only.
class PlaylistsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit PlaylistsScreen(AppContext context, QWidget* parent = nullptr);

    // The tile of a playlist by id, or null.
    FocusTile* tileFor(const QString& id) const;
    QToolButton* deleteButtonFor(const QString& id) const;
    FocusTile* addTile() const { return m_addTile; }
    // The tile that adds an M3U list, and an M3U playlist's Refresh now and Edit buttons.
    FocusTile* addListTile() const;
    QToolButton* refreshButtonFor(const QString& id) const;
    QToolButton* editButtonFor(const QString& id) const;
    FocusTile* backTile() const { return m_back; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void renderState();
    void retranslate();
    void choosePlaylist(Account account);
    void deletePlaylist(Account account);
    void refreshPlaylist(Account account);
    QString readText(const Account& account) const;
    QString localized(const char* key) const;

    AppContext m_context;
    FocusTile* m_back = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    FocusTile* m_addTile = nullptr;
    QLabel* m_addLabel = nullptr;
    FocusTile* m_addListTile = nullptr;
    QLabel* m_addListLabel = nullptr;
    bool m_busy = false;
    bool m_focusedOnce = false;
};
