#include "screens/navigator.h"

#include "theme/xt.h"
#include "widgets/input/remote_keys.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QHash>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMessageMs = 4000;
constexpr int kDialogUsualWidth = 440;
constexpr int kDialogSideMargin = 24;
constexpr int kDialogButtonSpacing = 12;

// Wakes the coroutine of one showDialog. Not parented to the navigator, so that it outlives
// a navigator destroyed while the dialog is open; the coroutine deletes it.
class DialogWaiter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void finished(int result);
};

// The shade over the whole navigator that holds the dialog panel. It takes every click,
// keeps Tab inside the panel and turns Escape/Back into a dismissal.
class DialogOverlay : public QWidget
{
public:
    // dismiss runs on Escape, Back or a click beside the panel. The shade does not close itself,
    // so the navigator keeps control of the order of closing.
    DialogOverlay(QWidget* parent, std::function<void()> dismiss)
        : QWidget(parent)
        , m_dismiss(std::move(dismiss))
    {
        // Without a system background the screen underneath stays visible through the
        // half-transparent paint.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    QFrame* panel = nullptr;
    // In the order given to showDialog, so a position here is also the dialog's result.
    QList<QPushButton*> buttons;

    // The buttons in the order they are seen from left to right.
    QList<QPushButton*> visualOrder() const
    {
        // A mirrored layout puts button 0 rightmost, so two buttons come out as [1, 0] here.
        // Window coordinates make the x positions comparable.
        QList<QPushButton*> sorted = buttons;
        std::stable_sort(sorted.begin(), sorted.end(), [](QPushButton* a, QPushButton* b) {
            return a->mapTo(a->window(), QPoint(0, 0)).x() < b->mapTo(b->window(), QPoint(0, 0)).x();
        });
        return sorted;
    }

    // Moves focus to the neighbouring button; step is +1 (rightwards) or -1 (leftwards) as seen.
    void moveSeen(int step)
    {
        const QList<QPushButton*> seen = visualOrder();
        const qsizetype at = seen.indexOf(qobject_cast<QPushButton*>(QApplication::focusWidget()));
        // With no button focused, either arrow lands on the leftmost one.
        if (at < 0) {
            if (!seen.isEmpty())
                seen.first()->setFocus(Qt::OtherFocusReason);
            return;
        }
        const qsizetype next = at + step;
        if (next >= 0 && next < seen.size())
            seen[next]->setFocus(Qt::OtherFocusReason);
    }

    void restyle()
    {
        if (!panel)
            return;
        const Xt xt = Xt::of(this);
        panel->setStyleSheet(QStringLiteral(
            "QFrame#dialogPanel { background-color: %1; border-radius: 16px; border: 1px solid %2; }\n"
            "QLabel { color: %3; background: transparent; }\n"
            "QLabel#dialogTitle { font-weight: bold; font-size: 18pt; }\n"
            "QPushButton#dialogButton { background-color: %1; color: %3; border: 1px solid %2;"
            " border-radius: 14px; padding: 9px 26px; font-weight: bold; min-width: 72px; }\n"
            "QPushButton#dialogButton:focus { background-color: %4; color: %5; border: 3px solid %3;"
            " padding: 7px 24px; }\n")
                .arg(xt.card.name(), xt.hairline.name(), xt.text.name(), xt.accentFill.name(), xt.onAccent.name()));
    }

    // Buttons move focus with the arrows themselves (and wrap around); here the arrows go
    // to the neighbour as seen and stop at the ends.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true keeps the key from the button's own handling. Up and Down are swallowed
        // too, so they cannot move the focus sideways.
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Left:
                moveSeen(-1);
                return true;
            case Qt::Key_Right:
                moveSeen(+1);
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
                return true;
            default:
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 140));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Accepting stops the press from travelling on to the navigator. Presses that the panel's
        // labels ignore also end up here, hence the geometry test. The dismissal waits for the
        // event loop, so the shade is not closed in the middle of its own mouse event; with this
        // as context it is dropped if the shade goes first.
        event->accept();
        if (panel && !panel->geometry().contains(event->position().toPoint()))
            QTimer::singleShot(0, this, [this] { m_dismiss(); });
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // The shade has no focus of its own: keys arrive here when the focused button leaves them
        // unhandled and they climb through the panel.
        switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Back:
            // Repeats are consumed but do not dismiss, so a key held down since before the dialog
            // opened cannot close it.
            if (!event->isAutoRepeat())
                m_dismiss();
            event->accept();
            return;
        case Qt::Key_Left:
            moveSeen(-1);
            event->accept();
            return;
        case Qt::Key_Right:
            moveSeen(+1);
            event->accept();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            event->accept(); // nothing above or below the buttons, and the shade holds the keys
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

    // Tab and Shift+Tab cycle through the buttons only.
    bool focusNextPrevChild(bool next) override
    {
        // A button passes Tab up its parents until it gets here. Returning true even without
        // buttons keeps the focus search from going on to the screens below.
        if (buttons.isEmpty())
            return true;
        qsizetype at = buttons.indexOf(qobject_cast<QPushButton*>(QApplication::focusWidget()));
        // Adding the size keeps the remainder from going negative: Shift+Tab from button 0 of 3
        // gives (0 - 1 + 3) % 3 = 2. This follows the list order, not the seen order.
        at = at < 0 ? 0 : (at + (next ? 1 : -1) + buttons.size()) % buttons.size();
        buttons[at]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

    void changeEvent(QEvent* event) override
    {
        // restyle sets the sheet on the panel, not on the shade, so it does not trigger this
        // handler again.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            restyle();
        QWidget::changeEvent(event);
    }

private:
    std::function<void()> m_dismiss;
};

