/*
 * Lays out one download's row once and then rewrites its contents in place. The constructor takes
 * just the task id and the poster from the entry; title, subtitle, status, bar and icon stay blank
 * until setEntry() is called, so a new row needs that call before it is shown. Later calls reuse
 * the same widgets, and the poster stays the one given at construction.
 */
#include "screens/downloads/download_row.h"

#include "screens/downloads/download_texts.h"
#include "screens/downloads/row_tiles.h"
#include "theme/icons.h"
#include "theme/xt.h"
#include "widgets/controls/clamped_label.h"
#include "widgets/controls/progress_bar.h"
#include "widgets/images/net_image.h"
#include "widgets/input/focus_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

DownloadRow::DownloadRow(const Download& entry, QWidget* parent)
    : QWidget(parent)
    , m_taskId(entry.task.taskId)
{
    setObjectName(QStringLiteral("download_") + m_taskId);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);

    // The callback is tested when the tile is activated, not here, so the owner can set onActivate
    // after construction or leave it empty. The bin works the same way with onDelete.
    m_tile = makeRowTile(this, QStringLiteral("downloadRow"), [this] {
        if (onActivate)
            onActivate();
    });
    auto* content = new QWidget(m_tile);
    auto* contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(14);
    m_poster = new NetImage(entry.meta.value(QStringLiteral("image")), NetImage::Fit::Cover, QStringLiteral("movie"),
                            content);
    m_poster->setRadius(8);
    m_poster->setFixedSize(64, 92);
    contentLayout->addWidget(m_poster);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // This stretch and the matching one after the bar centre the texts vertically, also when the
    // subtitle or the bar is hidden.
    texts->addStretch(1);
    // Title and subtitle at the start side whatever their script.
    m_title = new ClampedLabel(1, content);
    m_title->setObjectName(QStringLiteral("downloadTitle"));
    QFont tf = m_title->font();
    tf.setBold(true);
    tf.setPixelSize(16);
    m_title->setFont(tf);
    // A minimum of one pixel lets the title shrink with the row, so a long title does not force
    // the row wider.
    m_title->setMinimumWidth(1);
    texts->addWidget(m_title);
    m_subtitle = new ClampedLabel(1, content);
    m_subtitle->setObjectName(QStringLiteral("downloadSubtitle"));
    texts->addWidget(m_subtitle);
    m_status = new QLabel(content);
    m_status->setObjectName(QStringLiteral("downloadStatus"));
    QFont sf = m_status->font();
    sf.setBold(true);
    m_status->setFont(sf);
    texts->addWidget(m_status);
    m_bar = new ProgressBar(0, content);
    m_bar->setObjectName(QStringLiteral("downloadProgress"));
    texts->addWidget(m_bar);
    texts->addStretch(1);
    contentLayout->addLayout(texts, 1);
    m_icon = new QLabel(content);
    m_icon->setFont(Icons::font(28));
    contentLayout->addWidget(m_icon);
    m_tile->setChild(content);
    line->addWidget(m_tile, 1);

    m_delete = makeDeleteTile(this, QStringLiteral("deleteDownload"), [this] {
        if (onDelete)
            onDelete();
    });
    line->addWidget(m_delete, 0, Qt::AlignVCenter);
}

void DownloadRow::setEntry(const Download& entry, const QString& lang)
{
    const QString title = entry.title();
    // The tooltip doubles as a record of the title last shown, so an unchanged title is not set
    // again.
    if (m_title->toolTip() != title) {
        m_title->setToolTip(title);
        m_title->setFullText(title);
    }
    m_subtitle->setFullText(entry.subtitle());
    m_subtitle->setVisible(!entry.subtitle().isEmpty());
    const Xt xt = Xt::of(this);
    const QString status = downloadStatusLine(entry, lang);
    m_status->setText(status);
    const QString colour = QStringLiteral("color: %1;").arg((downloadFailed(entry) ? xt.error : xt.accent).name());
    // Setting a style sheet makes Qt work out the label's style again, so it is skipped while the
    // colour stays the same, as it does through most progress updates.
    if (m_status->styleSheet() != colour)
        m_status->setStyleSheet(colour);
    const bool complete = entry.status == DownloadStatus::Complete;
    m_bar->setVisible(!complete);
    m_bar->setFraction(entry.progress);
    m_iconName = downloadRowIcon(entry);
    m_icon->setText(Icons::glyph(m_iconName));
    // Screen readers get one sentence for the whole tile, in the form "title, subtitle, status";
    // an empty subtitle is left out together with its comma.
    QString accessible = title;
    if (!entry.subtitle().isEmpty())
        accessible += QStringLiteral(", ") + entry.subtitle();
    m_tile->setAccessibleName(accessible + QStringLiteral(", ") + status);
}

QString DownloadRow::statusText() const
{
    return m_status->text();
}

bool DownloadRow::progressShown() const
{
    // isHidden() reports the bar's own setting, whereas isVisible() would also be false whenever
    // the row or its window is not on screen.
    return !m_bar->isHidden();
}
