#pragma once

#include "screens/app_context.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class AppLogo;
class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class TvTextField;

// Where a playlist is signed in: a brand side (logo, welcome text, the device's MAC id) and a
// form with the server address, username and password (and an optional playlist name where
// the platform is not Apple's). A full playlist link pasted into the server field fills the
// three fields. Sign-in failures show the localised text of the failure's kind under the
// fields; success opens the home shell in place of every screen. Side by side when the
// screen is wider than 700, stacked and scrolling otherwise. UI thread only.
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
    QPushButton* loginButton() const { return m_loginButton; }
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
    // The sign-in: checks the form, signs in and goes home; shows the failure otherwise.
    // Does nothing while a sign-in runs.
    QCoro::Task<> submitLogin();

    void parsePastedLink();
    void goHome();
    void retranslate();
    void setBusy(bool busy);
    void setError(const QString& text);
    void applyLayout();
    QString localized(const QString& key) const;

    AppContext m_context;
    bool m_adding = false;
    bool m_busy = false;
    bool m_wide = true;
    bool m_layoutDone = false;
    QString m_errorKey;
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
    QLabel* m_error = nullptr;
    QPushButton* m_loginButton = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_autoHint = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_version = nullptr;
};
