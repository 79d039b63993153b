#pragma once

#include "services/xtream_exception.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;
class BusySpinner;

// The loading / error / empty wrapper of a pane. It holds the pane's content widget for its
// whole life; a pending result is awaited and handed to a builder that updates the content
// in place (so the content keeps its scroll position and focus between results).
//
//   not finished      a centred spinner
//   failed            cloud-off icon, the message (the XtreamException's own key, any other
//                     error "connectionError", through Tr) and a "retry" button
//   empty (optional)  "noItems"
//   otherwise         the content
//
// A newer pending result replaces an older one: the older one's outcome is dropped.
// UI thread only.
class AsyncView : public QWidget
{
    Q_OBJECT

public:
    enum class State { Loading, Error, Empty, Content };
    Q_ENUM(State)

    explicit AsyncView(QWidget* content = nullptr, QWidget* parent = nullptr);
    ~AsyncView() override;

    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    // Where the content goes: content made with this as its parent is not moved by
    // setContent() (moving a built widget tree restyles all of it again).
    QWidget* contentHost() const { return m_contentHolder; }
    void setOnRetry(std::function<void()> callback) { m_onRetry = std::move(callback); }
    // "ar" or "en".
    void setLanguage(const QString& lang);

    // Awaits the task: builder(result) then Content, or Empty when isEmpty(result), or Error.
    template <typename T>
    void setPending(QCoro::Task<T> task, std::function<void(const T&)> builder,
                    std::function<bool(const T&)> isEmpty = {})
    {
        const quint64 generation = ++m_generation;
        QCoro::Task<> running = awaitTask<T>(QPointer<AsyncView>(this), generation, std::move(task),
                                          std::move(builder), std::move(isEmpty));
        Q_UNUSED(running);
        // A result that is already there (a cached list, a local one) is shown without a
        // spinner in between, so the content keeps its focus.
        if (m_settled != generation)
            showLoading();
    }
    // Drops whatever is pending (its outcome will be ignored).
    void cancelPending() { ++m_generation; }

    void showLoading();
    void showError(std::exception_ptr error);
    void showEmpty();
    void showContent();

    State state() const { return m_state; }
    // The message shown in the error state.
    QString errorText() const;
    QPushButton* retryButton() const { return m_retry; }

signals:
    void stateChanged(AsyncView::State state);

private:
    template <typename T>
    static QCoro::Task<> awaitTask(QPointer<AsyncView> self, quint64 generation, QCoro::Task<T> task,
                                std::function<void(const T&)> builder, std::function<bool(const T&)> isEmpty)
    {
        std::exception_ptr error;
        std::optional<T> value;
        try {
            value = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self || self->m_generation != generation)
            co_return;
        self->m_settled = generation;
        if (error) {
            self->showError(error);
            co_return;
        }
        if (isEmpty && isEmpty(*value)) {
            self->showEmpty();
            co_return;
        }
        if (builder)
            builder(*value);
        if (self && self->m_generation == generation)
            self->showContent();
    }

    void setState(State state);
    void retranslate();

    QStackedLayout* m_stack = nullptr;
    BusySpinner* m_spinner = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_errorIcon = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_contentHolder = nullptr;
    std::function<void()> m_onRetry;
    QString m_lang = QStringLiteral("en");
    QString m_errorKey;
    State m_state = State::Loading;
    quint64 m_generation = 0;
    quint64 m_settled = 0; // the generation whose outcome is shown
};
