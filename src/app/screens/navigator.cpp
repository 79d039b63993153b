#include "screens/navigator.h"

#include <QCoro/QCoroSignal>
#include <QStackedLayout>

struct Navigator::Private
{
    QStackedLayout* stack = nullptr;
    QList<QPointer<QWidget>> screens;
    // Screens whose pushAndWait is pending, by the loop-free completion flag they watch.
};

Navigator::Navigator(QWidget* parent)
    : QWidget(parent)
    , d(new Private)
{
    d->stack = new QStackedLayout(this);
    d->stack->setStackingMode(QStackedLayout::StackOne);
    d->stack->setContentsMargins(0, 0, 0, 0);
}

Navigator::~Navigator()
{
    delete d;
}

void Navigator::push(QWidget* screen)
{
    d->screens.append(screen);
    d->stack->addWidget(screen);
    d->stack->setCurrentWidget(screen);
    screen->setFocus(Qt::OtherFocusReason);
    emit topChanged(screen);
}

QCoro::Task<> Navigator::pushAndWait(QWidget* screen)
{
    QPointer<QWidget> guard(screen);
    push(screen);
    if (!guard)
        co_return;
    co_await qCoro(screen, &QObject::destroyed);
}

void Navigator::pop()
{
    if (d->screens.size() <= 1)
        return;
    remove(d->screens.last());
}

void Navigator::remove(QWidget* screen)
{
    const qsizetype index = d->screens.indexOf(screen);
    if (index < 0)
        return;
    d->screens.removeAt(index);
    d->stack->removeWidget(screen);
    screen->hide();
    screen->deleteLater();
    if (QWidget* now = top()) {
        d->stack->setCurrentWidget(now);
        now->setFocus(Qt::OtherFocusReason);
        emit topChanged(now);
    }
}

void Navigator::replaceAll(QWidget* screen)
{
    const QList<QPointer<QWidget>> old = d->screens;
    d->screens.clear();
    push(screen);
    for (const QPointer<QWidget>& w : old) {
        if (w) {
            d->stack->removeWidget(w);
            w->hide();
            w->deleteLater();
        }
    }
}

QWidget* Navigator::top() const
{
    return d->screens.isEmpty() ? nullptr : d->screens.last().data();
}

int Navigator::depth() const
{
    return int(d->screens.size());
}

void Navigator::showMessage(const QString& text)
{
    Q_UNUSED(text);
}

QCoro::Task<int> Navigator::showDialog(QString title, QString text, QStringList buttons, int focusedButton)
{
    Q_UNUSED(title);
    Q_UNUSED(text);
    Q_UNUSED(buttons);
    Q_UNUSED(focusedButton);
    co_return -1;
}

bool Navigator::dialogOpen() const
{
    return false;
}

bool Navigator::handleBack()
{
    QWidget* screen = top();
    if (auto* handler = dynamic_cast<BackHandler*>(screen); handler && handler->handleBack())
        return true;
    if (d->screens.size() > 1) {
        pop();
        return true;
    }
    return false;
}
