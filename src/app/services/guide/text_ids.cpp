/*
 * Maps texts to ids with a linear-probed hash table whose slots point into one shared byte buffer.
 * A lookup starts at the hash and walks to a match or the first empty slot; add() keeps the table
 * at most half full, so that walk ends. Slots are not removed singly, so probe chains stay
 * unbroken until clear().
 */
#include "text_ids.h"

#include <cstring>

qint64 TextIds::find(std::string_view text, std::size_t hash) const
{
    if (m_slots.empty())
        return 0;
    // The mask works because the size is a power of two: 1024, then doubled.
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        if (s.id == 0)
            return 0;
        if (s.hash == hash && s.length == text.size()
            && std::memcmp(m_bytes.data() + s.offset, text.data(), text.size()) == 0)
            return s.id;
    }
}

void TextIds::add(std::string_view text, std::size_t hash, qint64 id)
{
    // Half full at most, so that a probe stays short; the offsets fit 32 bits (the owner
    // clears the table long before).
    if ((m_count + 1) * 2 > m_slots.size())
        grow();
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hash & mask;
    while (m_slots[i].id != 0)
        i = (i + 1) & mask;
    m_slots[i] = {hash, quint32(m_bytes.size()), quint32(text.size()), id};
    m_bytes.append(text);
    ++m_count;
}

void TextIds::grow()
{
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(old.empty() ? 1024 : old.size() * 2, Slot());
    const std::size_t mask = m_slots.size() - 1;
    // The kept hash places a slot again without reading its text.
    for (const Slot& s : old) {
        if (s.id == 0)
            continue;
        std::size_t i = s.hash & mask;
        while (m_slots[i].id != 0)
            i = (i + 1) & mask;
        m_slots[i] = s;
    }
}

void TextIds::clear()
{
    m_slots = {};
    m_bytes = {};
    m_count = 0;
}
