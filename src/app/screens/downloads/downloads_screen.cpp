/*
 * Builds the Downloads page once in the constructor and from then on lets render() bring it up to
 * date. Each change notice from the downloads, the recordings store or the settings leads to
 * render(), which puts the entries in display order and either updates the rows in place or hands
 * over to rebuildRows(). Rows keep only a task id: when one is activated or its bin is pressed,
 * entryOf() fetches the entry as it stands then, and activate() or confirmDelete() works on that.
 * m_rows mirrors the displayed order across two parent widgets, the list itself and the archive
 * area inside the recordings, and the focus handling depends on that order.
 */
#include "screens/downloads/downloads_screen.h"

#include "l10n.h"
#include "screens/account/account_button.h"
#include "screens/downloads/download_row.h"
#include "screens/downloads/download_texts.h"
#include "screens/downloads/recording_row.h"
#include "screens/downloads/recordings_list.h"
#include "screens/guide/archive_download.h"
#include "screens/navigator.h"
#include "screens/player/player_route.h"
#include "screens/tv_layout.h"
#include "services/app_state.h"
#include "services/downloads.h"
#include "services/recording/recording_store.h"
#include "services/settings.h"
#include "services/task_runner.h"
#include "theme/xt.h"
#include "widgets/browse/browse_helpers.h"
#include "widgets/controls/section_header.h"
#include "widgets/images/logo.h"
#include "widgets/input/focus_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kMaxWidth = 900;

bool isArchive(const Download& entry)
{
    return isArchiveDownloadKey(entry.key());
}
} // namespace

