/*
 * Builds a header row above a category card and a content pane, and fits them to the window. The
 * constructor creates the widgets first and then calls setPanes(), setLanguage() and applySizes(),
 * which rely on them and can run again later. Search text goes from the field straight to the
 * callback. Sizes depend on whether the window counts as a phone, and the last choice is
 * remembered, so a resize that does not cross that limit changes nothing here.
 */
#include "widgets/browse/browse_layout.h"

#include "l10n.h"
#include "widgets/browse/browse_helpers.h"
#include "theme/icons.h"
#include "widgets/controls/section_header.h"
#include "widgets/images/logo.h"
#include "widgets/input/remote_keys.h"

#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

BrowseLayout::BrowseLayout(const QString& section, std::function<void(const QString&)> onSearch, QWidget* categoryPane,
                           QWidget* contentPane, QWidget* sortButton, bool tvLayout, QWidget* parent)
    : QWidget(parent)
    , m_section(section)
    , m_tvLayout(tvLayout)
    , m_onSearch(std::move(onSearch))
{
    m_root = new QVBoxLayout(this);
    m_root->setSpacing(12);

    m_headerRow = new SectionHeader(false, this);
    m_header = m_headerRow->row();
    m_header->setSpacing(12);
    m_brand = new BrandMark(40, this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    m_header->addWidget(m_brand);
    m_header->addWidget(m_title);
    m_header->addStretch(1);
    if (sortButton)
        m_header->addWidget(sortButton);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setFixedHeight(44);
    m_search->setClearButtonEnabled(true);
    m_search->addAction(Icons::icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    // textChanged also fires when the text is set or cleared from code, so the callback hears of
    // those changes as well as of typing.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_onSearch) {
            // The local copy keeps the callable alive while it runs, even if the callback deletes
            // this frame and m_onSearch with it.
            auto callback = m_onSearch;
            callback(text);
        }
    });
    m_header->addWidget(m_search);
    m_root->addWidget(m_headerRow);

    m_panes = new QHBoxLayout;
    m_card = new QFrame(this);
    m_card->setProperty("role", QStringLiteral("card"));
    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setContentsMargins(10, 12, 10, 10);
    m_cardLayout->setSpacing(8);
    m_caption = new QLabel(m_card);
    QFont captionFont = m_caption->font();
    captionFont.setBold(true);
    captionFont.setPixelSize(15);
    m_caption->setFont(captionFont);
    m_caption->setContentsMargins(6, 0, 6, 0);
    m_cardLayout->addWidget(m_caption);
    // Added before any content pane, which puts the card on the start side; in a right-to-left
    // layout that is the right.
    m_panes->addWidget(m_card);
    m_root->addLayout(m_panes, 1);

    setPanes(categoryPane, contentPane);

    setLanguage(m_lang);
    applySizes();
}

void BrowseLayout::setPanes(QWidget* categoryPane, QWidget* contentPane)
{
    // Null leaves an earlier pane in place, so the two can arrive in separate calls. Adding a pane
    // to the layout also makes the card or this frame its parent.
    if (categoryPane) {
        m_categoryPane = categoryPane;
        m_cardLayout->addWidget(categoryPane, 1);
    }
    if (contentPane) {
        m_contentPane = contentPane;
        m_panes->addWidget(contentPane, 1);
    }
    // Back in the search field returns to the results, or to the categories when there are none.
    RemoteKeys::setSearchField(m_search, {m_contentPane, m_categoryPane});
}

void BrowseLayout::setLanguage(const QString& lang)
{
    m_lang = lang;
    // A section other than "movie" and "series" is treated as live television, here and for the
    // hint below.
    const QString titleKey = m_section == QLatin1String("movie")    ? QStringLiteral("movies")
                           : m_section == QLatin1String("series") ? QStringLiteral("series")
                                                                  : QStringLiteral("live");
    const QString hintKey = m_section == QLatin1String("movie")    ? QStringLiteral("searchMovies")
                          : m_section == QLatin1String("series") ? QStringLiteral("searchSeries")
                                                                 : QStringLiteral("searchChannels");
    m_title->setText(Tr::tr(lang, titleKey));
    m_search->setPlaceholderText(Tr::tr(lang, hintKey));
    m_caption->setText(Tr::tr(lang, QStringLiteral("categories")));
}

void BrowseLayout::setAccountButton(QWidget* button)
{
    // Deferred deletion lets the old button finish a signal it may be emitting. Passing null just
    // removes the button.
    if (m_account)
        m_account->deleteLater();
    m_account = button;
    if (button)
        m_header->addWidget(button);
}

void BrowseLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applySizes();
}

void BrowseLayout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The constructor may have measured a provisional size, before the frame was placed in its
    // final window, so the choice is made again on showing.
    applySizes();
}

void BrowseLayout::applySizes()
{
    const bool phone = isPhone(this);
    // m_appliedPhone starts at -1, which equals neither 0 nor 1, so the first call goes through.
    // Going from 1280 x 720 to 1280 x 650 returns here; going on to 1280 x 590 applies the phone
    // sizes.
    if (m_appliedPhone == int(phone))
        return;
    m_appliedPhone = int(phone);
    // The shell lays its tab bar out beneath the page: the panes run down to it. The side
    // rail of the TV layout leaves the bottom to the panes, which keep a margin from the edge.
    const int side = SectionHeader::pageSide(phone);
    m_root->setContentsMargins(side, SectionHeader::pageTop(phone), side, m_tvLayout ? 16 : 0);
    m_headerRow->setPhone(phone);
    m_brand->setFixedHeight(phone ? 30 : 40);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(phone ? 20 : 26);
    m_title->setFont(titleFont);
    m_search->setFixedWidth(phone ? 210 : 360);
    m_card->setFixedWidth(phone ? 230 : 320);
    m_panes->setSpacing(phone ? 12 : 18);
}
