#pragma once

#include "screens/app_context.h"
#include "screens/navigator.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class FocusTile;
class QLabel;

// A page asking for a PIN of four digits, made for the remote: a title, four dots, a line for
// what went wrong, and a pad of on-screen keys (1–9, Delete, 0, Cancel) in a card centred in
// the window. Digits come from the keyboard (and its keypad) and from the pad; Backspace and
// Delete take one back; the fourth digit hands the PIN to the check. The check answers with an
// empty text to accept it (the page closes) or with what to tell the user (the dots clear).
// Escape or Back cancels. Mirrored in Arabic, as the window is.
//
// Ownership: the navigator owns the page (ask() pushes it). UI thread only.
class PinDialog : public QWidget, public BackHandler
{
    Q_OBJECT

public:
    using Check = std::function<QString(const QString& pin)>;

    PinDialog(const QString& language, const QString& title, Check check, QWidget* parent = nullptr);

    // Pushes a page on the context's navigator and completes when it has gone: the PIN that
    // the check accepted, or nothing (cancelled, or no navigator).
    static QCoro::Task<std::optional<QString>> ask(AppContext context, QString title, Check check);

    QString typed() const { return m_typed; }
    QString title() const;
    QString message() const;
    bool accepted() const { return m_accepted.has_value(); }
    std::optional<QString> acceptedPin() const { return m_accepted; }
    // The pad's key for a digit ("0"–"9"), "delete" or "cancel".
    FocusTile* padKey(const QString& name) const;

    // Adds a digit as a key press does (ignored once four are there).
    void typeDigit(int digit);
    void deleteDigit();
    void cancel();
    bool handleBack() override;

signals:
    // Once: accepted (with the PIN) or cancelled.
    void finished(bool accepted);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void submit();
    void updateDots();
    void close(bool accepted);

    QString m_language;
    Check m_check;
    QString m_typed;
    std::optional<QString> m_accepted;
    bool m_closed = false;
    QLabel* m_title = nullptr;
    QLabel* m_dots = nullptr;
    QLabel* m_message = nullptr;
    QList<std::pair<QString, FocusTile*>> m_keys;
};
