#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QStackedLayout;

// A screen that wants to see back requests (Escape, the remote's Back) before the navigator
// pops it. Return true when the request was consumed.
class BackHandler
{
public:
    virtual ~BackHandler() = default;
    virtual bool handleBack() = 0;
};

// The screen stack of the main window. Screens, dialogs and message bars all live inside
// the window, so they are themed, mirrored for Arabic and operable with the remote.
// The navigator owns the screens pushed on it and deletes them when they are popped.
// UI thread only.
class Navigator : public QWidget
{
    Q_OBJECT

public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // Shows screen above the current one and gives it focus. While a page put on top with
    // pushOnTop() is on the stack, the screen goes beneath that page instead (and shows when
    // the page goes).
    void push(QWidget* screen);
    // Shows page above every screen and keeps it there until it is removed: screens pushed,
    // or put in place of all (replaceAll), meanwhile go beneath it. For what must stay until
    // the user answers it, whatever the screens below do.
    void pushOnTop(QWidget* page);
    // Like push; completes when the screen has been popped (or the navigator is gone).
    QCoro::Task<> pushAndWait(QWidget* screen);
    // Removes the top screen (never the last one) and gives focus back to the one below.
    void pop();
    // Removes the given screen wherever it is in the stack.
    void remove(QWidget* screen);
    // Replaces every screen by this one (pages put on top stay above it).
    void replaceAll(QWidget* screen);
    QWidget* top() const;
    int depth() const;
    // Whether screen is on the stack (a screen being removed is not).
    bool contains(const QWidget* screen) const;

    // A short message bar at the bottom of the window, shown for 4 seconds. A new message
    // replaces the one shown.
    void showMessage(const QString& text);
    // The message shown now, or empty.
    QString currentMessage() const;
    // A modal dialog inside the window. Completes with the index of the chosen button, or -1
    // when it was dismissed (Escape / Back). focusedButton has the focus first.
    // Focus stays inside the dialog (Tab, arrows, clicks elsewhere); the arrows move between
    // the buttons in the order they are seen, Escape dismisses. The focused button is filled
    // with the primary colour and has a 3-px border in the text colour; the others are outlined.
    // Opening a dialog while one is open dismisses the earlier one.
    QCoro::Task<int> showDialog(QString title, QString text, QStringList buttons, int focusedButton = 0);
    bool dialogOpen() const;
    // The open dialog's panel (its buttons are QPushButtons in order), or null.
    QWidget* dialogPanel() const;
    // Closes the open dialog as dismissed.
    void dismissDialog();

    // A back request from the keyboard or remote: the open dialog, then the top screen (when
    // it is a BackHandler), then popping the top screen. Returns whether it was consumed;
    // an unconsumed request on the last screen is the platform's (closing the program).
    bool handleBack();

signals:
    void topChanged(QWidget* top);
    // A screen left the stack (it is deleted later).
    void screenRemoved(QWidget* screen);
    void dialogOpened();
    void dialogClosed(int result);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void closeDialog(int result);
    void placeOverlays();
    void handleFocusChange(QWidget* old, QWidget* now);

    struct Private;
    Private* d;
};
