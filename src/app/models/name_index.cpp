#include "models/name_index.h"

#include <algorithm>
#include <cstring>

namespace {

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QByteArray NameIndex::fold(QStringView text)
{
    return text.toString().toLower().toUtf8();
}

QByteArray NameIndex::fold(QByteArrayView utf8)
{
    if (isAscii(utf8)) {
        QByteArray out(utf8.data(), utf8.size());
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
        return out;
    }
    return QString::fromUtf8(utf8).toLower().toUtf8();
}

void NameIndex::reserve(qsizetype count)
{
    m_starts.reserve(size_t(count));
    m_text.reserve(count * 24);
}

void NameIndex::append(QByteArrayView utf8Name)
{
    m_starts.push_back(std::uint32_t(m_text.size()));
    const qsizetype at = m_text.size();
    if (isAscii(utf8Name)) {
        // The common case, folded in place without a round trip through UTF-16.
        m_text.append(utf8Name.data(), utf8Name.size());
        char* p = m_text.data() + at;
        for (qsizetype i = 0; i < utf8Name.size(); ++i) {
            if (p[i] >= 'A' && p[i] <= 'Z')
                p[i] = char(p[i] - 'A' + 'a');
        }
    } else {
        m_text.append(fold(utf8Name));
    }
    // A zero byte inside a name would split it; it can never be part of a typed query.
    for (qsizetype i = at; i < m_text.size(); ++i) {
        if (m_text.at(i) == '\0')
            m_text[i] = ' ';
    }
    m_text.append('\0');
}

QByteArrayView NameIndex::folded(int i) const
{
    const std::uint32_t begin = m_starts[size_t(i)];
    const std::uint32_t end = size_t(i) + 1 < m_starts.size() ? m_starts[size_t(i) + 1] - 1
                                                              : std::uint32_t(m_text.size() - 1);
    return QByteArrayView(m_text.constData() + begin, qsizetype(end - begin));
}

bool NameIndex::contains(int i, QByteArrayView foldedQuery) const
{
    if (foldedQuery.isEmpty())
        return true;
    const QByteArrayView name = folded(i);
    return memmem(name.data(), size_t(name.size()), foldedQuery.data(), size_t(foldedQuery.size())) != nullptr;
}

std::vector<int> NameIndex::match(QStringView query) const
{
    std::vector<int> hits;
    if (query.isEmpty()) {
        hits.resize(m_starts.size());
        for (size_t i = 0; i < hits.size(); ++i)
            hits[i] = int(i);
        return hits;
    }
    const QByteArray needle = fold(query);
    if (needle.isEmpty() || m_starts.empty())
        return hits;
    const char* base = m_text.constData();
    const char* end = base + m_text.size();
    const char* at = base;
    while (at < end) {
        const void* found = memmem(at, size_t(end - at), needle.constData(), size_t(needle.size()));
        if (!found)
            break;
        const auto offset = std::uint32_t(static_cast<const char*>(found) - base);
        // The name holding the hit: the last start at or before the offset.
        const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
        const auto name = int(it - m_starts.begin()) - 1;
        hits.push_back(name);
        // Go on from the start of the next name: one hit per name is enough.
        if (it == m_starts.end())
            break;
        at = base + *it;
    }
    return hits;
}
