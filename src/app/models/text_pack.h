#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstring>
#include <limits>

// N text fields kept as UTF-8 in one implicitly shared buffer: the compact storage of the
// list records, of which a provider sends hundreds of thousands. Field i is the bytes
// between the end of field i-1 and ends[i]. Immutable; safe to copy and read across threads.
template <int N>
class TextPack
{
public:
    TextPack() { m_ends.fill(0); }

    // Concatenates the fields. A field longer than what the offsets can hold is cut.
    explicit TextPack(const std::array<QByteArrayView, N>& fields)
    {
        qsizetype total = 0;
        for (const auto& f : fields)
            total += f.size();
        constexpr qsizetype maxTotal = std::numeric_limits<quint32>::max();
        if (total > maxTotal)
            total = maxTotal;
        if (total > 0) {
            m_bytes = QByteArray(total, Qt::Uninitialized);
            char* out = m_bytes.data();
            qsizetype at = 0;
            for (int i = 0; i < N; ++i) {
                const qsizetype n = std::min<qsizetype>(fields[i].size(), total - at);
                if (n > 0)
                    std::memcpy(out + at, fields[i].data(), size_t(n));
                at += n;
                if (i < N - 1)
                    m_ends[i] = quint32(at);
            }
        } else {
            m_ends.fill(0);
        }
    }

    QByteArrayView utf8(int i) const
    {
        const quint32 begin = i == 0 ? 0 : m_ends[i - 1];
        const quint32 end = i == N - 1 ? quint32(m_bytes.size()) : m_ends[i];
        return QByteArrayView(m_bytes.constData() + begin, qsizetype(end - begin));
    }
    QString text(int i) const { return QString::fromUtf8(utf8(i)); }

    friend bool operator==(const TextPack& a, const TextPack& b)
    {
        return a.m_ends == b.m_ends && a.m_bytes == b.m_bytes;
    }

private:
    QByteArray m_bytes;
    std::array<quint32, N - 1> m_ends;
};
