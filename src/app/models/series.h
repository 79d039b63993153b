#pragma once

#include "json.h"
#include "text_pack.h"

#include <QString>

#include <cmath>
#include <optional>
#include <utility>

// A series of the catalogue list. Immutable value.
class Series
{
public:
    Series() = default;
    Series(const QString& id, const QString& name, const QString& cover, const QString& plot,
           const QString& categoryId, std::optional<double> rating, qint64 lastModified);
    // Fields as UTF-8 in the order id, name, cover, plot, categoryId (the list decoder's
    // constructor).
    Series(TextPack<5> texts, std::optional<double> rating, qint64 lastModified)
        : m_texts(std::move(texts)), m_rating(rating ? *rating : std::nan("")), m_lastModified(lastModified)
    {
    }

    // "series_id" → id, "name" → name, "cover" → cover, "plot" → plot, "category_id" →
    // categoryId (text rule); "rating" → rating (number rule); "last_modified" → lastModified
    // (integer rule, default 0). A non-object reads as {}.
    static Series fromJson(const Json& json);

    QString id() const { return m_texts.text(0); }
    QString name() const { return m_texts.text(1); }
    QString cover() const { return m_texts.text(2); }
    QString plot() const { return m_texts.text(3); }
    QString categoryId() const { return m_texts.text(4); }
    std::optional<double> rating() const
    {
        return std::isnan(m_rating) ? std::nullopt : std::optional<double>(m_rating);
    }
    // Seconds since the epoch; 0 when unknown.
    qint64 lastModified() const { return m_lastModified; }

    QByteArrayView idUtf8() const { return m_texts.utf8(0); }
    QByteArrayView nameUtf8() const { return m_texts.utf8(1); }
    QByteArrayView categoryIdUtf8() const { return m_texts.utf8(4); }

    friend bool operator==(const Series& a, const Series& b)
    {
        return a.m_lastModified == b.m_lastModified && a.rating() == b.rating()
            && a.m_texts == b.m_texts;
    }

private:
    TextPack<5> m_texts;
    double m_rating = std::nan("");
    qint64 m_lastModified = 0;
};

Q_DECLARE_TYPEINFO(Series, Q_RELOCATABLE_TYPE);
