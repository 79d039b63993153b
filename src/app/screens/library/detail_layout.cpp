/*
 * Builds the widget tree of a detail page once and refills it from a stored DetailContent.
 * setContent and setLanguage save their value and then call renderContent, which also runs when
 * the layout direction flips, so a redraw needs nothing from the caller. Actions and the extra
 * section are made outside, with actionHost() and extraHost() as parents, and swapped in
 * separately from the content. The backdrop is painted by this widget itself, under a transparent
 * scroll area. whenSettled stands apart and waits for an AsyncView to finish loading.
 */
#include "screens/library/detail_layout.h"

#include "l10n.h"
#include "theme/xt.h"
#include "widgets/browse/async_view.h"
#include "widgets/browse/browse_helpers.h"
#include "widgets/controls/back_button.h"
#include "widgets/controls/clear_layout.h"
#include "widgets/images/image_loader.h"
#include "widgets/images/net_image.h"
#include "widgets/input/focus_tile.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

DetailLayout::DetailLayout(std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // The resizable body takes the viewport's width, so long texts wrap instead of making the page
    // scroll sideways.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the body all lie over this widget, where paintEvent draws
    // the backdrop; an opaque fill in one of them would cover it.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    root->addWidget(m_scroll);

    m_body = new QWidget(m_scroll->viewport());
    m_bodyLayout = new QVBoxLayout(m_body);
    // Asked once, of the parent: margins, poster size and title size stay as chosen here for the
    // life of the widget.
    const bool phone = isPhone(parent);
    m_bodyLayout->setContentsMargins(phone ? 16 : 32, 20, phone ? 16 : 32, 24);
    m_bodyLayout->setSpacing(18);

    auto* backRow = new QHBoxLayout;
    // Its arrow points to the start side, mirrored for right-to-left.
    m_back = new BackButton(m_body);
    m_back->setOnActivate(std::move(onBack));
    backRow->addWidget(m_back);
    backRow->addStretch(1);
    m_bodyLayout->addLayout(backRow);

    auto* row = new QHBoxLayout;
    row->setSpacing(28);
    m_poster = new NetImage(QString(), NetImage::Fit::Cover, QStringLiteral("movie"), m_body);
    m_poster->setRadius(14);
    m_poster->setFixedSize(phone ? QSize(170, 255) : QSize(230, 345));
    row->addWidget(m_poster, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    m_title = new QLabel(m_body);
    m_title->setObjectName(QStringLiteral("detailTitle"));
    m_title->setWordWrap(true);
    QFont tf = m_title->font();
    tf.setPixelSize(phone ? 24 : 32);
    tf.setWeight(QFont::Black);
    m_title->setFont(tf);
    column->addWidget(m_title);
    m_chips = new QWidget(m_body);
    m_chipLayout = new QHBoxLayout(m_chips);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    m_chipLayout->setSpacing(8);
    column->addWidget(m_chips);
    m_facts = new QWidget(m_body);
    m_factLayout = new QVBoxLayout(m_facts);
    m_factLayout->setContentsMargins(0, 0, 0, 0);
    m_factLayout->setSpacing(6);
    column->addWidget(m_facts);
    m_plot = new QLabel(m_body);
    m_plot->setObjectName(QStringLiteral("detailPlot"));
    m_plot->setWordWrap(true);
    m_plot->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    column->addWidget(m_plot);
    m_actions = new QWidget(m_body);
    m_actions->setObjectName(QStringLiteral("detailActions"));
    m_actionLayout = new QHBoxLayout(m_actions);
    m_actionLayout->setContentsMargins(0, 6, 0, 0);
    m_actionLayout->setSpacing(12);
    m_actionLayout->addStretch(1);
    column->addWidget(m_actions);
    column->addStretch(1);
    row->addLayout(column, 1);
    m_bodyLayout->addLayout(row);
    m_bodyLayout->addStretch(1);
    m_scroll->setWidget(m_body);

    connect(ImageLoader::instance(), &ImageLoader::ready, this, [this](const QString& url) {
        // The loader announces images by URL, whoever wanted them, so a repaint is needed only
        // when the one that arrived is this page's backdrop.
        if (url == m_content.backdrop)
            update();
    });
}

DetailLayout::~DetailLayout()
{
    ImageLoader::instance()->releaseAll(this);
}

void DetailLayout::setLanguage(const QString& lang)
{
    if (lang == m_lang)
        return;
    m_lang = lang;
    renderContent();
}

void DetailLayout::setContent(const DetailContent& content)
{
    // The content is stored before it is rendered because renderContent reads m_content, not an
    // argument.
    m_content = content;
    renderContent();
    update();
}

void DetailLayout::renderContent()
{
    // Texts keep to the start side whatever their script (a Latin title in Arabic).
    const Qt::Alignment start = (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    // AlignAbsolute makes Qt take left and right literally. Without it the AlignRight chosen for a
    // right-to-left page would be mirrored back to the left.
    m_title->setAlignment(start | Qt::AlignVCenter);
    m_plot->setAlignment(start | Qt::AlignTop);
    m_poster->setUrl(m_content.poster);
    m_title->setText(m_content.title);

    clearLayout(m_chipLayout, LayoutDisposal::Delete);
    for (const QString& chip : m_content.chips) {
        auto* pill = new QLabel(chip, m_chips);
        pill->setObjectName(QStringLiteral("chip"));
        pill->setStyleSheet(QStringLiteral("QLabel#chip { border: 1px solid palette(mid); border-radius: 12px;"
                                           " padding: 3px 10px; }"));
        m_chipLayout->addWidget(pill);
    }
    m_chipLayout->addStretch(1);
    m_chips->setVisible(!m_content.chips.isEmpty());

    // The old lines are deleted at once, not later: factLines() searches the children of m_facts
    // by name and would otherwise still find them beside the new ones.
    clearLayout(m_factLayout, LayoutDisposal::Delete);
    for (const auto& [key, value] : m_content.facts) {
        if (value.trimmed().isEmpty())
            continue;
        // A key the translation table doesn't have is shown as it is, so a caller can also pass a
        // finished label.
        const QString label = Tr::keys(m_lang).contains(key) ? Tr::tr(m_lang, key) : key;
        auto* line = new QLabel(label + QStringLiteral(": ") + value, m_facts);
        line->setObjectName(QStringLiteral("fact"));
        line->setWordWrap(true);
        line->setAlignment(start | Qt::AlignTop);
        // Caps a fact at two lines of text: with a line spacing of 18 pixels the limit is 18 * 2 +
        // 2 = 38. The plot below is held to six lines in the same way.
        line->setMaximumHeight(line->fontMetrics().lineSpacing() * 2 + 2);
        m_factLayout->addWidget(line);
    }
    // Counts the lines really added, since facts may hold entries whose values are all blank. The
    // chips are judged by their list instead, because their layout always holds a stretch.
    m_facts->setVisible(m_factLayout->count() > 0);

    m_plot->setText(m_content.plot);
    m_plot->setMaximumHeight(m_plot->fontMetrics().lineSpacing() * 6 + 2);
    m_plot->setVisible(!m_content.plot.isEmpty());
}

void DetailLayout::setActions(const QList<QWidget*>& actions)
{
    // Deletion is deferred because an action's own handler can lead to this call, for example by
    // changing a favourite that makes the page render again; deleting the tile at once would
    // destroy it while its code still runs. The stretch at the end is cleared as well and so is
    // added again below.
    clearLayout(m_actionLayout, LayoutDisposal::DeleteLater, actions);
    for (QWidget* action : actions)
        m_actionLayout->addWidget(action);
    m_actionLayout->addStretch(1);
}

QList<QWidget*> DetailLayout::actions() const
{
    QList<QWidget*> widgets;
    for (int i = 0; i < m_actionLayout->count(); ++i) {
        if (QWidget* w = m_actionLayout->itemAt(i)->widget())
            widgets.append(w);
    }
    return widgets;
}

void DetailLayout::setExtra(QWidget* extra)
{
    if (m_extra == extra)
        return;
    if (m_extra)
        m_extra->deleteLater();
    m_extra = extra;
    // The last item of the body layout is the stretch added in the constructor, and the section
    // goes just before it. With the back row, the main row and the stretch the count is 3, so the
    // section gets index 2. A replaced section that still awaits deletion makes the count 4 and
    // the index 3, which is still before the stretch.
    if (extra)
        m_bodyLayout->insertWidget(m_bodyLayout->count() - 1, extra);
}

QString DetailLayout::titleText() const
{
    return m_title->text();
}

QStringList DetailLayout::chipTexts() const
{
    return m_content.chips;
}

QStringList DetailLayout::factLines() const
{
    QStringList lines;
    for (const QLabel* line : m_facts->findChildren<QLabel*>(QStringLiteral("fact"), Qt::FindDirectChildrenOnly))
        lines.append(line->text());
    return lines;
}

QString DetailLayout::plotText() const
{
    // isVisibleTo asks whether the label itself was hidden, not whether the page is on screen, so
    // the text can be read before the page is first shown.
    return m_plot->isVisibleTo(const_cast<DetailLayout*>(this)) ? m_plot->text() : QString();
}

QString DetailLayout::posterUrl() const
{
    return m_poster->url();
}

void DetailLayout::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        renderContent();
}

void DetailLayout::paintEvent(QPaintEvent*)
{
    if (m_content.backdrop.isEmpty())
        return;
    const Xt xt = Xt::of(this);
    QPainter p(this);
    p.setOpacity(xt.dark ? 0.25 : 0.18);
    NetImage::paint(p, QRectF(rect()), m_content.backdrop, NetImage::Fit::Cover, QString(), 0, this, xt, false);
    // The opacity must go back to 1 or the fade would be as faint as the image. Over a dark theme
    // the image keeps 0.25 * (1 - 0.6) = 0.1 of its strength at the start edge, and the fade
    // reaches the plain background colour at the end edge.
    p.setOpacity(1.0);
    QLinearGradient fade(QPointF(0, 0), QPointF(width(), 0));
    QColor start = xt.background;
    start.setAlphaF(0.6);
    fade.setColorAt(0, isRightToLeft() ? xt.background : start);
    fade.setColorAt(1, isRightToLeft() ? start : xt.background);
    p.fillRect(rect(), fade);
}

void whenSettled(AsyncView* view, QObject* context, std::function<void()> done)
{
    if (view->state() != AsyncView::State::Loading) {
        done();
        return;
    }
    // The handler needs its own connection in order to end it, but connect() returns that only
    // after the handler has been made; the shared pointer is filled in afterwards and read when
    // the signal comes.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(view, &AsyncView::stateChanged, context,
                                   [connection, done = std::move(done)](AsyncView::State state) {
                                       if (state == AsyncView::State::Loading)
                                           return;
                                       // Disconnecting comes before done(), so a done() that
                                       // starts another load isn't called a second time when that
                                       // load ends.
                                       QObject::disconnect(*connection);
                                       done();
                                   });
}
