/*
 * Shows whether a PIN is set and offers buttons to set, change or remove it. A press starts a
 * PinGate task whose result is not used: the card reads hasPin() again in render(), which also
 * runs on ParentalLock::changed. retranslate() stores the language and sets the fixed texts, while
 * render() sets those that depend on the PIN.
 */
#include "screens/settings/pin_card.h"

#include "l10n.h"
#include "screens/parental/pin_gate.h"
#include "services/app_state.h"
#include "services/parental_lock.h"
#include "services/task_runner.h"
#include "widgets/images/gradient_icon.h"
#include "widgets/input/focus_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

PinCard::PinCard(AppContext context, QWidget* parent)
    : SettingsCard(QStringLiteral("lock"), parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("card_parental"));
    m_state = new QLabel;
    m_state->setObjectName(QStringLiteral("pinState"));
    m_state->setWordWrap(true);
    auto* stateHost = new QWidget;
    auto* stateLayout = new QVBoxLayout(stateHost);
    stateLayout->setContentsMargins(0, 0, 0, 0);
    stateLayout->addWidget(m_state);
    m_state->setParent(stateHost);
    QLabel* caption = addGroup(stateHost, true, &m_hint);
    // The state text takes the place of a caption, so the one addGroup() returns is hidden; the
    // hint stays in use.
    caption->hide();

    m_set = button(QStringLiteral("pinSetRow"), QStringLiteral("pin"), &m_setLabel);
    m_remove = button(QStringLiteral("pinRemoveRow"), QStringLiteral("lock_open"), &m_removeLabel);
    addRow(m_set);
    addRow(m_remove);

    const auto run = [this](QCoro::Task<bool> task) {
        // Set before the task starts, so a second press on either button is ignored until the
        // callback clears it.
        m_busy = true;
        runFor(this, std::move(task), [this](bool) {
            m_busy = false;
            render();
        });
    };
    m_set->setOnActivate([this, run] {
        if (!m_busy)
            run(PinGate::choosePin(m_context));
    });
    m_remove->setOnActivate([this, run] {
        if (!m_busy)
            run(PinGate::removePin(m_context));
    });
    if (m_context.state)
        connect(m_context.state->parentalLock(), &ParentalLock::changed, this, &PinCard::render);
    render();
}

// The tile comes back without a parent, for addRow() to place; its empty label goes out through
// `label`, which must not be null.
FocusTile* PinCard::button(const QString& objectName, const QString& icon, QLabel** label)
{
    auto* tile = new FocusTile;
    tile->setObjectName(objectName);
    tile->setRadius(14);
    tile->setFocusScale(1.02);
    tile->setPadding(QMargins(14, 12, 14, 12));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new GradientIcon(icon, 24, tile));
    *label = new QLabel(tile);
    row->addWidget(*label, 1);
    tile->contentLayout()->addLayout(row);
    return tile;
}

void PinCard::retranslate(const QString& lang)
{
    // Stored before render(), which translates with m_lang.
    m_lang = lang;
    title()->setText(Tr::tr(lang, QStringLiteral("parentalLock")));
    m_hint->setText(Tr::tr(lang, QStringLiteral("parentalHint")));
    m_removeLabel->setText(Tr::tr(lang, QStringLiteral("pinRemove")));
    m_remove->setAccessibleName(m_removeLabel->text());
    render();
}

void PinCard::render()
{
    // Without an app state the card shows the no-PIN texts.
    const bool hasPin = m_context.state && m_context.state->parentalLock()->hasPin();
    m_state->setText(Tr::tr(m_lang, hasPin ? QStringLiteral("pinStateOn") : QStringLiteral("pinStateOff")));
    m_setLabel->setText(Tr::tr(m_lang, hasPin ? QStringLiteral("pinChange") : QStringLiteral("pinSet")));
    m_set->setAccessibleName(m_setLabel->text());
    // True only when the button's own flag disagrees with the PIN: hidden with a PIN set, or not
    // hidden with none. isHidden() also works off screen, where isVisible() would be false.
    if (m_remove->isHidden() == hasPin) {
        // The focus never stays on a button that goes.
        if (!hasPin && m_remove->hasFocus())
            m_set->setFocus(Qt::OtherFocusReason);
        m_remove->setVisible(hasPin);
    }
}

QString PinCard::stateText() const
{
    return m_state->text();
}
