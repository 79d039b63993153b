#pragma once

#include "models/account.h"
#include "screens/app_context.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <optional>

class BackButton;
class QLabel;
class QPushButton;
class TvTextField;

// Adds an M3U playlist, or edits one: a name (optional: the file's name or the address's host
// otherwise), the list's address (http/https) or a file
// chosen on this computer (a file chooser inside the window, opened by its button or F4, that
// starts in the home folder), and how many hours old the list may get before it is read again.
// Saving reads the list (the button turns, the form waits); a list that does not read whole
// shows the reader's failure under the fields and nothing is stored. A link with Xtream
// credentials (get.php?username=…&password=…) becomes an Xtream playlist, signed in as the
// sign-in screen would. Success is the app flow's to follow. UI thread only.
class M3uFormScreen : public QWidget
{
    Q_OBJECT

public:
    // editing: the M3U playlist to change (absent: a new one).
    explicit M3uFormScreen(AppContext context, std::optional<Account> editing = std::nullopt,
                           QWidget* parent = nullptr);
    ~M3uFormScreen() override;

    TvTextField* nameField() const { return m_name; }
    TvTextField* addressField() const { return m_address; }
    TvTextField* hoursField() const { return m_hours; }
    QPushButton* browseButton() const { return m_browse; }
    QPushButton* saveButton() const { return m_save; }
    // The open file chooser, or null.
    QFileDialog* fileChooser() const { return m_chooser; }
    bool busy() const { return m_busy; }
    QString errorText() const;

    // Opens the file chooser (in the home folder, or the folder of the file already given).
    void chooseFile();

signals:
    // A save finished: ok, or failed with the shown error.
    void submitFinished(bool ok);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void submit();
    void finish(const std::optional<QString>& errorKey);
    void setBusy(bool busy);
    void setError(const QString& key);
    void retranslate();
    QString localized(const QString& key) const;

    AppContext m_context;
    std::optional<Account> m_editing;
    bool m_busy = false;
    QString m_errorKey;

    BackButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    TvTextField* m_name = nullptr;
    TvTextField* m_address = nullptr;
    QPushButton* m_browse = nullptr;
    TvTextField* m_hours = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_progress = nullptr;
    QPushButton* m_save = nullptr;
    QPointer<QFileDialog> m_chooser;
};
