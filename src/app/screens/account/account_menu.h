#pragma once

#include "models/account.h"
#include "screens/app_context.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

class FocusTile;
class QFrame;
class QLabel;
class QVBoxLayout;

// The account menu: a panel at the top end corner of the window over a 35 % black shade.
// Header with the current playlist's username and expiry, one row per playlist (the current
// one highlighted, focused first), then "Add playlist", "Manage playlists", "Subscription"
// and "Reload". Escape, Back or a click on the shade closes it; the arrows stay inside it.
// Re-renders when AppState changes. It deletes itself when closed. UI thread only.
class AccountMenu : public QWidget
{
    Q_OBJECT

public:
    // Made over the context's navigator; show it with open().
    explicit AccountMenu(AppContext context);
    ~AccountMenu() override;

    void open();
    void close();

    QString userText() const;
    QString expiryText() const;
    // The row of a playlist, or null.
    FocusTile* rowFor(const QString& id) const;
    QList<FocusTile*> playlistRows() const;
    FocusTile* addTile() const { return m_add; }
    FocusTile* manageTile() const { return m_manage; }
    FocusTile* subscriptionTile() const { return m_subscription; }
    FocusTile* reloadTile() const { return m_reload; }
    QFrame* panel() const { return m_panel; }

    // The menu open over a navigator, or null.
    static AccountMenu* openMenu(const QWidget* navigator);

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void place();
    int panelWidth() const;
    QString lang() const;
    void choose(Account account);
    void reload();
    FocusTile* actionTile(const QString& objectName, const QString& icon, QLabel** label);
    QLabel* caption();

    AppContext m_context;
    QFrame* m_panel = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_user = nullptr;
    QLabel* m_expiry = nullptr;
    QLabel* m_playlistCaption = nullptr;
    QLabel* m_accountCaption = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    FocusTile* m_add = nullptr;
    FocusTile* m_manage = nullptr;
    FocusTile* m_subscription = nullptr;
    FocusTile* m_reload = nullptr;
    QLabel* m_addLabel = nullptr;
    QLabel* m_manageLabel = nullptr;
    QLabel* m_subscriptionLabel = nullptr;
    QLabel* m_reloadLabel = nullptr;
    qreal m_grow = 1.0;
    bool m_closing = false;
    QPointer<QWidget> m_opener; // had the focus when the menu opened
};

// Opens the account menu over the context's navigator (or returns the one open already).
AccountMenu* showAccountMenu(const AppContext& context);
