#include "screens/parental/pin_gate.h"

#include "l10n.h"
#include "screens/navigator.h"
#include "screens/parental/pin_dialog.h"
#include "services/app_state.h"
#include "services/parental_lock.h"
#include "services/settings.h"

#include <QPointer>

namespace PinGate {

namespace {

QString languageOf(const AppContext& context)
{
    return Tr::resolveLanguage(context.settings ? context.settings->language() : QString());
}

QString withName(QString text, const QString& name)
{
    return text.replace(QStringLiteral("{name}"), name);
}

void tell(const AppContext& context, const QString& text)
{
    if (context.navigator)
        context.navigator->showMessage(text);
}

} // namespace

QString problemText(const QString& language, const ParentalLock& lock, int result)
{
    switch (ParentalLock::Result(result)) {
    case ParentalLock::Result::Accepted:
        return {};
    case ParentalLock::Result::Waiting: {
        const qint64 seconds = (lock.waitLeft().count() + 999) / 1000;
        return Tr::tr(language, QStringLiteral("pinWait")).replace(QStringLiteral("{n}"), QString::number(seconds));
    }
    case ParentalLock::Result::Invalid:
        return Tr::tr(language, QStringLiteral("pinNew"));
    case ParentalLock::Result::Wrong:
        break;
    }
    // The fifth wrong try starts the wait: say so at once.
    if (lock.waitLeft().count() > 0)
        return problemText(language, lock, int(ParentalLock::Result::Waiting));
    return Tr::tr(language, QStringLiteral("pinWrong"));
}

QCoro::Task<bool> unlock(AppContext context)
{
    ParentalLock* lock = context.state ? context.state->parentalLock() : nullptr;
    if (!lock || lock->isOpen())
        co_return true;
    const QString lang = languageOf(context);
    QPointer<ParentalLock> guard = lock;
    const std::optional<QString> pin = co_await PinDialog::ask(
        context, Tr::tr(lang, QStringLiteral("pinEnter")),
        [guard, lang](const QString& typed) {
            if (!guard)
                return QString();
            return problemText(lang, *guard, int(guard->enter(typed)));
        });
    co_return guard && pin && guard->isOpen();
}

QCoro::Task<bool> choosePin(AppContext context)
{
    ParentalLock* lock = context.state ? context.state->parentalLock() : nullptr;
    if (!lock)
        co_return false;
    const QString lang = languageOf(context);
    QPointer<ParentalLock> guard = lock;
    QString current;
    if (lock->hasPin()) {
        const std::optional<QString> entered = co_await PinDialog::ask(
            context, Tr::tr(lang, QStringLiteral("pinCurrent")), [guard, lang](const QString& typed) {
                if (!guard)
                    return QString();
                return problemText(lang, *guard, int(guard->enter(typed)));
            });
        if (!entered || !guard)
            co_return false;
        current = *entered;
    }
    // The new PIN twice; a second one that differs starts again from the first.
    for (;;) {
        const std::optional<QString> first =
            co_await PinDialog::ask(context, Tr::tr(lang, QStringLiteral("pinNew")), [](const QString&) { return QString(); });
        if (!first || !guard)
            co_return false;
        const QString chosen = *first;
        bool differs = false;
        const std::optional<QString> second = co_await PinDialog::ask(
            context, Tr::tr(lang, QStringLiteral("pinAgain")), [chosen, &differs](const QString& typed) {
                differs = typed != chosen;
                return QString();
            });
        if (!second || !guard)
            co_return false;
        if (differs) {
            tell(context, Tr::tr(lang, QStringLiteral("pinMismatch")));
            continue;
        }
        const ParentalLock::Result result = guard->setPin(current, chosen);
        if (result != ParentalLock::Result::Accepted) {
            tell(context, problemText(lang, *guard, int(result)));
            co_return false;
        }
        tell(context, Tr::tr(lang, QStringLiteral("pinSaved")));
        co_return true;
    }
}

QCoro::Task<bool> removePin(AppContext context)
{
    ParentalLock* lock = context.state ? context.state->parentalLock() : nullptr;
    if (!lock || !lock->hasPin())
        co_return false;
    const QString lang = languageOf(context);
    QPointer<ParentalLock> guard = lock;
    const std::optional<QString> pin = co_await PinDialog::ask(
        context, Tr::tr(lang, QStringLiteral("pinCurrent")), [guard, lang](const QString& typed) {
            if (!guard)
                return QString();
            return problemText(lang, *guard, int(guard->removePin(typed)));
        });
    if (!pin || !guard || guard->hasPin())
        co_return false;
    tell(context, Tr::tr(lang, QStringLiteral("pinRemoved")));
    co_return true;
}

QCoro::Task<> toggleCategoryLock(AppContext context, QString section, Category category)
{
    ParentalLock* lock = context.state ? context.state->parentalLock() : nullptr;
    if (!lock)
        co_return;
    QPointer<ParentalLock> guard = lock;
    // An adult category stays locked: only the user's own locks change.
    const bool locked = lock->isLocked(section, category);
    if (locked && !lock->isLockedByUser(section, category.id())) {
        tell(context, withName(Tr::tr(languageOf(context), QStringLiteral("lockedOn")), category.name()));
        co_return;
    }
    if (lock->hasPin() && !co_await unlock(context))
        co_return;
    if (!guard)
        co_return;
    guard->setCategoryLocked(section, category.id(), !locked);
    const QString lang = languageOf(context);
    QString text = withName(Tr::tr(lang, locked ? QStringLiteral("lockedOff") : QStringLiteral("lockedOn")), category.name());
    if (!locked && !guard->hasPin())
        text += QStringLiteral(" · ") + Tr::tr(lang, QStringLiteral("lockNeedsPin"));
    tell(context, text);
}

QCoro::Task<> toggleChannelLock(AppContext context, QString channelId, QString name)
{
    ParentalLock* lock = context.state ? context.state->parentalLock() : nullptr;
    if (!lock)
        co_return;
    QPointer<ParentalLock> guard = lock;
    const bool locked = lock->isChannelLocked(channelId);
    if (lock->hasPin() && !co_await unlock(context))
        co_return;
    if (!guard)
        co_return;
    guard->setChannelLocked(channelId, !locked);
    const QString lang = languageOf(context);
    QString text = withName(Tr::tr(lang, locked ? QStringLiteral("lockedOff") : QStringLiteral("lockedOn")), name);
    if (!locked && !guard->hasPin())
        text += QStringLiteral(" · ") + Tr::tr(lang, QStringLiteral("lockNeedsPin"));
    tell(context, text);
}

} // namespace PinGate
