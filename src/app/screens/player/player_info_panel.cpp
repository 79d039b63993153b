/*
 * Turns a map of stream figures into labelled rows and a coloured verdict on how well the stream
 * keeps up. Each call of setInfo() formats the map through rows() and, when it counts as a sample,
 * hands it to StreamHealth::add(), which judges stalls, buffer and bandwidth over a sliding
 * window. The labels are rebuilt only when the set of rows changes; otherwise the values are
 * rewritten in place. The health state carries over from sample to sample, so reset() is what
 * makes it start afresh.
 */
#include "screens/player/player_info_panel.h"

#include "l10n.h"
#include "theme/xt.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <cmath>

namespace {

// Gives 0 for a figure that is missing, not a number, infinite or NaN. Callers therefore treat 0
// as unknown.
double number(const QVariantMap& info, const QString& key)
{
    bool ok = false;
    const double value = info.value(key).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

PlayerInfoPanel::PlayerInfoPanel(const QString& language, QWidget* parent)
    : QWidget(parent)
    , m_lang(language)
{
    setObjectName(QStringLiteral("playerInfoPanel"));
    // Clicks pass through to the widget underneath, and with no focus either the panel never takes
    // input from the player.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(360);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto* title = new QLabel(Tr::tr(m_lang, QStringLiteral("streamInfo")), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    title->setFont(bold);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, Xt::of(parent).accent);
    title->setPalette(titlePalette);
    column->addWidget(title);

    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(4);
    m_grid->setColumnMinimumWidth(0, 120);
    m_grid->setColumnStretch(1, 1);
    column->addLayout(m_grid);

    m_verdictLabel = new QLabel(this);
    m_verdictLabel->setObjectName(QStringLiteral("verdict"));
    m_verdictLabel->setWordWrap(true);
    QFont verdictFont = m_verdictLabel->font();
    verdictFont.setBold(true);
    m_verdictLabel->setFont(verdictFont);
    column->addWidget(m_verdictLabel);
    hide();
}

QString PlayerInfoPanel::pictureClass(int w, int h)
{
    // Either side is enough, so a wide film of 1920 by 800 counts as FHD by its width though its
    // height alone would make it HD. The limits lie below the nominal sizes to allow for cropped
    // pictures.
    if (h >= 2000 || w >= 3500)
        return QStringLiteral("4K");
    if (h >= 1000 || w >= 1800)
        return QStringLiteral("FHD");
    if (h >= 700 || w >= 1200)
        return QStringLiteral("HD");
    // Without a height, a width under 1200 gives no class, and the row then shows the size alone.
    if (h >= 1)
        return QStringLiteral("SD");
    return {};
}

QString PlayerInfoPanel::codecText(const QVariantMap& info, const QString& key)
{
    const QString stored = info.value(key).toString();
    const QString text = stored.toLower();
    if (text.isEmpty())
        return {};
    // Looks for parts of the name, so a full codec string such as avc1.640028 is recognised by its
    // avc.
    const auto has = [&](std::initializer_list<const char*> parts) {
        for (const char* part : parts) {
            if (text.contains(QLatin1String(part)))
                return true;
        }
        return false;
    };
    if (has({"avc", "h264"}))
        return QStringLiteral("H.264");
    if (has({"hev", "hvc", "h265"}))
        return QStringLiteral("HEVC");
    if (has({"av01", "av1"}))
        return QStringLiteral("AV1");
    if (has({"mp4a", "aac"}))
        return QStringLiteral("AAC");
    // Must be tested before AC3, because eac3 contains ac3 and would be taken for it.
    if (has({"ec-3", "eac3"}))
        return QStringLiteral("EAC3");
    if (has({"ac-3", "ac3"}))
        return QStringLiteral("AC3");
    // An unknown codec is shown as it came, not in the lower case used for matching.
    return stored;
}

QList<PlayerInfoPanel::Row> PlayerInfoPanel::rows(const QVariantMap& info)
{
    static const QString dot = QStringLiteral("  \u00B7  ");
    const int w = int(number(info, QStringLiteral("width")));
    const int h = int(number(info, QStringLiteral("height")));
    const double fps = number(info, QStringLiteral("fps"));
    const double vbr = number(info, QStringLiteral("videoBitrate"));
    const double bw = number(info, QStringLiteral("bandwidth"));
    const double buffer = number(info, QStringLiteral("bufferMs")) / 1000.0;

    QList<Row> rows;
    // The engine and buffer rows are added unconditionally; the others depend on their figures
    // being there.
    rows.append({QStringLiteral("infoEngine"), info.value(QStringLiteral("engine")).toString()});
    if (w > 0) {
        QString value = QString::number(w) + QStringLiteral("\u00D7") + QString::number(h);
        const QString cls = pictureClass(w, h);
        if (!cls.isEmpty())
            value += QStringLiteral(" (") + cls + QLatin1Char(')');
        if (fps > 0) {
            // A whole rate is written without decimals, 25 as 25, and any other with two, 23.976
            // as 23.98.
            const bool whole = std::floor(fps) == fps;
            value += dot + (whole ? QString::number(qint64(fps)) : QString::number(fps, 'f', 2))
                     + QStringLiteral(" fps");
        }
        rows.append({QStringLiteral("infoPicture"), value});
    }
    if (!info.value(QStringLiteral("videoCodec")).toString().isEmpty()) {
        QString value = codecText(info, QStringLiteral("videoCodec"));
        // Bits per second to megabits: 4500000 is shown as 4.5 Mbps.
        if (vbr > 0)
            value += dot + oneDecimal(vbr / 1'000'000.0) + QStringLiteral(" Mbps");
        rows.append({QStringLiteral("infoVideo"), value});
    }
    if (!info.value(QStringLiteral("audioCodec")).toString().isEmpty()) {
        QString value = codecText(info, QStringLiteral("audioCodec"));
        const int channels = int(number(info, QStringLiteral("audioChannels")));
        if (channels > 0)
            value += dot + QString::number(channels) + QStringLiteral("ch");
        rows.append({QStringLiteral("infoAudio"), value});
    }
    if (bw > 0)
        rows.append({QStringLiteral("infoNet"), oneDecimal(bw / 1'000'000.0) + QStringLiteral(" Mbps")});
    rows.append({QStringLiteral("infoBuffer"), QString::number(buffer, 'f', 0) + QStringLiteral(" s")});
    // Zero dropped frames is a real figure worth showing, so the test is whether the value is
    // there, not whether it is above 0.
    const QVariant dropped = info.value(QStringLiteral("dropped"));
    if (dropped.isValid() && !dropped.isNull())
        rows.append({QStringLiteral("infoDropped"), QString::number(dropped.toLongLong())});
    const QString decoder = info.value(QStringLiteral("decoder")).toString();
    if (!decoder.isEmpty())
        rows.append({QStringLiteral("infoDecoder"), decoder});
    return rows;
}

StreamHealth::Verdict StreamHealth::add(const QVariantMap& info, bool buffering)
{
    if (number(info, QStringLiteral("width")) <= 0 && buffering) {
        // Nothing plays yet: the wait for the first picture is no stall.
        m_samples.clear();
        m_short = false;
        m_verdict = Verdict::Loading;
        return m_verdict;
    }
    Sample sample;
    sample.buffering = buffering;
    const double bufferMs = number(info, QStringLiteral("bufferMs"));
    // A buffer of 0 cannot be told from a missing one after number(), so the sample keeps its
    // default then. The average below takes in only values from 0 up.
    if (bufferMs > 0)
        sample.bufferSeconds = bufferMs / 1000.0;
    sample.bandwidth = number(info, QStringLiteral("bandwidth"));
    sample.videoBitrate = number(info, QStringLiteral("videoBitrate"));
    m_samples.push_back(sample);
    // The minimum of 1 keeps the sample just added even when the window limit is 0 or less.
    while (int(m_samples.size()) > qMax(1, m_limits.window))
        m_samples.pop_front();

    // Each average has its own count, so samples without a figure do not pull it towards 0.
    int stalls = 0;
    int known = 0;
    double buffered = 0;
    int measured = 0;
    double bandwidth = 0;
    int rated = 0;
    double bitrate = 0;
    for (const Sample& s : m_samples) {
        stalls += s.buffering ? 1 : 0;
        if (s.bufferSeconds >= 0) {
            ++known;
            buffered += s.bufferSeconds;
        }
        if (s.bandwidth > 0) {
            ++measured;
            bandwidth += s.bandwidth;
        }
        if (s.videoBitrate > 0) {
            ++rated;
            bitrate += s.videoBitrate;
        }
    }
    // The buffer is judged over a whole window only: a stream that has just started has
    // little ahead of it.
    const bool windowFull = int(m_samples.size()) >= m_limits.window;
    const auto bufferBelow = [&](double seconds) { return windowFull && known > 0 && buffered / known < seconds; };
    // Two sets of limits keep the verdict from flickering. The short state begins with
    // stallSamples stalls or a buffer under lowBelowSeconds, and ends only when the window holds
    // no stall at all and the buffer is not under recoveredSeconds.
    if (!m_short)
        m_short = stalls >= m_limits.stallSamples || bufferBelow(m_limits.lowBelowSeconds);
    else
        m_short = stalls > 0 || bufferBelow(m_limits.recoveredSeconds);

    // Once short, the network is blamed only when both rates are known and the average bandwidth
    // is under netMargin times the average bitrate. With a margin of 1.2, say, a 5 Mbps video
    // needs 6 Mbps. In the other cases the server is named.
    if (!m_short) {
        m_verdict = Verdict::Good;
    } else if (measured > 0 && rated > 0 && bandwidth / measured < m_limits.netMargin * (bitrate / rated)) {
        m_verdict = Verdict::SlowNet;
    } else {
        m_verdict = Verdict::SlowServer;
    }
    return m_verdict;
}

void StreamHealth::reset()
{
    // The window has to fill again before the buffer is judged.
    m_samples.clear();
    m_short = false;
    m_verdict = Verdict::Good;
}

QString PlayerInfoPanel::verdictKey(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Loading: return QStringLiteral("infoLoading");
    case Verdict::SlowNet: return QStringLiteral("infoSlowNet");
    case Verdict::SlowServer: return QStringLiteral("infoSlowServer");
    // Leaves the switch for the return below, so the function ends in a value on every path.
    case Verdict::Good: break;
    }
    return QStringLiteral("infoGood");
}

QString PlayerInfoPanel::verdictText() const
{
    return m_verdictLabel->text();
}

void PlayerInfoPanel::setInfo(const QVariantMap& info, bool buffering, bool sample)
{
    const QList<Row> rows = PlayerInfoPanel::rows(info);
    // With sample false the figures are refreshed but the last verdict stands, so extra refreshes
    // do not crowd the window.
    const Verdict verdict = sample ? m_health.add(info, buffering) : m_health.verdict();
    const auto sameLabels = [&] {
        // An empty grid means nothing has been built yet, so there are no labels to reuse.
        if (rows.size() != m_rows.size() || m_grid->count() == 0)
            return false;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].labelKey != m_rows[i].labelKey)
                return false;
        }
        return true;
    };
    if (sameLabels()) {
        // The figures change every poll: the rows stay and take the new values.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // Row i sits on grid line i with its value in column 1, as the rebuild below lays it
            // out.
            if (auto* value = qobject_cast<QLabel*>(m_grid->itemAtPosition(int(i), 1)->widget()))
                value->setText(rows[i].value);
        }
        m_rows = rows;
    } else {
        m_rows = rows;
        // takeAt() hands over the layout item, and the layout does not own the label in it, so
        // both are deleted here.
        while (QLayoutItem* item = m_grid->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        int line = 0;
        for (const Row& row : m_rows) {
            auto* label = new QLabel(Tr::tr(m_lang, row.labelKey), this);
            label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150);"));
            label->setFixedWidth(120);
            auto* value = new QLabel(row.value, this);
            value->setObjectName(row.labelKey);
            value->setStyleSheet(QStringLiteral("color: white;"));
            // Keeps sizes and units in reading order in a right-to-left interface.
            value->setLayoutDirection(Qt::LeftToRight);
            value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            m_grid->addWidget(label, line, 0);
            m_grid->addWidget(value, line, 1);
            // Children added to a panel that shows would only show after the next turn of
            // the event loop, and the panel's height, taken now, would leave them out.
            label->show();
            value->show();
            ++line;
        }
    }
    // The text is empty before the first call, so the first verdict is written even when it equals
    // the initial m_verdict. The size is still adjusted, as the rows may have changed.
    if (verdict == m_verdict && !m_verdictLabel->text().isEmpty()) {
        adjustSize();
        return;
    }
    m_verdict = verdict;
    QString colour;
    switch (verdict) {
    case Verdict::Loading: colour = QStringLiteral("rgba(255,255,255,170)"); break;
    case Verdict::SlowNet:
    case Verdict::SlowServer: colour = QStringLiteral("#FFA726"); break;
    case Verdict::Good: colour = QStringLiteral("#66BB6A"); break;
    }
    m_verdictLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    m_verdictLabel->setText(Tr::tr(m_lang, verdictKey(verdict)));
    adjustSize();
}

void PlayerInfoPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 0, 0, qRound(255 * 0.82)));
    p.setPen(QPen(Xt::of(this).accent, 1));
    // The half pixel inset puts the one pixel border on whole pixels inside the widget, where it
    // is neither blurred nor cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
