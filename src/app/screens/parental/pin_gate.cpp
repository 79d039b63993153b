/*
 * Runs the PIN conversations around the parental lock: opening it, choosing or removing the PIN,
 * and switching locks on categories and channels. Each coroutine shows one or more PIN pages whose
 * check passes the typed PIN to the lock and turns its result into text, where an empty text
 * closes the page. The lock can disappear while a page waits for the user, so it is held by a
 * QPointer and tested again after each wait. A cancelled page ends the operation without changing
 * the lock's settings.
 */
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

// Checks and tasks are made in statements of their own, never inside a co_await expression:
// GCC 12 destroys the captures of a lambda made there twice.
PinDialog::Check enterCheck(QPointer<ParentalLock> guard, QString lang)
{
    return [guard, lang](const QString& typed) {
        if (!guard)
            return QString();
        return problemText(lang, *guard, int(guard->enter(typed)));
    };
}

// Accepts whatever was typed; used for a new PIN, where choosePin() compares the two entries and
// setPin() gives the verdict.
PinDialog::Check anyPin()
{
    return [](const QString&) { return QString(); };
}

QCoro::Task<std::optional<QString>> ask(AppContext context, QString title, PinDialog::Check check)
{
    QCoro::Task<std::optional<QString>> asking = PinDialog::ask(std::move(context), std::move(title), std::move(check));
    std::optional<QString> pin = co_await std::move(asking);
    co_return pin;
}

void tell(const AppContext& context, const QString& text)
{
    if (context.navigator)
        context.navigator->showMessage(text);
}

} // namespace

