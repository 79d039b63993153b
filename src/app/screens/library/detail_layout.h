#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class AsyncView;
class FocusTile;
class NetImage;
class QBoxLayout;
class QLabel;
class QScrollArea;

// What a detail page shows about its title.
struct DetailContent
{
    QString backdrop; // may be empty
    QString poster;
    QString title;
    QStringList chips;
    // Localisation key → value, in order; lines with an empty value are left out.
    QList<QPair<QString, QString>> facts;
    QString plot;
};

// Calls done() once, as soon as the view is no longer loading (at once when it is not);
// nothing is called after context is gone.
void whenSettled(AsyncView* view, QObject* context, std::function<void()> done);

// The shared frame of the movie and series detail pages, in a vertically scrolling page: the
// backdrop behind everything (faint, faded towards the end side), a back button, the poster
// beside the title, chips, facts, plot and the row of actions, and an optional extra section
// below (seasons and episodes). UI thread only.
class DetailLayout : public QWidget
{
    Q_OBJECT

public:
    explicit DetailLayout(std::function<void()> onBack, QWidget* parent = nullptr);
    ~DetailLayout() override;

    void setContent(const DetailContent& content);
    // "ar" or "en": the fact labels.
    void setLanguage(const QString& lang);
    // Replaces the action widgets (the old ones are deleted); they are made with
    // actionHost() as their parent.
    void setActions(const QList<QWidget*>& actions);
    QWidget* actionHost() const { return m_actions; }
    // The action widgets shown, in order.
    QList<QWidget*> actions() const;
    // The section under the row (the layout takes it); null removes it.
    void setExtra(QWidget* extra);
    QWidget* extraHost() const { return m_body; }

    FocusTile* backButton() const { return m_back; }
    QString titleText() const;
    QStringList chipTexts() const;
    // The fact lines as shown ("Genre: Drama").
    QStringList factLines() const;
    QString plotText() const;
    QString posterUrl() const;
    QString backdropUrl() const { return m_content.backdrop; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void renderContent();

    DetailContent m_content;
    QString m_lang = QStringLiteral("en");
    FocusTile* m_back = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QBoxLayout* m_bodyLayout = nullptr;
    NetImage* m_poster = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_chips = nullptr;
    QBoxLayout* m_chipLayout = nullptr;
    QWidget* m_facts = nullptr;
    QBoxLayout* m_factLayout = nullptr;
    QLabel* m_plot = nullptr;
    QWidget* m_actions = nullptr;
    QBoxLayout* m_actionLayout = nullptr;
    QWidget* m_extra = nullptr;
};
