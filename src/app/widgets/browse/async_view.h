#pragma once

#include "services/xtream_exception.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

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
        // The outcome holds the failure too, so nothing is lost when the view is gone.
        QCoro::connect(outcomeOf<T>(std::move(task)), this,
                       [this, generation, builder = std::move(builder), isEmpty = std::move(isEmpty)](
                           Outcome<T> outcome) { settle<T>(generation, std::move(outcome), builder, isEmpty); });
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
    struct Outcome
    {
        std::optional<T> value;
        std::exception_ptr error;
    };

    template <typename T>
    static QCoro::Task<Outcome<T>> outcomeOf(QCoro::Task<T> task)
    {
        Outcome<T> outcome;
        try {
            outcome.value = co_await std::move(task);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        co_return outcome;
    }

    template <typename T>
    void settle(quint64 generation, Outcome<T> outcome, const std::function<void(const T&)>& builder,
                const std::function<bool(const T&)>& isEmpty)
    {
        if (m_generation != generation)
            return;
        m_settled = generation;
        if (outcome.error) {
            showError(outcome.error);
            return;
        }
        if (isEmpty && isEmpty(*outcome.value)) {
            showEmpty();
            return;
        }
        if (builder) {
            // The builder may close the screen that holds this view.
            QPointer<AsyncView> self(this);
            builder(*outcome.value);
            if (!self)
                return;
        }
        if (m_generation == generation)
            showContent();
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
