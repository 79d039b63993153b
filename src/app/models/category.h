#pragma once

#include "json.h"
#include "text_pack.h"

#include <QString>

#include <utility>

// A category of live channels, movies or series. Immutable value.
class Category
{
public:
    Category() = default;
    Category(const QString& id, const QString& name);
    // Fields given as UTF-8 (the list decoder's constructor).
    explicit Category(TextPack<2> texts) : m_texts(std::move(texts)) {}

    // "category_id" → id, "category_name" → name (text rule). A non-object reads as {}.
    static Category fromJson(const Json& json);

    QString id() const { return m_texts.text(0); }
    QString name() const { return m_texts.text(1); }
    QByteArrayView idUtf8() const { return m_texts.utf8(0); }
    QByteArrayView nameUtf8() const { return m_texts.utf8(1); }

    friend bool operator==(const Category& a, const Category& b) { return a.m_texts == b.m_texts; }

private:
    TextPack<2> m_texts;
};

Q_DECLARE_TYPEINFO(Category, Q_RELOCATABLE_TYPE);
