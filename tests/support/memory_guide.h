#pragma once

#include "services/guide/guide_data.h"

#include <QHash>
#include <QList>
#include <QString>

// A programme guide held in memory, for screen tests and benchmarks: programmes by channel,
// kept sorted by start; reads are binary searches. It counts the programme reads, so a test
// can tell how much a view asked for. UI thread only.
class MemoryGuide : public GuideData
{
    Q_OBJECT

public:
    using GuideData::GuideData;

    // Replaces the programmes of one channel (sorted and cut at overlaps here).
    void setProgrammes(const QString& streamId, QList<GuideProgramme> programmes);
    void clear();
    // Tells the views that another guide is in place.
    void announceChange() { emit guideChanged(); }

    int programmeReads() const { return m_reads; }
    void resetReads() { m_reads = 0; }
    qsizetype programmeCount() const;

    bool hasChannel(const QString& streamId) const override;
    QList<GuideProgramme> programmes(const QString& streamId, const QDateTime& from,
                                     const QDateTime& to) const override;
    QList<GuideProgramme> search(const QString& query, int limit) const override;
    int channelOffsetMinutes(const QString& streamId) const override;
    void setChannelOffsetMinutes(const QString& streamId, int minutes) override;

    // The clock the search orders by.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

private:
    QHash<QString, QList<GuideProgramme>> m_byChannel;
    QHash<QString, int> m_offsets;
    mutable int m_reads = 0;
};
