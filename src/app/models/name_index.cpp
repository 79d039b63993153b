#include "models/name_index.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The first occurrence of needle in hay. With SSE2: sixteen candidate positions at a time,
// kept when both the first and the last byte of the needle match there, then checked in
// full (several times faster than glibc's memmem for the short needles of typed queries).
const char* findBytes(const char* hay, size_t n, const char* needle, size_t k)
{
    if (k == 0)
        return hay;
    if (n < k)
        return nullptr;
    if (k == 1)
        return static_cast<const char*>(std::memchr(hay, needle[0], n));
#if defined(__SSE2__)
    // Candidates must match the first, second and last byte; only longer needles need the
    // bytes in between checked.
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i second = _mm_set1_epi8(needle[1]);
    const __m128i last = _mm_set1_epi8(needle[k - 1]);
    const size_t positions = n - k + 1;
    size_t i = 0;
    for (; i + 16 <= positions; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + 1));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + k - 1));
        const __m128i hit = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(a1, second)),
                                          _mm_cmpeq_epi8(b, last));
        unsigned mask = unsigned(_mm_movemask_epi8(hit));
        while (mask) {
            const unsigned bit = unsigned(__builtin_ctz(mask));
            const char* at = hay + i + bit;
            size_t j = 2;
            while (j + 1 < k && at[j] == needle[j])
                ++j;
            if (j + 1 >= k)
                return at;
            mask &= mask - 1;
        }
    }
    for (; i < positions; ++i) {
        if (hay[i] == needle[0] && std::memcmp(hay + i, needle, k) == 0)
            return hay + i;
    }
    return nullptr;
#else
    return static_cast<const char*>(memmem(hay, n, needle, k));
#endif
}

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
    return findBytes(name.data(), size_t(name.size()), foldedQuery.data(), size_t(foldedQuery.size())) != nullptr;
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
    const size_t names = m_starts.size();
    size_t from = 0; // hits come in ascending order: look for each name from the last one on
    while (at < end) {
        const char* found = findBytes(at, size_t(end - at), needle.constData(), size_t(needle.size()));
        if (!found)
            break;
        const auto offset = std::uint32_t(found - base);
        // The name holding the hit: the last start at or before the offset (galloping from
        // the previous hit, then a binary search in the last step).
        size_t step = 1;
        size_t lo = from;
        while (lo + step < names && m_starts[lo + step] <= offset) {
            lo += step;
            step *= 2;
        }
        const auto it = std::upper_bound(m_starts.begin() + qsizetype(lo),
                                         m_starts.begin() + qsizetype(std::min(names, lo + step + 1)), offset);
        const size_t name = size_t(it - m_starts.begin()) - 1;
        hits.push_back(int(name));
        // Go on from the start of the next name: one hit per name is enough.
        from = name + 1;
        if (from >= names)
            break;
        at = base + m_starts[from];
    }
    return hits;
}
