/*
 * Shows a full-window PIN page and reports one outcome, accepted or cancelled. Digits from the pad
 * and the keyboard meet in typeDigit(), which submits as soon as the PIN is full; the check's
 * answer either closes the page or becomes the message for another try. Every ending goes through
 * close(), which announces the result before it takes the page off the navigator. ask() relies on
 * that order: it copies the PIN while the page still exists and returns it after the page has
 * gone.
 */
#include "screens/parental/pin_dialog.h"

#include "l10n.h"
#include "services/settings.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/remote_keys.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The dots, the limit on typing and the moment of submitting all follow this length.
constexpr int kLength = 4;

FocusTile* padTile(const QString& text, QWidget* parent)
{
    auto* tile = new FocusTile(parent);
    tile->setRadius(16);
    tile->setFocusScale(1.06);
    tile->setPadding(QMargins(0, 0, 0, 0));
    tile->setFixedSize(84, 64);
    auto* label = new QLabel(text, tile);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 600;"));
    tile->setChild(label);
    return tile;
}

} // namespace

PinDialog::PinDialog(const QString& language, const QString& title, Check check, QWidget* parent)
    : QWidget(parent)
    , m_language(language)
    , m_check(std::move(check))
{
    setObjectName(QStringLiteral("pinDialog"));
    setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    RemoteKeys::setFocusScope(this);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("pinCard"));
    card->setFixedWidth(360);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);

    m_title = new QLabel(title, card);
    m_title->setObjectName(QStringLiteral("pinTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
    column->addWidget(m_title);

    m_dots = new QLabel(card);
    m_dots->setObjectName(QStringLiteral("pinDots"));
    m_dots->setAlignment(Qt::AlignCenter);
    m_dots->setStyleSheet(QStringLiteral("font-size: 30px; letter-spacing: 10px;"));
    column->addWidget(m_dots);

    m_message = new QLabel(card);
    m_message->setObjectName(QStringLiteral("pinMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setProperty("role", "secondary");
    // Room for two lines is reserved from the start, so a message of up to two lines doesn't
    // resize the card or move the pad under the user's focus.
    m_message->setMinimumHeight(m_message->fontMetrics().height() * 2);
    column->addWidget(m_message);

    auto* pad = new QGridLayout;
    pad->setSpacing(10);
    // The digits in a fixed order whatever the direction, as on a phone or a remote.
    auto* padHost = new QWidget(card);
    padHost->setLayoutDirection(Qt::LeftToRight);
    padHost->setLayout(pad);
    for (int d = 1; d <= 9; ++d) {
        FocusTile* tile = padTile(QString::number(d), padHost);
        tile->setOnActivate([this, d] { typeDigit(d); });
        // Three keys to a row: 5 goes to row 4 / 3 = 1, column 4 % 3 = 1, the middle of the pad.
        // The last row is filled separately below.
        pad->addWidget(tile, (d - 1) / 3, (d - 1) % 3);
        m_keys.append({QString::number(d), tile});
    }
    FocusTile* del = padTile(QStringLiteral("⌫"), padHost);
    del->setAccessibleName(Tr::tr(language, QStringLiteral("delete")));
    del->setOnActivate([this] { deleteDigit(); });
    pad->addWidget(del, 3, 0);
    FocusTile* zero = padTile(QStringLiteral("0"), padHost);
    zero->setOnActivate([this] { typeDigit(0); });
    pad->addWidget(zero, 3, 1);
    FocusTile* cancelKey = padTile(QStringLiteral("✕"), padHost);
    cancelKey->setAccessibleName(Tr::tr(language, QStringLiteral("cancel")));
    cancelKey->setOnActivate([this] { cancel(); });
    pad->addWidget(cancelKey, 3, 2);
    m_keys.append({QStringLiteral("delete"), del});
    m_keys.append({QStringLiteral("0"), zero});
    m_keys.append({QStringLiteral("cancel"), cancelKey});
    column->addWidget(padHost, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    // Giving focus to the page passes it to key 1. The lookup needs m_keys, so this comes after
    // the pad is built.
    setFocusProxy(padKey(QStringLiteral("1")));
    updateDots();
}

QCoro::Task<std::optional<QString>> PinDialog::ask(AppContext context, QString title, Check check)
{
    if (!context.navigator)
        co_return std::nullopt;
    const QString language = Tr::resolveLanguage(context.settings ? context.settings->language() : QString());
    QPointer<PinDialog> page = new PinDialog(language, title, std::move(check));
    // Shared with the signal handler, because the navigator deletes the page before the coroutine
    // resumes and the PIN must outlive it. If the page is removed without finished(), this stays
    // empty and the caller sees a cancel.
    auto result = std::make_shared<std::optional<QString>>();
    connect(page, &PinDialog::finished, page, [page, result](bool) {
        if (page)
            *result = page->acceptedPin();
    });
    co_await context.navigator->pushAndWait(page);
    co_return *result;
}

QString PinDialog::title() const
{
    return m_title->text();
}

QString PinDialog::message() const
{
    return m_message->text();
}

// The names are the ones stored when the pad was built; an unknown name gives null.
FocusTile* PinDialog::padKey(const QString& name) const
{
    for (const auto& [key, tile] : m_keys) {
        if (key == name)
            return tile;
    }
    return nullptr;
}

void PinDialog::typeDigit(int digit)
{
    // Digits are ignored once the page is closed or the PIN is full, so a fast key press can't
    // submit twice.
    if (m_closed || m_typed.size() >= kLength || digit < 0 || digit > 9)
        return;
    // Builds the character from its code: digit 7 gives u'0' + 7, which is '7'.
    m_typed.append(QChar(u'0' + digit));
    updateDots();
    if (m_typed.size() == kLength)
        submit();
}

void PinDialog::deleteDigit()
{
    if (m_closed || m_typed.isEmpty())
        return;
    m_typed.chop(1);
    updateDots();
}

// Runs the check on a copy, because the typed digits are cleared whatever the answer. With no
// check set, any full PIN is accepted. A rejected PIN leaves its message in place while the next
// one is typed.
void PinDialog::submit()
{
    const QString pin = m_typed;
    const QString problem = m_check ? m_check(pin) : QString();
    m_typed.clear();
    if (problem.isEmpty()) {
        // Must be set before close(), whose signal makes ask() read it.
        m_accepted = pin;
        close(true);
        return;
    }
    m_message->setText(problem);
    updateDots();
}

void PinDialog::cancel()
{
    close(false);
}

// Returns true so that the navigator doesn't pop the page itself; leaving through cancel() makes
// sure finished() is sent.
bool PinDialog::handleBack()
{
    cancel();
    return true;
}

void PinDialog::close(bool accepted)
{
    // A second ending does nothing, so a cancel after an accepted PIN can't send finished() again
    // or change the result.
    if (m_closed)
        return;
    m_closed = true;
    emit finished(accepted);
    // The page may sit at some depth below the navigator, so the parents are searched upwards.
    // Without a navigator above it the page only sends the signal and stays where it is.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(w)) {
            navigator->remove(this);
            break;
        }
    }
}

// Redraws the whole row from the typed count: two digits give "●●○○".
void PinDialog::updateDots()
{
    QString dots;
    for (int i = 0; i < kLength; ++i)
        dots += i < m_typed.size() ? QStringLiteral("●") : QStringLiteral("○");
    m_dots->setText(dots);
}

void PinDialog::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Qt's digit codes are consecutive, so subtracting Key_0 gives the digit. Keypad digits have
    // the same codes and differ only in a modifier, which is not looked at.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        typeDigit(key - Qt::Key_0);
        event->accept();
        return;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        deleteDigit();
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape || key == Qt::Key_Back) {
        cancel();
        event->accept();
        return;
    }
    // Keys not handled above go to the base class, which leaves them for the parent widgets.
    QWidget::keyPressEvent(event);
}

void PinDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Key 1 gets the focus only when no key inside the page has it yet; a page shown again keeps
    // the key the user was on.
    if (!focusWidget() || !isAncestorOf(focusWidget()))
        padKey(QStringLiteral("1"))->setFocus(Qt::OtherFocusReason);
}

void PinDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // The card: a raised panel in the theme's colours.
    const QWidget* card = findChild<QWidget*>(QStringLiteral("pinCard"));
    if (!card)
        return;
    // The page paints the panel behind the card widget, whose geometry is in the page's
    // coordinates because it is a direct child.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(card->geometry()), 20, 20);
}