// The object names of widget and its named ancestors up to (not including) screen; empty
// when the widget itself has no name.
QStringList namePath(const QWidget* widget, const QWidget* screen)
{
    QStringList path;
    if (!widget || widget->objectName().isEmpty())
        return path;
    for (const QWidget* w = widget; w && w != screen; w = w->parentWidget()) {
        if (!w->objectName().isEmpty())
            path.append(w->objectName());
    }
    return path;
}

// The visible, focusable widget under screen with that name path, or null.
QWidget* widgetAtPath(QWidget* screen, const QStringList& path)
{
    if (path.isEmpty())
        return nullptr;
    for (QWidget* candidate : screen->findChildren<QWidget*>(path.first())) {
        if (candidate->isVisible() && candidate->focusPolicy() != Qt::NoFocus && namePath(candidate, screen) == path)
            return candidate;
    }
    return nullptr;
}

} // namespace

struct Navigator::Private
{
    QStackedLayout* stack = nullptr;
    // The widget that had the focus when a screen was pushed over it, by that screen: it gets
    // the focus back when the screen goes (the channel the user left the list from).
    QHash<QWidget*, QPointer<QWidget>> focusBefore;
    // The same widget by the object names of it and its named ancestors below the screen: a
    // view rebuilt meanwhile (its rows made again) gets the focus back on the row of the same
    // name under the same named ancestors (the tile of the same item).
    QHash<QWidget*, QStringList> focusPathBefore;
    QList<QPointer<QWidget>> screens;
    // Pages of pushOnTop() still on the stack: they stay above every other screen.
    QSet<QWidget*> onTop;

    // Where a pushed screen goes: beneath the lowest page kept on top, else on top (-1).
    qsizetype beneathTop() const
    {
        for (qsizetype i = 0; i < screens.size(); ++i)
            if (onTop.contains(screens.at(i)))
                return i;
        return -1;
    }

    // Non-null exactly while a dialog counts as open. closeDialog clears it at once, although the
    // widget itself lives until the event loop deletes it.
    QPointer<DialogOverlay> overlay;
    QPointer<DialogWaiter> waiter;
    QPointer<QWidget> focusBeforeDialog;
    // The dialog button that gets the focus back when it strays.
    QPointer<QWidget> lastDialogFocus;

