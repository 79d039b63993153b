#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// A search index over the names of one list: every name lower-cased once into a single
// UTF-8 buffer (names separated by a zero byte), so that filtering on every keystroke is one
// memmem scan over the buffer instead of a case-insensitive compare per name.
//
// Matching follows "the lower-cased name contains the lower-cased query" (Unicode lower
// case, as QString::toLower gives it). Immutable once built; copies are cheap (shared
// buffer) and safe to read from any thread.
class NameIndex
{
public:
    NameIndex() = default;

    // Builds the index from names given as UTF-8, in list order.
    template <typename T, typename NameOf>
    static NameIndex build(const QList<T>& items, NameOf nameOf)
    {
        NameIndex index;
        index.reserve(items.size());
        for (const T& item : items)
            index.append(nameOf(item));
        return index;
    }

    void reserve(qsizetype count);
    // Adds the next name (UTF-8).
    void append(QByteArrayView utf8Name);

    qsizetype size() const { return qsizetype(m_starts.size()); }
    bool isEmpty() const { return m_starts.empty(); }

    // Positions (ascending) of the names that contain the query, lower-cased. An empty query
    // matches every name.
    std::vector<int> match(QStringView query) const;
    // Whether the name at position i contains the (already folded) query.
    bool contains(int i, QByteArrayView foldedQuery) const;
    // The lower-cased name at position i, as held.
    QByteArrayView folded(int i) const;

    // The query form used for matching: lower-cased UTF-8.
    static QByteArray fold(QStringView text);
    static QByteArray fold(QByteArrayView utf8);

private:
    QByteArray m_text;               // folded names, each followed by '\0'
    std::vector<std::uint32_t> m_starts; // start of each name in m_text
};
