#pragma once

#include "models/series.h"
#include "models/vod_stream.h"
#include "screens/app_context.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTime>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class ClampedLabel;
class FocusTile;
class QFrame;
class QLabel;
class SectionHeader;
class QVBoxLayout;
class CatalogSource;

// A recently added title: a movie or a series.
using AddedTitle = std::variant<VodStream, Series>;

// The greeting's title: the provider's title with every "{name}" replaced by the username
// when it gives one, else "Good evening" from 12:00 local time and "Good morning" before.
QString greetingTitle(const QString& lang, QTime now, const QString& providerTitle, const QString& username);
// The greeting's subtitle: the provider's text (with "{name}" replaced) or "What would you
// like to watch today?", then "  ·  v" and the version.
QString greetingSubtitle(const QString& lang, const QString& providerText, const QString& username);
// The newest titles of the two lists (movies by their added time, series by their last
// change), newest first, at most `limit`.
QList<AddedTitle> newestTitles(const QList<VodStream>& movies, const QList<Series>& series, qsizetype limit = 20);

// The Home section: greeting, the featured (newest) title, shortcuts to the sections and to
// search and favourites, then Last channels, Continue watching (with progress) and Recently
// added. Everything but the recently added list is read from AppState on each render (it
// re-renders whenever AppState notifies); that list is fetched once, 2 seconds after the tab
// is made, through the client's cache. UI thread only.
class HomeTab : public QWidget
{
    Q_OBJECT

public:
    explicit HomeTab(AppContext context, QWidget* parent = nullptr);
    ~HomeTab() override;

    // The recently added titles, once they arrived.
    const std::optional<QList<AddedTitle>>& recentlyAdded() const { return m_added; }
    QString titleText() const;
    QString subtitleText() const;
    FocusTile* banner() const { return m_banner; }
    // The chip tiles, in order ("live", "movie", "series", "favorites").
    QList<FocusTile*> chips() const;
    // A row by id ("lastChannels", "continueWatching", "recentlyAdded"), or null when absent.
    QWidget* row(const QString& id) const;
    // The provider's notice card; hidden while the panel gives no notice.
    QWidget* noticeCard() const;

    // The delay before the recently added titles are fetched.
    static constexpr int kAddedDelayMs = 2000;

signals:
    void rendered();
    // A detail page or the search screen is to be shown; the receiver takes the screen. When
    // nothing is connected, the tab pushes it on the navigator.
    void openRequested(QWidget* screen);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applySpacing();
    void sizeBanner();
    void render();
    void renderBanner();
    void renderRows();
    void renderChips();
    void renderNotice();
    // A resume position was saved: its bars follow in place, the rows are made again only
    // when Continue watching gains or loses a title (or a bar comes or goes).
    void showProgress(const QString& key);
    void openTitle(const AddedTitle& title);
    QString languageCode() const;
    QWidget* makeRow(const QString& id, const QList<QWidget*>& tiles, int height);
    void open(QWidget* screen);
    void loadAdded(std::shared_ptr<CatalogSource> api);
    void showAdded(std::shared_ptr<CatalogSource> api);

    AppContext m_context;
    std::optional<QList<AddedTitle>> m_added;
    std::optional<QString> m_bannerShown; // what the banner was made for
    bool m_phone = false;                 // the page is laid out for a phone-sized window
    QVBoxLayout* m_page = nullptr;
    QPointer<QWidget> m_bannerSide;
    SectionHeader* m_header = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    FocusTile* m_banner = nullptr;
    QWidget* m_chips = nullptr;
    QFrame* m_notice = nullptr;
    QLabel* m_noticeIcon = nullptr;
    QLabel* m_noticeTitle = nullptr;
    ClampedLabel* m_noticeText = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowLayout = nullptr;
};
