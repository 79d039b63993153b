/*
 * Collects digits in m_digits and shows them in a box; each digit, and each Backspace that leaves
 * some, restarts a single-shot timer whose timeout, like Enter, runs commit() and emits the
 * number. An entry is open exactly while m_digits is not empty, and this decides whether Enter,
 * Backspace and Escape are used or left to the caller. m_text is what gets painted: the digits, or
 * the missing-number message, which a second timer hides.
 */
#include "widgets/input/number_entry.h"

#include "l10n.h"
#include "theme/xt.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace {

constexpr std::chrono::milliseconds kMissingShown{2000};
constexpr int kMargin = 32;
constexpr int kPadding = 18;

// The digit a key gives, whatever the layout (Arabic-Indic digits too), or -1.
int digitOf(const QKeyEvent* event)
{
    const int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return key - Qt::Key_0;
    // For keys whose code is not a Latin digit but whose text is one: the text "٣" gives 3.
    const QString text = event->text();
    if (text.size() == 1 && text.at(0).isDigit())
        return text.at(0).digitValue();
    return -1;
}

}  // namespace

NumberEntry::NumberEntry(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("numberEntry"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_commitTimer = new QTimer(this);
    m_commitTimer->setSingleShot(true);
    connect(m_commitTimer, &QTimer::timeout, this, &NumberEntry::commit);
    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void NumberEntry::setPause(std::chrono::milliseconds pause)
{
    m_pause = pause;
}

void NumberEntry::setLanguage(const QString& code)
{
    m_language = Tr::resolveLanguage(code);
}

bool NumberEntry::handleKey(const QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Shift is let through because some layouts, such as the French one, need it for the digit
    // row.
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier)
        return false;
    const int digit = digitOf(event);
    if (digit >= 0) {
        if (m_digits.size() >= kMaxDigits)
            m_digits.clear();  // a fifth digit starts a new number
        // Stored as a Latin digit whatever was typed, so that toInt() in commit() can read it.
        m_digits.append(QChar(u'0' + digit));
        showText(m_digits);
        m_commitTimer->start(m_pause);
        return true;
    }
    // Also the case while the missing-number message is up, since it leaves m_digits empty.
    if (!typing())
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        commit();
        return true;
    case Qt::Key_Backspace:
        m_digits.chop(1);
        if (m_digits.isEmpty())
            cancel();
        else {
            showText(m_digits);
            m_commitTimer->start(m_pause);
        }
        return true;
    case Qt::Key_Escape:
    case Qt::Key_Back:
        cancel();
        return true;
    default:
        return false;
    }
}

void NumberEntry::showMissing(int number)
{
    m_commitTimer->stop();
    // Cleared before showText(), because place() picks the smaller font for a message by finding
    // no digits.
    m_digits.clear();
    showText(Tr::tr(m_language, QStringLiteral("noChannelNumber")).replace(QStringLiteral("{n}"), QString::number(number)));
    // Started after showText(), which stops this timer.
    m_hideTimer->start(kMissingShown);
}

void NumberEntry::cancel()
{
    m_commitTimer->stop();
    m_hideTimer->stop();
    m_digits.clear();
    m_text.clear();
    hide();
}

void NumberEntry::commit()
{
    m_commitTimer->stop();
    if (m_digits.isEmpty())
        return;
    const int number = m_digits.toInt();
    // The entry is closed before the signal goes out: a receiver may call showMissing() directly,
    // and hiding the box afterwards would remove its message. Leading zeros drop out, so "007" is
    // reported as 7.
    m_digits.clear();
    m_text.clear();
    hide();
    emit numberEntered(number);
}

void NumberEntry::showText(const QString& text)
{
    // A digit typed while the message is up reuses the box, which the message's timer would
    // otherwise hide in the middle of the entry.
    m_hideTimer->stop();
    m_text = text;
    place();
    show();
    raise();
    update();
}

void NumberEntry::place()
{
    if (!parentWidget())
        return;
    QFont big = font();
    big.setPixelSize(m_digits.isEmpty() ? 24 : 44);
    big.setBold(true);
    setFont(big);
    const QFontMetrics metrics(big);
    const QSize size(qMax(metrics.horizontalAdvance(m_text) + 2 * kPadding, 96), metrics.height() + 2 * kPadding);
    const QRect area = parentWidget()->rect();
    // The top end corner: the right in a left-to-right interface, the left in Arabic.
    const int x = layoutDirection() == Qt::RightToLeft ? area.left() + kMargin : area.right() - kMargin - size.width();
    setGeometry(QRect(QPoint(x, area.top() + kMargin), size));
}

void NumberEntry::paintEvent(QPaintEvent*)
{
    const Xt xt = Xt::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = xt.card;
    fill.setAlpha(235);
    p.setPen(QPen(xt.hairline, 1));
    p.setBrush(fill);
    // Moved in by half a pixel so that the one-pixel border falls on whole pixels and is not cut
    // at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.setPen(xt.text);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}