DownloadsScreen::DownloadsScreen(AppContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("downloadsScreen"));
    const bool phone = isPhone(parent);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // the rows take the focus; the area would show none
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's size, so the stretch at the bottom of the column takes up
    // the spare height.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll->viewport());
    // The header sits where every section's does; the list under it is a centred column.
    auto* pageLayout = new QVBoxLayout(page);
    const int side = SectionHeader::pageSide(phone);
    pageLayout->setContentsMargins(side, SectionHeader::pageTop(phone), side, tabBarSpace(context.state) + 12);
    pageLayout->setSpacing(phone ? 14 : 20);
    auto* headerRow = new SectionHeader(phone, page);
    pageLayout->addWidget(headerRow);
    auto* centre = new QHBoxLayout;
    pageLayout->addLayout(centre, 1);
    auto* column = new QWidget(page);
    column->setObjectName(QStringLiteral("downloadsColumn"));
    column->setMaximumWidth(kMaxWidth);
    // The side stretches have factor 0 and the column 1, so the column gets the width first and
    // the sides share what is left over its maximum. With 1300 pixels inside the margins the
    // column is 900 wide with 200 on each side; with 700 it fills them all.
    centre->addStretch(0);
    centre->addWidget(column, 1);
    centre->addStretch(0);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(phone ? 14 : 20);

    QHBoxLayout* header = headerRow->row();
    auto* brand = new BrandMark(phone ? 30 : 40, headerRow);
    if (context.state) {
        brand->setLogoUrl(context.state->brandLogo());
        // Either signal can arrive with the logo unchanged, so the URL is compared before it is
        // set again. The brand mark is the context object of both connections, which therefore end
        // when it is destroyed.
        const auto followBrand = [brand, state = context.state] {
            if (brand->logoUrl() != state->brandLogo())
                brand->setLogoUrl(state->brandLogo());
        };
        connect(context.state->panelSync(), &PanelSync::resellersChanged, brand, followBrand);
        connect(context.state->accountStore(), &AccountStore::currentChanged, brand, followBrand);
    }
    header->addWidget(brand);
    m_title = new QLabel(headerRow);
    m_title->setObjectName(QStringLiteral("downloadsTitle"));
    QFont tf = m_title->font();
    tf.setPixelSize(phone ? 22 : 28);
    tf.setWeight(QFont::Black);
    m_title->setFont(tf);
    header->addWidget(m_title, 1);
    header->addWidget(new AccountButton(context, headerRow), 0, Qt::AlignVCenter);

    m_empty = new QLabel(column);
    m_empty->setObjectName(QStringLiteral("noDownloads"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(0, 60, 0, 60);
    layout->addWidget(m_empty);

    m_list = new QWidget(column);
    m_list->setObjectName(QStringLiteral("downloadList"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(12);
    layout->addWidget(m_list);
    // Without a store m_recordings stays null, and render() and rebuildRows() then treat archive
    // programmes as ordinary downloads in m_list.
    if (context.recordings) {
        m_recordings = new RecordingsList(context, column);
        layout->addWidget(m_recordings);
    }

    m_hint = new QLabel(column);
    m_hint->setObjectName(QStringLiteral("downloadsHint"));
    m_hint->setWordWrap(true);
    QFont hf = m_hint->font();
    hf.setPixelSize(12);
    m_hint->setFont(hf);
    layout->addWidget(m_hint);
    layout->addStretch(1);
    scroll->setWidget(page);

    if (context.downloads)
        connect(context.downloads, &Downloads::changed, this, &DownloadsScreen::render);
    if (context.recordings)
        connect(context.recordings, &RecordingStore::recordingsChanged, this, &DownloadsScreen::render);
    if (context.settings)
        connect(context.settings, &Settings::changed, this, &DownloadsScreen::render);
    // The first drawing comes last because render() uses the labels, the list and its layout
    // without checking them for null.
    render();
}

DownloadsScreen::~DownloadsScreen() = default;

QString DownloadsScreen::language() const
{
    return Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QString());
}

// Gives a copy of the entry as it is now, or nothing once it has been removed. Callers must expect
// the empty result, because a row's callback can outlast its entry.
std::optional<Download> DownloadsScreen::entryOf(const QString& taskId) const
{
    if (!m_context.downloads)
        return std::nullopt;
    for (const Download& entry : m_context.downloads->list()) {
        if (entry.task.taskId == taskId)
            return entry;
    }
    return std::nullopt;
}

// Works out the whole page from the current state, so it can be called at any time and as often as
// needed. The texts are set again on each call, which is how a change of language takes effect.
void DownloadsScreen::render()
{
    const QString lang = language();
    // The movies and episodes first, then (under the recordings) the archive's programmes:
    // the rows in the order they are seen, so the focus moves through them in turn.
    QList<Download> list;
    // Counts the archive programmes at the tail of the list. With three films and two programmes
    // the list has 5 entries, films is 3 and archived is 2.
    qsizetype archived = 0;
    if (m_context.downloads) {
        // Two passes over the same list keep the manager's order within each group. Without
        // m_recordings the first pass takes every entry and the second none, so archived stays 0.
        for (const Download& entry : m_context.downloads->list())
            if (!m_recordings || !isArchive(entry))
                list.append(entry);
        const qsizetype films = list.size();
        for (const Download& entry : m_context.downloads->list())
            if (m_recordings && isArchive(entry))
                list.append(entry);
        archived = list.size() - films;
    }
    m_title->setText(Tr::tr(lang, QStringLiteral("downloads")));
    m_empty->setText(Tr::tr(lang, QStringLiteral("noDownloads")));
    m_hint->setText(Tr::tr(lang, QStringLiteral("downloadsHint")));
    const QString dimmed = QStringLiteral("color: %1;").arg(Xt::of(this).secondaryText.name());
    // Setting a style sheet makes Qt restyle the widget even when the text is the same, and
    // render() runs on each download notice.
    if (m_hint->styleSheet() != dimmed)
        m_hint->setStyleSheet(dimmed);
    if (m_recordings)
        m_recordings->setArchiveShown(archived > 0);
    const bool recordings = m_recordings && !m_recordings->rows().isEmpty();
    m_empty->setVisible(list.isEmpty() && !recordings);
    // Only the case without any download is handled here; otherwise rebuildRows() gives the first
    // focus. Both share m_focusedOnce, so the section claims the focus once and later changes do
    // not pull it back to the top.
    if (list.isEmpty() && recordings && !m_focusedOnce) {
        // With no downloads the first recording has the focus when the section opens.
        m_focusedOnce = true;
        m_recordings->rows().first()->tile()->setAutofocus(true);
        // During the constructor the screen is not visible yet, so only the autofocus mark is set.
        // The direct call serves a recording that turns up while the section is already open.
        if (isVisible())
            m_recordings->rows().first()->tile()->setFocus(Qt::OtherFocusReason);
    }
    m_hint->setVisible(!list.isEmpty());
    // Archive rows sit in another area, so they do not count here: with two programmes and no
    // film, 2 > 2 is false and the empty list takes no space.
    m_list->setVisible(list.size() > archived);

    // The ids are compared position by position, so a changed order leads to a rebuild just as an
    // added or removed entry does. A mere change of progress or state leaves the ids equal and
    // keeps the row widgets, and with them the focus.
    bool same = list.size() == m_rows.size();
    for (int i = 0; same && i < list.size(); ++i)
        same = m_rows[i]->taskId() == list[i].task.taskId;
    if (!same) {
        rebuildRows(list, lang);
        return;
    }
    for (int i = 0; i < list.size(); ++i)
        m_rows[i]->setEntry(list[i], lang);
}

// Replaces all the rows, then restores the focus by what was noted beforehand. The new m_rows
// follows the order of the list exactly, which the comparison in render() relies on.
void DownloadsScreen::rebuildRows(const QList<Download>& list, const QString& lang)
{
    // Where the focus was: which row, and whether on its bin.
    int focusedIndex = -1;
    bool onBin = false;
    // This has to be read before the old rows are hidden, because Qt moves the focus away from a
    // widget that is hidden.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i]->tile()->hasFocus())
            focusedIndex = i;
        else if (m_rows[i]->deleteTile()->hasFocus())
            focusedIndex = i, onBin = true;
    }
    const QString focusedId = focusedIndex >= 0 ? m_rows[focusedIndex]->taskId() : QString();

    // The old rows live until control returns to the event loop. Taking them out of their layout
    // and hiding them now keeps them from showing beside their replacements. The layout is reached
    // through the parent because rows have two different parents.
    for (DownloadRow* row : m_rows) {
        if (QLayout* layout = row->parentWidget()->layout())
            layout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    for (const Download& entry : list) {
        // The chosen area must already have a layout, as the row is added to it without a check.
        QWidget* area = m_recordings && isArchive(entry) ? m_recordings->archiveArea() : m_list;
        auto* row = new DownloadRow(entry, area);
        const QString taskId = entry.task.taskId;
        // The callbacks capture the id and not the entry, whose state would be out of date after
        // the next setEntry().
        row->onActivate = [this, taskId] { activate(taskId); };
        row->onDelete = [this, taskId] {
            if (const std::optional<Download> current = entryOf(taskId))
                confirmDelete(*current);
        };
        row->setEntry(entry, lang);
        area->layout()->addWidget(row);
        m_rows.append(row);
    }
    // The code below needs at least one row. Leaving here also keeps m_focusedOnce as it is, so
    // the first row to appear later can still take the focus.
    if (m_rows.isEmpty())
        return;
    if (!m_focusedOnce) {
        // The first row has the focus when the section opens.
        m_focusedOnce = true;
        m_rows.first()->tile()->setAutofocus(true);
        if (isVisible())
            m_rows.first()->tile()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The focus was on something other than a download row, and a rebuild must not take it from
    // there.
    if (focusedIndex < 0)
        return;
    // The same entry keeps the focus; when it went, its neighbour takes it.
    DownloadRow* target = nullptr;
    for (DownloadRow* row : m_rows) {
        if (row->taskId() == focusedId)
            target = row;
    }
    if (!target)
        target = m_rows.value(qMin(focusedIndex, int(m_rows.size()) - 1));
    // The bin gets the focus back only for the same entry. A neighbour is focused on its main
    // tile, so that pressing again does not ask to delete a different download.
    FocusTile* tile = onBin && target->taskId() == focusedId ? target->deleteTile() : target->tile();
    tile->setFocus(Qt::OtherFocusReason);
}

void DownloadsScreen::activate(const QString& taskId)
{
    const std::optional<Download> entry = entryOf(taskId);
    if (!entry || !m_context.downloads)
        return;
    switch (downloadRowAction(*entry)) {
    case DownloadAction::Play:
        play(*entry);
        break;
    case DownloadAction::Pause:
        m_context.downloads->pause(*entry);
        break;
    case DownloadAction::Resume:
        m_context.downloads->resume(*entry);
        break;
    case DownloadAction::Start:
    case DownloadAction::None:
        break;
    }
}

// A subtitle is added to the title after a dash, and the file's path serves as the URL. The
// progress key is the one play() uses to look up the saved position.
PlayItem DownloadsScreen::playItem(const Download& entry)
{
    PlayItem item;
    item.title = entry.subtitle().isEmpty() ? entry.title() : entry.title() + QStringLiteral(" - ") + entry.subtitle();
    item.url = entry.path;
    item.progressKey = entry.progressKey();
    return item;
}

void DownloadsScreen::play(const Download& entry)
{
    // Stays unset without app state, without a progress key or with no saved progress.
    std::optional<std::chrono::milliseconds> start;
    if (m_context.state && !entry.progressKey().isEmpty()) {
        if (const std::optional<Progress> saved = m_context.state->progressOf(entry.progressKey()))
            start = saved->position();
    }
    // A connected receiver takes over playback completely, so the player is never opened twice for
    // one request.
    if (isSignalConnected(QMetaMethod::fromSignal(&DownloadsScreen::playRequested)))
        emit playRequested({playItem(entry)}, 0, start);
    else
        runDetached(playerRoute(m_context, {playItem(entry)}, 0, false, start));
}

// The entry is taken by value because the answer arrives after this function has returned, when
// the caller's copy may be gone.
void DownloadsScreen::confirmDelete(Download entry)
{
    Navigator* navigator = m_context.navigator;
    Downloads* downloads = m_context.downloads;
    if (!navigator || !downloads)
        return;
    const QString lang = language();
    // The position is the answer: 0 is cancel and 1 is delete. Any other result leaves the
    // download alone.
    const QStringList buttons{Tr::tr(lang, QStringLiteral("cancel")), Tr::tr(lang, QStringLiteral("delete"))};
    // The answer counts while the downloads are there, whether or not this screen still is.
    runFor(downloads, navigator->showDialog(Tr::tr(lang, QStringLiteral("deleteDownload")), entry.title(), buttons, 1),
           [downloads, entry](int choice) {
               if (choice == 1)
                   downloads->remove(entry);
           });
}
