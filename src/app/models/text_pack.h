#pragma once

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

// The compact text storage of the list records, of which a provider sends hundreds of
// thousands: N UTF-8 fields laid end to end in a reference-counted block of bytes.
//
// A record built on its own has a block of its own. The list decoders write the records of
// one answer into shared blocks of 1 KB (TextBlocks below): one allocation for about eight
// movies instead of one each, and less allocator overhead per record. A record copied out of
// its list keeps its whole block alive (1 KB, more only for a single larger record).
//
// Immutable; safe to copy and read across threads.

namespace TextPackDetail {

struct Block
{
    std::atomic<quint32> refs;
    quint32 capacity;

    char* bytes() { return reinterpret_cast<char*>(this + 1); }

    // A block with one reference, or nullptr when capacity is 0.
    static Block* create(quint32 capacity)
    {
        if (capacity == 0)
            return nullptr;
        void* memory = ::operator new(sizeof(Block) + capacity);
        return new (memory) Block{{1}, capacity};
    }
    static void ref(Block* block)
    {
        if (block)
            block->refs.fetch_add(1, std::memory_order_relaxed);
    }
    static void deref(Block* block)
    {
        if (block && block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            block->~Block();
            ::operator delete(block);
        }
    }
};

constexpr qsizetype maxTotal = std::numeric_limits<quint32>::max() - sizeof(Block);

// memcpy, without a call for the short fields most records have (ids, numbers, extensions).
inline void copy(char* to, const char* from, quint32 n)
{
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        quint64 head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        quint32 head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

} // namespace TextPackDetail

class TextBlocks;

template <int N>
class TextPack
{
public:
    TextPack() { m_ends.fill(0); }

    // Concatenates the fields into a block of its own. Fields beyond 4 GB in all are cut.
    explicit TextPack(const std::array<QByteArrayView, N>& fields)
    {
        qsizetype total = 0;
        for (const auto& f : fields)
            total += f.size();
        total = std::min(total, TextPackDetail::maxTotal);
        m_block = TextPackDetail::Block::create(quint32(total));
        write(m_block ? m_block->bytes() : nullptr, 0, fields, quint32(total));
    }

    TextPack(const TextPack& other) : m_block(other.m_block), m_begin(other.m_begin), m_ends(other.m_ends)
    {
        TextPackDetail::Block::ref(m_block);
    }
    TextPack(TextPack&& other) noexcept
        : m_block(std::exchange(other.m_block, nullptr)), m_begin(other.m_begin), m_ends(other.m_ends)
    {
    }
    TextPack& operator=(TextPack other) noexcept
    {
        std::swap(m_block, other.m_block);
        m_begin = other.m_begin;
        m_ends = other.m_ends;
        return *this;
    }
    ~TextPack() { TextPackDetail::Block::deref(m_block); }

    QByteArrayView utf8(int i) const
    {
        const quint32 begin = i == 0 ? m_begin : m_ends[i - 1];
        // An empty field is an empty view, never a null one (as for any QByteArray's bytes).
        const char* bytes = m_block ? m_block->bytes() : "";
        return QByteArrayView(bytes + begin, qsizetype(m_ends[i] - begin));
    }
    QString text(int i) const { return QString::fromUtf8(utf8(i)); }

    friend bool operator==(const TextPack& a, const TextPack& b)
    {
        for (int i = 0; i < N; ++i) {
            if (a.utf8(i) != b.utf8(i))
                return false;
        }
        return true;
    }

private:
    friend class TextBlocks;

    TextPack(TextPackDetail::Block* block, quint32 begin) : m_block(block), m_begin(begin) {}

    // Copies the fields to out, which is `at` bytes into the block; at most `room` bytes.
    void write(char* out, quint32 at, const std::array<QByteArrayView, N>& fields, quint32 room)
    {
        m_begin = at;
        quint32 written = 0;
        for (int i = 0; i < N; ++i) {
            const quint32 n = quint32(std::min<qsizetype>(fields[i].size(), room - written));
            TextPackDetail::copy(out + written, fields[i].data(), n);
            written += n;
            m_ends[i] = at + written;
        }
    }

    TextPackDetail::Block* m_block = nullptr;
    quint32 m_begin = 0;
    std::array<quint32, N> m_ends;
};

// Writes the texts of many records into shared blocks (the list decoders' allocator). Not
// thread-safe; the packs it makes are ordinary TextPacks.
class TextBlocks
{
public:
    // Small blocks: a record kept alone holds little, and the allocator reuses them as it
    // reuses small allocations. (With glibc, freed blocks of 4 KB and more went back to the
    // system, and the next large list paid page faults for all of its texts again.)
    static constexpr quint32 blockSize = 1024;

    TextBlocks() = default;
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;
    ~TextBlocks() { retire(); }

    template <int N>
    Q_ALWAYS_INLINE TextPack<N> pack(const std::array<QByteArrayView, N>& fields)
    {
        qsizetype total = 0;
        for (const auto& f : fields)
            total += f.size();
        if (total == 0)
            return TextPack<N>(fields);
        total = std::min(total, TextPackDetail::maxTotal);
        if (!m_block || m_block->capacity - m_used < quint64(total)) {
            retire();
            m_block = TextPackDetail::Block::create(std::max(blockSize, quint32(total)));
            // The packs made from the block are counted here and settled in its count when the
            // next block starts or the writer ends (one atomic operation per block, not per
            // record). Until then the count holds a bias, so that packs dropped meanwhile
            // cannot take it to zero.
            m_block->refs.store(bias, std::memory_order_relaxed);
            m_used = 0;
            m_packs = 0;
        }
        ++m_packs;
        TextPack<N> pack(m_block, m_used);
        pack.write(m_block->bytes() + m_used, m_used, fields, quint32(total));
        m_used += quint32(total);
        return pack;
    }

private:
    static constexpr quint32 bias = 1U << 31;

    // Hands the block over to its packs: the count becomes the number of packs still alive.
    void retire()
    {
        if (!m_block)
            return;
        TextPackDetail::Block* block = std::exchange(m_block, nullptr);
        const quint32 settle = bias - m_packs;
        if (block->refs.fetch_sub(settle, std::memory_order_acq_rel) == settle) {
            block->~Block();
            ::operator delete(block);
        }
    }

    TextPackDetail::Block* m_block = nullptr;
    quint32 m_used = 0;
    quint32 m_packs = 0;
};
