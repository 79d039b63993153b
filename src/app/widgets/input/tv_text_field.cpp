/*
 * Wraps a QLineEdit with a label above, an error line below and icons inside. Key events of the
 * editor pass through eventFilter() first: pressing Enter arms m_submitKeyDown, and its release
 * calls submitText(), which emits submitted() and then runs the callback or moves the focus on.
 * Setters and theme changes both end in refreshIcons(), which rebuilds the icons from the stored
 * state. Typing does not validate: the error line changes when validate() is called.
 */
#include "widgets/input/tv_text_field.h"

#include "theme/xt.h"
#include "theme/icons.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TvTextField::TvTextField(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_label = new QLabel(this);
    m_label->setProperty("role", "secondary");
    m_label->hide();
    column->addWidget(m_label);

    m_edit = new QLineEdit(this);
    m_edit->installEventFilter(this);
    m_edit->setClearButtonEnabled(false);
    column->addWidget(m_edit);
    m_label->setBuddy(m_edit);
    // Giving focus to the field as a whole lands in the editor, so callers need not reach for the
    // inner widget.
    setFocusProxy(m_edit);

    m_error = new QLabel(this);
    m_error->setProperty("role", "error");
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);

    // QLineEdit emits this for setText() as well as for typing, so listeners also hear changes
    // made by the program.
    connect(m_edit, &QLineEdit::textChanged, this, &TvTextField::textChanged);
}

void TvTextField::setLabel(const QString& label)
{
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
    m_edit->setAccessibleName(label);
}

void TvTextField::setHint(const QString& hint)
{
    m_edit->setPlaceholderText(hint);
}

void TvTextField::setLeadingIcon(const QString& iconName)
{
    m_leadingIcon = iconName;
    refreshIcons();
}

void TvTextField::setInputHints(Qt::InputMethodHints hints)
{
    // The setter of QLineEdit replaces the whole set, so a password field's hidden and sensitive
    // flags are merged back in here.
    m_edit->setInputMethodHints(hints | (m_password ? Qt::ImhHiddenText | Qt::ImhSensitiveData : Qt::ImhNone));
}

void TvTextField::setTextDirection(Qt::LayoutDirection direction)
{
    m_edit->setLayoutDirection(direction);
}

void TvTextField::setPassword(bool on)
{
    // A repeated call with true would otherwise create a second button and try to install a second
    // layout on the editor.
    if (m_password == on)
        return;
    m_password = on;
    m_revealed = false;
    if (on) {
        m_edit->setInputMethodHints(m_edit->inputMethodHints() | Qt::ImhHiddenText | Qt::ImhSensitiveData
            | Qt::ImhNoPredictiveText);
        m_reveal = new QToolButton(m_edit);
        m_reveal->setCursor(Qt::ArrowCursor);
        // Reached by Tab but not focused by a click, so revealing the text with the mouse leaves
        // the cursor in the editor.
        m_reveal->setFocusPolicy(Qt::TabFocus);
        m_reveal->setAutoRaise(true);
        m_reveal->setIconSize(QSize(20, 20));
        connect(m_reveal, &QToolButton::clicked, this, [this] { setRevealed(!m_revealed); });
        // The eye button sits at the trailing end inside the field.
        auto* trailing = new QHBoxLayout(m_edit);
        trailing->setContentsMargins(0, 0, 8, 0);
        trailing->addStretch(1);
        trailing->addWidget(m_reveal);
        // Keeps typed text from running under the eye: the 20 px icon and the 8 px layout margin
        // take 28 of these 30 px.
        m_edit->setTextMargins(0, 0, 30, 0);
    } else {
        delete m_reveal;
        m_reveal = nullptr;
        m_edit->setTextMargins(0, 0, 0, 0);
        // A widget accepts one layout at a time, so this one must go before password mode can be
        // turned on again.
        delete m_edit->layout();
    }
    m_edit->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
    refreshIcons();
}

void TvTextField::setRevealed(bool on)
{
    // Without this check, setRevealed(false) would mask the text of an ordinary field.
    if (!m_password)
        return;
    m_revealed = on;
    m_edit->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
    refreshIcons();
}

QString TvTextField::text() const
{
    return m_edit->text();
}

void TvTextField::setText(const QString& text)
{
    m_edit->setText(text);
}

bool TvTextField::validate()
{
    // Without a validator every text is valid. No value means valid, and a value means invalid
    // even when its string is empty: "Required" is shown and gives false, while "" gives false
    // with the error line hidden.
    const auto error = m_validator ? m_validator(m_edit->text()) : std::nullopt;
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value() && !error->isEmpty());
    return !error.has_value();
}

QString TvTextField::errorText() const
{
    // Asks isHidden() rather than isVisible(), which would also be false while the surrounding
    // window is not shown.
    return m_error->isHidden() ? QString() : m_error->text();
}

void TvTextField::refreshIcons()
{
    const Xt xt = Xt::of(this);
    if (!m_leadingIcon.isEmpty()) {
        const QIcon icon = Icons::icon(m_leadingIcon, xt.accent, 20);
        // The action is created once and then only gets a new icon; adding one at each theme
        // change would pile up icons in the editor.
        if (!m_leadingAction) {
            m_leadingAction = m_edit->addAction(icon, QLineEdit::LeadingPosition);
        } else {
            m_leadingAction->setIcon(icon);
        }
    } else if (m_leadingAction) {
        m_edit->removeAction(m_leadingAction);
        delete m_leadingAction;
        m_leadingAction = nullptr;
    }
    if (m_reveal) {
        // An open eye while the text is hidden; a crossed-out eye while it is shown.
        const QString name = m_revealed ? QStringLiteral("visibility_off") : QStringLiteral("visibility");
        m_reveal->setIcon(Icons::icon(name, xt.secondaryText, 20));
        m_reveal->setObjectName(name);
        // Without the icon font the button still says what it does.
        if (m_reveal->icon().isNull())
            m_reveal->setText(m_revealed ? QStringLiteral("Hide") : QStringLiteral("Show"));
    }
}

void TvTextField::submitText()
{
    if (m_onSubmit) {
        // A copy, because a handler of submitted() or the callback itself may call setOnSubmit()
        // and so destroy the stored function while it is still needed.
        auto callback = m_onSubmit;
        emit submitted();
        callback();
        return;
    }
    emit submitted();
    // No submit action: the key goes on to the next field of the form.
    focusNextChild();
}

bool TvTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // The press is consumed, so QLineEdit never handles Enter itself and does not emit
        // returnPressed().
        if (event->type() == QEvent::KeyPress) {
            if (!key->isAutoRepeat())
                m_submitKeyDown = true;
            return true;
        }
        // A release counts only if its press arrived here too. If Enter went down in another
        // widget that then moved the focus here, letting go of it submits nothing.
        if (!key->isAutoRepeat() && m_submitKeyDown) {
            m_submitKeyDown = false;
            submitText();
        }
        return true;
    }
    // Focus lost between press and release disarms the key, so a later stray release cannot
    // submit.
    if (event->type() == QEvent::FocusOut)
        m_submitKeyDown = false;
    return false;
}

void TvTextField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show with autofocus on takes the focus; hiding and showing the field again
    // leaves it where the user put it.
    if (m_autofocus && !m_autofocusDone) {
        m_autofocusDone = true;
        m_edit->setFocus(Qt::OtherFocusReason);
    }
}

void TvTextField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Icons are drawn in theme colours, so they have to be made anew when the palette or style
    // changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refreshIcons();
}
