#pragma once

#include "models/account.h"
#include "screens/app_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class FocusTile;
class QLabel;
class QToolButton;
class QVBoxLayout;

// Every playlist in a centred list: choosing one makes it current, its delete button removes
// it at once, the last tile adds a playlist; the app flow decides the screens that follow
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
    FocusTile* backTile() const { return m_back; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void renderState();
    void retranslate();
    void choosePlaylist(Account account);
    void deletePlaylist(Account account);
    QString localized(const char* key) const;

    AppContext m_context;
    FocusTile* m_back = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    FocusTile* m_addTile = nullptr;
    QLabel* m_addLabel = nullptr;
    bool m_busy = false;
    bool m_focusedOnce = false;
};
