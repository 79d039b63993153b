#pragma once

#include "screens/app_context.h"
#include "screens/pair_card.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class AppLogo;
class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QHBoxLayout;
class QTimer;
class TvTextField;

// Where a playlist is signed in: a brand side (logo, welcome text, the device's MAC id) and a
// form with the server address, username and password (and an optional playlist name where
// the platform is not Apple's). A full playlist link pasted into the server field fills the
// three fields. Sign-in failures show the localised text of the failure's kind under the
// fields; success is the app flow's to follow (the home shell). A button under Log In opens
// the form of an M3U list instead. Side by side when the
// screen is wider than 700, stacked and scrolling otherwise.
//
// With a provider panel configured (panel mode) the form asks for a username, a password and
// the reseller's host or code instead of a server (a switch to a server address when the
// panel allows it), shows the panel's login message and welcome block, and, unless opened to
// add a playlist, asks the panel every 10 seconds whether a playlist was assigned to this
// device and follows every such check of the state (its own or the state's periodic one):
// a playlist signed in is reported to the app flow by itself. UI thread only.
class LoginScreen : public QWidget
{
    Q_OBJECT

public:
    // adding: opened to add a playlist (shows the close button).
    explicit LoginScreen(AppContext context, bool adding = false, QWidget* parent = nullptr);
    ~LoginScreen() override;

    bool adding() const { return m_adding; }
    bool busy() const { return m_busy; }
    QString errorText() const;
    bool wideLayout() const { return m_wide; }

    TvTextField* nameField() const { return m_name; }
    TvTextField* serverField() const { return m_server; }
    TvTextField* usernameField() const { return m_username; }
    TvTextField* passwordField() const { return m_password; }
    TvTextField* hostField() const { return m_host; }
    // Panel mode: the switch between host/code and a server address (shown when the panel allows it).
    QPushButton* serverSwitch() const { return m_switch; }
    bool panelMode() const { return m_panelMode; }
    bool useServer() const { return m_useServer; }
    // The 10-second assignment check, or null when it does not run.
    QTimer* pollTimer() const { return m_poll; }
    QLabel* loginMessageTitle() const { return m_messageTitle; }
    QLabel* welcomeTitle() const { return m_welcomeTitle; }
    QLabel* welcomeText() const { return m_welcome; }
    // The QR pairing card: shown beside the form in panel mode on TV layouts when the panel
    // offers pairing and the server switch is off; null otherwise.
    PairCard* pairCard() const { return m_pairCard; }

    // Details sent from a phone: fills the fields and signs in with the code (ignored while
    // busy or without a username).
    void fromPhone(const QString& username, const QString& password, const QString& code);
    QPushButton* loginButton() const { return m_loginButton; }
    // Opens the form of an M3U list.
    QPushButton* m3uButton() const { return m_m3uButton; }
    QPushButton* closeButton() const { return m_close; }
    QLabel* macLabel() const { return m_mac; }

    // True on Apple platforms: the name field is hidden and panel sign-in asks for a host.
    static bool apple();
    // The localisation key as this platform words it (keys about codes get "C" elsewhere).
    static QString codeKey(const QString& key);

signals:
    // A sign-in finished: ok, or failed with the shown error.
    void submitFinished(bool ok);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The sign-in: checks the form, signs in and tells the flow; shows the failure otherwise.
    // Does nothing while a sign-in runs.
    void submitLogin();

    void parsePastedLink();
    // Stops the assignment check and tells the flow that a playlist was signed in.
    void reportSignedIn();
    void checkAssigned();
    void assignedApplied(bool signedIn);
    void setUseServer(bool on);
    void applyMode();
    bool serverMode() const;
    void retranslate();
    void setBusy(bool busy);
    void setError(const QString& text);
    void keepLogInInView();
    void applyLayout();
    QString localized(const QString& key) const;

    AppContext m_context;
    bool m_adding = false;
    bool m_busy = false;
    bool m_wide = true;
    bool m_layoutDone = false;
    QString m_errorKey;
    bool m_panelMode = false;
    bool m_useServer = false;
    QTimer* m_poll = nullptr;
    qsizetype m_lastServerLength = 0;

    QScrollArea* m_scroll = nullptr;
    QBoxLayout* m_sides = nullptr;
    QWidget* m_brand = nullptr;
    QWidget* m_formSide = nullptr;
    AppLogo* m_logo = nullptr;
    QLabel* m_welcome = nullptr;
    QLabel* m_macCaption = nullptr;
    QLabel* m_mac = nullptr;
    QLabel* m_macHint = nullptr;

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    TvTextField* m_name = nullptr;
    TvTextField* m_server = nullptr;
    TvTextField* m_username = nullptr;
    TvTextField* m_password = nullptr;
    TvTextField* m_host = nullptr;
    QPushButton* m_switch = nullptr;
    QHBoxLayout* m_formRow = nullptr;
    QWidget* m_form = nullptr;
    QPointer<PairCard> m_pairCard;
    QFrame* m_messageBox = nullptr;
    QLabel* m_messageTitle = nullptr;
    QLabel* m_messageText = nullptr;
    QLabel* m_welcomeTitle = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_loginButton = nullptr;
    QPushButton* m_m3uButton = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_autoHint = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_version = nullptr;
};
