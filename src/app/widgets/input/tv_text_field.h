#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

// The text entry of forms: a label over a filled field with a leading icon, for passwords
// an eye button that reveals the text, and an error line that shows the validator's text.
// Enter/Return (on key release, auto-repeat ignored) submits: it runs on-submit when given,
// otherwise moves focus to the next field. The caller reads and sets the text through
// text()/setText() or lineEdit(). UI thread only.
class TvTextField : public QWidget
{
    Q_OBJECT
public:
    using Validator = std::function<std::optional<QString>(const QString&)>;

    explicit TvTextField(QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setHint(const QString& hint);
    // A Material icon name ("person", "link", "lock", ...), drawn in the accent colour.
    void setLeadingIcon(const QString& iconName);
    // E.g. Qt::ImhUrlCharactersOnly for an address field.
    void setInputHints(Qt::InputMethodHints hints);
    // The direction of the text (an address stays left to right in Arabic).
    void setTextDirection(Qt::LayoutDirection direction);
    void setValidator(Validator validator) { m_validator = std::move(validator); }
    void setPassword(bool on);
    bool isPassword() const { return m_password; }
    void setAutofocus(bool on) { m_autofocus = on; }
    void setOnSubmit(std::function<void()> callback) { m_onSubmit = std::move(callback); }

    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return m_edit; }

    // Whether a password is shown in clear; false at creation.
    bool isRevealed() const { return m_revealed; }
    void setRevealed(bool on);
    // The eye button (present only for password fields).
    QToolButton* revealButton() const { return m_reveal; }

    // Runs the validator; shows its error text under the field. True when valid.
    bool validate();
    QString errorText() const;

signals:
    void submitted();
    void textChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void submitText();
    void refreshIcons();

    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QToolButton* m_reveal = nullptr;
    QLabel* m_error = nullptr;
    QAction* m_leadingAction = nullptr;
    QString m_leadingIcon;
    Validator m_validator;
    std::function<void()> m_onSubmit;
    bool m_password = false;
    bool m_revealed = false;
    bool m_autofocus = false;
    bool m_autofocusDone = false;
    bool m_submitKeyDown = false;
};
