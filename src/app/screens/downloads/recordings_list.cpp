/*
 * Turns the store's recordings into rows and sends what is pressed on a row back to the player or
 * the store. The store's and the settings' signals both end in render, which refreshes the rows in
 * place while the ids and their order are the same and rebuilds them otherwise. The rows'
 * callbacks keep only an id and look the recording up again before play or confirmDelete runs.
 * Nothing but render adds or removes a row, so a deletion goes to the store and the list waits to
 * hear of it.
 */
#include "screens/downloads/recordings_list.h"

#include "l10n.h"
#include "screens/downloads/recording_row.h"
#include "screens/navigator.h"
#include "screens/player/player_route.h"
#include "services/recording/recording_store.h"
#include "services/settings.h"
#include "services/task_runner.h"
#include "widgets/input/focus_tile.h"

#include <QLabel>
#include <QMetaMethod>
#include <QPointer>
#include <QVBoxLayout>

RecordingsList::RecordingsList(AppContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("recordingsList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(12);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("recordingsHeading"));
    QFont hf = m_heading->font();
    hf.setPixelSize(20);
    hf.setBold(true);
    m_heading->setFont(hf);
    layout->addWidget(m_heading);
    // Created without a parent: addLayout below gives it to the outer layout. Rows have a layout
    // of their own, so rebuilding them never moves the heading or the archive area.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(12);
    layout->addLayout(m_rowsLayout);
    m_archive = new QWidget(this);
    m_archive->setObjectName(QStringLiteral("archiveDownloads"));
    auto* archive = new QVBoxLayout(m_archive);
    archive->setContentsMargins(0, 0, 0, 0);
    archive->setSpacing(12);
    m_archive->hide();
    layout->addWidget(m_archive);
    if (m_context.recordings)
        connect(m_context.recordings, &RecordingStore::recordingsChanged, this, &RecordingsList::render);
    if (m_context.settings)
        connect(m_context.settings, &Settings::changed, this, &RecordingsList::render);
    // Must come last, because render uses the heading, the rows layout and the archive flag.
    render();
}

void RecordingsList::setArchiveShown(bool shown)
{
    if (m_archiveShown == shown)
        return;
    // Set before render, which reads the flag to decide whether the whole section is visible.
    m_archiveShown = shown;
    m_archive->setVisible(shown);
    render();
}

QString RecordingsList::language() const
{
    return Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QString());
}

void RecordingsList::render()
{
    const QString lang = language();
    const QList<Recording> list = m_context.recordings ? m_context.recordings->recordings() : QList<Recording>();
    m_heading->setText(Tr::tr(lang, QStringLiteral("recordings")));
    // With no recordings but archive rows shown, the section stays visible and only the recordings
    // part is empty.
    setVisible(!list.isEmpty() || m_archiveShown);

    // The sizes are compared first, so m_rows[i] is in range in the loop. Rows a, b against a list
    // b, a count as different and are rebuilt.
    bool same = list.size() == m_rows.size();
    for (int i = 0; same && i < list.size(); ++i)
        same = m_rows[i]->recordingId() == list[i].id;
    if (same) {
        // Updating in place keeps the widgets, and with them the focus, when only a size, a title
        // or the language changed.
        for (int i = 0; i < list.size(); ++i)
            m_rows[i]->setRecording(list[i], lang);
        return;
    }
    // The focused row keeps the focus; when it went, its neighbour takes it.
    int focusedIndex = -1;
    QString focusedId;
    // Read before the old rows are hidden, since hiding a focused widget takes its focus away.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i]->tile()->hasFocus() || m_rows[i]->deleteTile()->hasFocus()) {
            focusedIndex = i;
            focusedId = m_rows[i]->recordingId();
        }
    }
    // Deletion is deferred because render may run while one of these rows is still handling an
    // event. Hiding keeps the old row from being seen until then.
    for (RecordingRow* row : m_rows) {
        m_rowsLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    for (const Recording& r : list) {
        auto* row = new RecordingRow(r, this);
        // The callbacks capture a copy of the id, as r refers into a list that ends with this
        // call.
        const QString id = r.id;
        row->onActivate = [this, id] {
            if (m_context.recordings) {
                if (const std::optional<Recording> current = m_context.recordings->byId(id))
                    play(*current);
            }
        };
        row->onDelete = [this, id] {
            if (m_context.recordings) {
                if (const std::optional<Recording> current = m_context.recordings->byId(id))
                    confirmDelete(*current);
            }
        };
        row->setRecording(r, lang);
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
    // If no row had the focus, it is left where it is and not pulled into this list.
    if (focusedIndex < 0 || m_rows.isEmpty())
        return;
    RecordingRow* target = nullptr;
    for (RecordingRow* row : m_rows) {
        if (row->recordingId() == focusedId)
            target = row;
    }
    // The old index now points at the row that moved up, or at the last one. With rows a, b, c and
    // c gone, min(2, 1) gives b; with b gone, min(1, 1) gives c.
    if (!target)
        target = m_rows.value(qMin(focusedIndex, int(m_rows.size()) - 1));
    // The main tile takes the focus even when the bin had it, so a repeated OK does not land on
    // the next row's bin.
    target->tile()->setFocus(Qt::OtherFocusReason);
}

PlayItem RecordingsList::playItem(const Recording& r)
{
    PlayItem item;
    // Channel "One" with title "News" gives "One - News"; without a title it is just "One".
    item.title = r.title.isEmpty() ? r.channelName : r.channelName + QStringLiteral(" - ") + r.title;
    item.url = r.path;
    return item;
}

void RecordingsList::play(const Recording& r)
{
    if (r.path.isEmpty() || r.size <= 0) {
        if (m_context.navigator)
            m_context.navigator->showMessage(Tr::tr(language(), QStringLiteral("recordingNoData")));
        return;
    }
    // With a listener the choice of player is left to it; otherwise the route is opened from here,
    // so the file is not played twice.
    if (isSignalConnected(QMetaMethod::fromSignal(&RecordingsList::playRequested)))
        emit playRequested({playItem(r)}, 0);
    else
        runDetached(playerRoute(m_context, {playItem(r)}, 0, false, std::nullopt));
}

void RecordingsList::confirmDelete(const Recording& r)
{
    Navigator* navigator = m_context.navigator;
    RecordingStore* store = m_context.recordings;
    if (!navigator || !store)
        return;
    const QString lang = language();
    const QStringList buttons{Tr::tr(lang, QStringLiteral("cancel")), Tr::tr(lang, QStringLiteral("delete"))};
    // Copied because the answer comes after this call, when r may be gone. The callback uses the
    // store and the id and nothing of this list.
    const QString id = r.id;
    const QString what = r.title.isEmpty() ? r.channelName : r.title;
    // The buttons are cancel at 0 and delete at 1, and the last argument puts the focus on delete.
    // Any answer other than 1 leaves the recording alone.
    runFor(store, navigator->showDialog(Tr::tr(lang, QStringLiteral("recordingDeleteTitle")), what, buttons, 1),
           [store, id](int choice) {
               if (choice == 1)
                   store->remove(id);
           });
}
