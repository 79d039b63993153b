#pragma once

#include "json.h"
#include "text_pack.h"

#include <QString>

#include <cmath>
#include <optional>
#include <utility>

// A movie of the catalogue list. Immutable value; about 170 bytes held per movie of a
// decoded list.
class VodStream
{
public:
    // No id or name, no rating, ext "mp4".
    VodStream();
    // An empty ext is stored as "mp4".
    VodStream(const QString& id, const QString& name, const QString& icon, const QString& categoryId,
              std::optional<double> rating, qint64 added, const QString& ext);
    // Fields as UTF-8 in the order id, name, icon, categoryId, ext (the list decoder's
    // constructor; ext must already be "mp4" when the server gave none).
    VodStream(TextPack<5> texts, std::optional<double> rating, qint64 added)
        : m_texts(std::move(texts)), m_rating(rating ? *rating : std::nan("")), m_added(added) {}

    // "stream_id" → id, "name" → name, "stream_icon" → icon, "category_id" → categoryId
    // (text rule); "rating" → rating (number rule); "added" → added (integer rule, default 0);
    // "container_extension" → ext (text rule; "mp4" when empty). A non-object reads as {}.
    static VodStream fromJson(const Json& json);

    QString id() const { return m_texts.text(0); }
    QString name() const { return m_texts.text(1); }
    QString icon() const { return m_texts.text(2); }
    QString categoryId() const { return m_texts.text(3); }
    std::optional<double> rating() const
    {
        return std::isnan(m_rating) ? std::nullopt : std::optional<double>(m_rating);
    }
    // Seconds since the epoch when the server added the movie; 0 when unknown.
    qint64 added() const { return m_added; }
    // The container extension; never empty.
    QString ext() const { return m_texts.text(4); }

    QByteArrayView idUtf8() const { return m_texts.utf8(0); }
    QByteArrayView nameUtf8() const { return m_texts.utf8(1); }
    QByteArrayView categoryIdUtf8() const { return m_texts.utf8(3); }

    friend bool operator==(const VodStream& a, const VodStream& b)
    {
        return a.m_added == b.m_added && a.rating() == b.rating() && a.m_texts == b.m_texts;
    }

private:
    TextPack<5> m_texts;
    double m_rating = std::nan(""); // NaN: no rating
    qint64 m_added = 0;
};

Q_DECLARE_TYPEINFO(VodStream, Q_RELOCATABLE_TYPE);