    QLabel* message = nullptr;
    QTimer messageTimer;
};

Navigator::Navigator(QWidget* parent)
    : QWidget(parent)
    , d(new Private)
{
    d->stack = new QStackedLayout(this);
    d->stack->setStackingMode(QStackedLayout::StackOne);
    d->stack->setContentsMargins(0, 0, 0, 0);

    d->message = new QLabel(this);
    d->message->setObjectName(QStringLiteral("messageBar"));
    d->message->setProperty("role", "snackbar");
    d->message->setWordWrap(true);
    d->message->setAlignment(Qt::AlignCenter);
    // Clicks on the bar reach the screen beneath it.
    d->message->setAttribute(Qt::WA_TransparentForMouseEvents);
    d->message->hide();
    d->messageTimer.setSingleShot(true);
    d->messageTimer.setInterval(kMessageMs);
    connect(&d->messageTimer, &QTimer::timeout, d->message, &QWidget::hide);

    // The signal covers the whole application, so the handler has to filter by window itself.
    connect(qApp, &QApplication::focusChanged, this, &Navigator::handleFocusChange);
}

Navigator::~Navigator()
{
    // The base class deletes the child widgets after d is gone, and that can still move the focus;
    // the handler would then read a deleted d.
    disconnect(qApp, &QApplication::focusChanged, this, &Navigator::handleFocusChange);
    // Ends a suspended showDialog as dismissed, so its coroutine can finish and delete the waiter.
    if (d->waiter) {
        emit d->waiter->finished(-1);
        d->waiter = nullptr;
    }
    delete d;
}

void Navigator::push(QWidget* screen)
{
    if (const qsizetype at = d->beneathTop(); at >= 0 && !d->onTop.contains(screen)) {
        // Hidden under the page; it takes the focus when it comes up.
        d->screens.insert(at, screen);
        d->stack->addWidget(screen);
        return;
    }
    if (QWidget* below = top(); below && below->isAncestorOf(QApplication::focusWidget())) {
        d->focusBefore.insert(screen, QApplication::focusWidget());
        d->focusPathBefore.insert(screen, namePath(QApplication::focusWidget(), below));
    }
    d->screens.append(screen);
    d->stack->addWidget(screen);
    d->stack->setCurrentWidget(screen);
    screen->setFocus(Qt::OtherFocusReason);
    placeOverlays();
    emit topChanged(screen);
}

void Navigator::pushOnTop(QWidget* page)
{
    d->onTop.insert(page);
    push(page);
}

QCoro::Task<> Navigator::pushAndWait(QWidget* screen)
{
    QPointer<QWidget> guard(screen);
    push(screen);
    // Waiting on the screen's own destroyed() would never resume: the queued wake-up is
    // dropped with the object. The navigator says when a screen leaves instead. The wait is
    // a loop inside this coroutine, which cannot be split into continuations: it keeps guards.
    QPointer<Navigator> self(this);
    // screenRemoved reports other screens too, so the loop goes on until this one has left. self
    // is tested before d because d dies with the navigator.
    while (guard && self && d->screens.contains(guard)) {
        QWidget* removed = co_await qCoro(this, &Navigator::screenRemoved);
        if (removed == screen)
            break;
    }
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
    d->onTop.remove(screen);
    d->stack->removeWidget(screen);
    screen->hide();
    screen->deleteLater();
    const QPointer<QWidget> previousFocus = d->focusBefore.take(screen);
    const QStringList previousPath = d->focusPathBefore.take(screen);
    if (QWidget* now = top()) {
        d->stack->setCurrentWidget(now);
        if (!dialogOpen()) {
            if (previousFocus && now->isAncestorOf(previousFocus) && previousFocus->isVisible())
                previousFocus->setFocus(Qt::OtherFocusReason);
            else if (QWidget* again = widgetAtPath(now, previousPath))
                again->setFocus(Qt::OtherFocusReason);
            else
                now->setFocus(Qt::OtherFocusReason);
        }
        emit topChanged(now);
    }
    emit screenRemoved(screen);
}

