/*
 * Builds four stacked pages (spinner, error, empty text, content) and switches between them. The
 * outcome of a pending task reaches this code through showLoading(), showError(), showEmpty() and
 * showContent(), which go through setState() to flip the page and announce the change. An error is
 * kept as a translation key beside the language, so retranslate() can rebuild its message when the
 * language changes later.
 */
#include "widgets/browse/async_view.h"

#include "l10n.h"
#include "theme/xt.h"
#include "widgets/controls/busy_spinner.h"
#include "theme/icons.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

AsyncView::AsyncView(QWidget* content, QWidget* parent)
    : QWidget(parent)
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    auto* spinnerPage = new QWidget(this);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    m_spinner = new BusySpinner(BusySpinner::Shape::Circle, spinnerPage);
    spinnerLayout->addStretch(1);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    spinnerLayout->addStretch(1);
    // The pages are added in the order of the State enum, since setState() uses the enum value as
    // the stack index: Loading 0, Error 1, Empty 2, Content 3.
    m_stack->addWidget(spinnerPage);

    m_errorPage = new QWidget(this);
    auto* errorLayout = new QVBoxLayout(m_errorPage);
    errorLayout->setSpacing(12);
    m_errorIcon = new QLabel(Icons::glyph(QStringLiteral("cloud_off")), m_errorPage);
    m_errorIcon->setFont(Icons::font(48));
    m_errorIcon->setAlignment(Qt::AlignCenter);
    m_errorText = new QLabel(m_errorPage);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    m_retry = new QPushButton(m_errorPage);
    m_retry->setObjectName(QStringLiteral("retry"));
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_onRetry) {
            // The callback may call setOnRetry() and so replace m_onRetry while it runs; the copy
            // keeps the running function and its captures alive.
            auto callback = m_onRetry;
            callback();
        }
    });
    errorLayout->addStretch(1);
    errorLayout->addWidget(m_errorIcon, 0, Qt::AlignCenter);
    errorLayout->addWidget(m_errorText, 0, Qt::AlignCenter);
    errorLayout->addWidget(m_retry, 0, Qt::AlignCenter);
    errorLayout->addStretch(1);
    m_stack->addWidget(m_errorPage);

    m_empty = new QLabel(this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setProperty("role", QStringLiteral("secondary"));
    m_stack->addWidget(m_empty);

    m_contentHolder = new QWidget(this);
    auto* holder = new QVBoxLayout(m_contentHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_contentHolder);

    setContent(content);
    retranslate();
    m_stack->setCurrentIndex(0);
}

AsyncView::~AsyncView() = default;

void AsyncView::setContent(QWidget* content)
{
    // Without this check, passing the current content again would schedule the very widget on
    // display for deletion.
    if (m_content == content)
        return;
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        m_contentHolder->layout()->addWidget(content);
}

void AsyncView::setLanguage(const QString& lang)
{
    m_lang = lang;
    retranslate();
}

void AsyncView::retranslate()
{
    m_retry->setText(Tr::tr(m_lang, QStringLiteral("retry")));
    m_empty->setText(Tr::tr(m_lang, QStringLiteral("noItems")));
    // The key stays empty until the first error, so before that there is no message to translate.
    if (!m_errorKey.isEmpty())
        m_errorText->setText(Tr::tr(m_lang, m_errorKey));
}

void AsyncView::setState(State state)
{
    // m_state starts as Loading, so a first showLoading() emits nothing.
    const bool changed = state != m_state;
    m_state = state;
    m_stack->setCurrentIndex(int(state));
    if (changed)
        emit stateChanged(state);
}

void AsyncView::showLoading()
{
    setState(State::Loading);
}

void AsyncView::showError(std::exception_ptr error)
{
    // This key stays in place for a null pointer and for any exception that isn't an
    // XtreamException; rethrowing is what lets the catch clauses tell the types apart.
    m_errorKey = XtreamException::ConnectionError;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const XtreamException& e) {
        m_errorKey = e.kind();
    } catch (...) {
    }
    m_errorText->setText(Tr::tr(m_lang, m_errorKey));
    setState(State::Error);
}

void AsyncView::showEmpty()
{
    setState(State::Empty);
}

void AsyncView::showContent()
{
    setState(State::Content);
}

QString AsyncView::errorText() const
{
    return m_errorText->text();
}
