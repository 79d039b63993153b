#pragma once

#include "json.h"
#include "text_pack.h"

#include <QString>

#include <utility>

// A live channel of the catalogue. Immutable value.
class LiveStream
{
public:
    LiveStream() = default;
    LiveStream(const QString& id, const QString& name, const QString& icon,
               const QString& categoryId, qint64 num, const QString& epgChannelId = {},
               bool tvArchive = false, int tvArchiveDays = 0);
    // Fields as UTF-8 in the order id, name, icon, categoryId, epgChannelId (the list
    // decoder's constructor).
    LiveStream(TextPack<5> texts, qint64 num, bool tvArchive = false, int tvArchiveDays = 0)
        : m_texts(std::move(texts)), m_num(num), m_archiveDays(clampArchiveDays(tvArchiveDays)), m_archive(tvArchive)
    {
    }

    // "stream_id" → id, "name" → name, "stream_icon" → icon, "category_id" → categoryId,
    // "epg_channel_id" → epgChannelId (text rule); "num" → num (integer rule, default 0);
    // "tv_archive" → tvArchive (flag rule), "tv_archive_duration" → tvArchiveDays (integer
    // rule, default 0, kept within 0…kMaxArchiveDays).
    // A non-object reads as {}.
    static LiveStream fromJson(const Json& json);

    QString id() const { return m_texts.text(0); }
    QString name() const { return m_texts.text(1); }
    // An image address, or empty.
    QString icon() const { return m_texts.text(2); }
    QString categoryId() const { return m_texts.text(3); }
    // The channel's id in the provider's XMLTV guide, or empty.
    QString epgChannelId() const { return m_texts.text(4); }
    // The server's channel number.
    qint64 num() const { return m_num; }
    // Whether the server keeps an archive of the channel (catch-up), and for how many days
    // back. A channel that says it keeps one for 0 days keeps none: hasArchive() is false.
    bool tvArchive() const { return m_archive; }
    int tvArchiveDays() const { return m_archiveDays; }
    bool hasArchive() const { return m_archive && m_archiveDays > 0; }

    static constexpr int kMaxArchiveDays = 3650;
    static constexpr int clampArchiveDays(qint64 days)
    {
        return days < 0 ? 0 : days > kMaxArchiveDays ? kMaxArchiveDays : int(days);
    }
    // The number the viewer knows the channel by: the server's when it gives one (above 0),
    // else the 1-based position in the list it is shown in.
    qint64 numberAt(qsizetype position) const;

    QByteArrayView idUtf8() const { return m_texts.utf8(0); }
    QByteArrayView nameUtf8() const { return m_texts.utf8(1); }
    QByteArrayView categoryIdUtf8() const { return m_texts.utf8(3); }

    friend bool operator==(const LiveStream& a, const LiveStream& b)
    {
        return a.m_num == b.m_num && a.m_archive == b.m_archive && a.m_archiveDays == b.m_archiveDays
            && a.m_texts == b.m_texts;
    }

private:
    TextPack<5> m_texts;
    qint64 m_num = 0;
    qint32 m_archiveDays = 0;
    bool m_archive = false;
};

Q_DECLARE_TYPEINFO(LiveStream, Q_RELOCATABLE_TYPE);