void Navigator::replaceAll(QWidget* screen)
{
    const QList<QPointer<QWidget>> old = d->screens;
    d->screens.clear();
    for (const QPointer<QWidget>& w : old) {
        if (w && d->onTop.contains(w))
            d->screens.append(w);
    }
    push(screen);
    for (const QPointer<QWidget>& w : old) {
        if (w && !d->onTop.contains(w)) {
            d->stack->removeWidget(w);
            w->hide();
            w->deleteLater();
            d->focusBefore.remove(w);
            d->focusPathBefore.remove(w);
            emit screenRemoved(w);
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

bool Navigator::contains(const QWidget* screen) const
{
    for (const QPointer<QWidget>& w : d->screens)
        if (w == screen)
            return true;
    return false;
}

void Navigator::showMessage(const QString& text)
{
    d->message->setText(text);
    d->message->show();
    placeOverlays();
    d->message->raise();
    // start() on a running timer begins again, so a replacing message gets its full time.
    d->messageTimer.start();
}

QString Navigator::currentMessage() const
{
    return d->message->isVisible() ? d->message->text() : QString();
}

QCoro::Task<int> Navigator::showDialog(QString title, QString text, QStringList buttons, int focusedButton)
{
    if (dialogOpen())
        closeDialog(-1);

    d->focusBeforeDialog = QApplication::focusWidget();
    QPointer<Navigator> self(this);
    auto* overlay = new DialogOverlay(this, [self] {
        if (self)
            self->closeDialog(-1);
    });
    overlay->setObjectName(QStringLiteral("dialogOverlay"));
    auto* panel = new QFrame(overlay);
    panel->setObjectName(QStringLiteral("dialogPanel"));
    panel->setProperty("role", "dialog");
    RemoteKeys::setFocusScope(panel);
    overlay->panel = panel;

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(kDialogSideMargin, 22, kDialogSideMargin, 20);
    column->setSpacing(12);
    // Lines sit at the interface's start side whatever their script: a Latin title in a
    // right-to-left dialog reads at the right edge.
    const Qt::Alignment startSide = (panel->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    auto* titleLabel = new QLabel(title, panel);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    titleLabel->setWordWrap(true);
    titleLabel->setAlignment(startSide | Qt::AlignTop);
    column->addWidget(titleLabel);
    if (!text.isEmpty()) {
        auto* textLabel = new QLabel(text, panel);
        textLabel->setObjectName(QStringLiteral("dialogText"));
        textLabel->setWordWrap(true);
        textLabel->setAlignment(startSide | Qt::AlignTop);
        column->addWidget(textLabel);
    }
    column->addSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(kDialogButtonSpacing);
    row->addStretch(1);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        auto* button = new QPushButton(buttons[i], panel);
        button->setObjectName(QStringLiteral("dialogButton"));
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAutoDefault(false);
        const int index = int(i);
        connect(button, &QPushButton::clicked, this, [this, index] { closeDialog(index); });
        button->installEventFilter(overlay);
        row->addWidget(button);
        overlay->buttons.append(button);
    }
    column->addLayout(row);

    overlay->restyle();
    d->overlay = overlay;
    auto* waiter = new DialogWaiter;
    d->waiter = waiter;
    placeOverlays();
    overlay->show();
    overlay->raise();
    d->message->raise();
    if (!overlay->buttons.isEmpty()) {
        const int first = std::clamp(focusedButton, 0, int(overlay->buttons.size()) - 1);
        overlay->buttons[first]->setFocus(Qt::OtherFocusReason);
        d->lastDialogFocus = overlay->buttons[first];
    }
    emit dialogOpened();

    const int result = co_await qCoro(waiter, &DialogWaiter::finished);
    delete waiter;
    co_return result;
}

bool Navigator::dialogOpen() const
{
    return !d->overlay.isNull();
}

QWidget* Navigator::dialogPanel() const
{
    return d->overlay ? d->overlay->panel : nullptr;
}

void Navigator::dismissDialog()
{
    closeDialog(-1);
}

void Navigator::closeDialog(int result)
{
    if (!d->overlay)
        return;
    DialogOverlay* overlay = d->overlay;
    // Cleared before the focus moves; otherwise handleFocusChange would still see an open dialog
    // and pull the focus back into it.
    d->overlay = nullptr;
    overlay->hide();
    overlay->deleteLater();
    if (QWidget* back = d->focusBeforeDialog ? d->focusBeforeDialog.data() : top())
        back->setFocus(Qt::OtherFocusReason);
    d->focusBeforeDialog = nullptr;
    d->lastDialogFocus = nullptr;
    if (DialogWaiter* waiter = d->waiter) {
        // Cleared before the signal, so a dialog opened in response keeps its own waiter.
        d->waiter = nullptr;
        emit waiter->finished(result);
    }
    emit dialogClosed(result);
}

void Navigator::handleFocusChange(QWidget*, QWidget* now)
{
    if (!d->overlay || !d->overlay->panel)
        return;
    // A null now, as when the application loses the focus, falls through both tests and changes
    // nothing.
    if (now && d->overlay->panel->isAncestorOf(now)) {
        d->lastDialogFocus = now;
        return;
    }
    // Focus may not leave an open dialog for another widget of this window.
    if (now && now->window() == window() && !d->overlay->buttons.isEmpty()) {
        QWidget* back = d->lastDialogFocus ? d->lastDialogFocus.data() : d->overlay->buttons.first();
        // Calls this handler again, which stops at the test above because the target is inside the
        // panel.
        back->setFocus(Qt::OtherFocusReason);
    }
}

bool Navigator::handleBack()
{
    if (dialogOpen()) {
        closeDialog(-1);
        return true;
    }
    QWidget* screen = top();
    // BackHandler is not a QObject, hence dynamic_cast; with an empty stack it gives null and the
    // request goes unconsumed.
    if (auto* handler = dynamic_cast<BackHandler*>(screen); handler && handler->handleBack())
        return true;
    if (d->screens.size() > 1) {
        pop();
        return true;
    }
    return false;
}

void Navigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void Navigator::placeOverlays()
{
    if (d->overlay) {
        d->overlay->setGeometry(rect());
        QFrame* panel = d->overlay->panel;
        // As wide as the buttons need in a row (longer words in some languages), at least the
        // usual width, never wider than the window allows.
        int buttonsWidth = 0;
        for (QPushButton* button : d->overlay->buttons) {
            button->ensurePolished(); // the style sheet's font and padding
            buttonsWidth += button->sizeHint().width();
        }
        if (!d->overlay->buttons.isEmpty()) {
            panel->ensurePolished(); // its border
            const int frame = panel->width() - panel->contentsRect().width();
            buttonsWidth += kDialogButtonSpacing * int(d->overlay->buttons.size() - 1) + kDialogSideMargin * 2 + frame;
        }
        const int width = qMin(qMax(kDialogUsualWidth, buttonsWidth), qMax(200, this->width() - 48));
        panel->setFixedWidth(width);
        panel->adjustSize();
        const QSize size(width, panel->heightForWidth(width) > 0 ? panel->heightForWidth(width) : panel->sizeHint().height());
        panel->setGeometry(QRect(QPoint((this->width() - size.width()) / 2, (height() - size.height()) / 2), size));
        d->overlay->raise();
    }
    if (d->message->isVisible() || !d->message->text().isEmpty()) {
        const int width = qMin(560, qMax(160, this->width() - 48));
        d->message->setFixedWidth(width);
        const int h = qMax(44, d->message->heightForWidth(width));
        d->message->setGeometry((this->width() - width) / 2, height() - h - 96, width, h);
        d->message->raise();
    }
}

#include "navigator.moc"