// Turns a result of the lock into the text for the user; empty means accepted, as PinDialog's
// check expects.
QString problemText(const QString& language, const ParentalLock& lock, int result)
{
    switch (ParentalLock::Result(result)) {
    case ParentalLock::Result::Accepted:
        return {};
    case ParentalLock::Result::Waiting: {
        // Rounds up to whole seconds, so a wait that is still running doesn't read as 0: 1 ms
        // gives 1, and 1500 ms gives 2499 / 1000 = 2.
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

// Completes with true at once, without a page, when there is no lock or it is already open.
// Otherwise the user is asked, and wrong tries stay on the page.
QCoro::Task<bool> unlock(AppContext context)
{
    ParentalLock* lock = context.state ? context.state->parentalLock() : nullptr;
    if (!lock || lock->isOpen())
        co_return true;
    const QString lang = languageOf(context);
    QPointer<ParentalLock> guard = lock;
    QCoro::Task<std::optional<QString>> asking = ask(context, Tr::tr(lang, QStringLiteral("pinEnter")), enterCheck(guard, lang));
    const std::optional<QString> pin = co_await std::move(asking);
    // A returned PIN alone proves nothing, because the check also accepts when the lock has gone.
    // The lock itself must exist and say it is open.
    co_return guard && pin && guard->isOpen();
}

// Sets the first PIN or changes the present one. Completes with true only after the lock has
// accepted the new PIN.
QCoro::Task<bool> choosePin(AppContext context)
{
    ParentalLock* lock = context.state ? context.state->parentalLock() : nullptr;
    if (!lock)
        co_return false;
    const QString lang = languageOf(context);
    QPointer<ParentalLock> guard = lock;
    // Stays empty when no PIN is set; otherwise it keeps the entered PIN, which setPin() takes
    // along with the new one.
    QString current;
    if (lock->hasPin()) {
        QCoro::Task<std::optional<QString>> asking =
            ask(context, Tr::tr(lang, QStringLiteral("pinCurrent")), enterCheck(guard, lang));
        const std::optional<QString> entered = co_await std::move(asking);
        if (!entered || !guard)
            co_return false;
        current = *entered;
    }
    // The new PIN twice; a second one that differs starts again from the first.
    for (;;) {
        QCoro::Task<std::optional<QString>> askFirst = ask(context, Tr::tr(lang, QStringLiteral("pinNew")), anyPin());
        const std::optional<QString> first = co_await std::move(askFirst);
        if (!first || !guard)
            co_return false;
        const QString chosen = *first;
        QCoro::Task<std::optional<QString>> askSecond = ask(context, Tr::tr(lang, QStringLiteral("pinAgain")), anyPin());
        const std::optional<QString> second = co_await std::move(askSecond);
        if (!second || !guard)
            co_return false;
        // With 1234 first and 1243 second, the message appears and both entries are asked for
        // again. The current PIN was entered before the loop and isn't asked for a second time.
        if (*second != chosen) {
            tell(context, Tr::tr(lang, QStringLiteral("pinMismatch")));
            continue;
        }
        const ParentalLock::Result result = guard->setPin(current, chosen);
        // The lock can still refuse at this point; its reason is shown as a message and the
        // conversation ends.
        if (result != ParentalLock::Result::Accepted) {
            tell(context, problemText(lang, *guard, int(result)));
            co_return false;
        }
        tell(context, Tr::tr(lang, QStringLiteral("pinSaved")));
        co_return true;
    }
}

// The removal happens inside the check, while the page is open: a wrong PIN shows its problem
// there and the user can try again. Without a PIN to remove it completes with false and shows
// nothing.
QCoro::Task<bool> removePin(AppContext context)
{
    ParentalLock* lock = context.state ? context.state->parentalLock() : nullptr;
    if (!lock || !lock->hasPin())
        co_return false;
    const QString lang = languageOf(context);
    QPointer<ParentalLock> guard = lock;
    PinDialog::Check check = [guard, lang](const QString& typed) {
        if (!guard)
            return QString();
        return problemText(lang, *guard, int(guard->removePin(typed)));
    };
    QCoro::Task<std::optional<QString>> asking = ask(context, Tr::tr(lang, QStringLiteral("pinCurrent")), std::move(check));
    const std::optional<QString> pin = co_await std::move(asking);
    // Success is read from the lock, not from the page closing: the PIN must really be gone.
    if (!pin || !guard || guard->hasPin())
        co_return false;
    tell(context, Tr::tr(lang, QStringLiteral("pinRemoved")));
    co_return true;
}

// Flips the user's lock on a category. A category locked for another reason isn't changed; the
// user is told that it is locked.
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
    // Without a PIN there is nothing to ask, so the lock is switched directly. With one, unlock()
    // shows no page if the lock is already open.
    if (lock->hasPin()) {
        QCoro::Task<bool> unlocking = unlock(context);
        const bool open = co_await std::move(unlocking);
        if (!open)
            co_return;
    }
    if (!guard)
        co_return;
    guard->setCategoryLocked(section, category.id(), !locked);
    const QString lang = languageOf(context);
    QString text = withName(Tr::tr(lang, locked ? QStringLiteral("lockedOff") : QStringLiteral("lockedOn")), category.name());
    // A lock set while no PIN exists gets a hint added to the message, after a " · ". Taking a
    // lock off doesn't need it.
    if (!locked && !guard->hasPin())
        text += QStringLiteral(" · ") + Tr::tr(lang, QStringLiteral("lockNeedsPin"));
    tell(context, text);
}

// The same steps as for a category, but a channel has one kind of lock, so there is no early
// refusal. The name is used only in the message; the id decides which channel changes.
QCoro::Task<> toggleChannelLock(AppContext context, QString channelId, QString name)
{
    ParentalLock* lock = context.state ? context.state->parentalLock() : nullptr;
    if (!lock)
        co_return;
    QPointer<ParentalLock> guard = lock;
    const bool locked = lock->isChannelLocked(channelId);
    if (lock->hasPin()) {
        QCoro::Task<bool> unlocking = unlock(context);
        const bool open = co_await std::move(unlocking);
        if (!open)
            co_return;
    }
    // The lock may have gone while the PIN page was open, even though unlock() tested its own
    // pointer.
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
