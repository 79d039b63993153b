#pragma once

#include <QtGlobal>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The ids of the texts stored so far, found by their bytes: one flat table probed in place,
// the bytes of the texts one after another in one buffer (no allocation per text). Used by
// one thread.
class TextIds
{
public:
    // The id of the text, or 0 when it is not known.
    qint64 find(std::string_view text, std::size_t hash) const;
    // Notes a text find() did not know (with the same hash).
    void add(std::string_view text, std::size_t hash, qint64 id);
    void clear();

    // What the table holds in memory, in bytes.
    std::size_t bytes() const { return m_bytes.size() + m_slots.size() * sizeof(Slot); }
    static std::size_t hashOf(std::string_view text) { return std::hash<std::string_view>()(text); }

private:
    struct Slot
    {
        std::size_t hash = 0;
        quint32 offset = 0;
        quint32 length = 0;
        qint64 id = 0; // 0: empty
    };
    void grow();

    std::vector<Slot> m_slots;
    std::string m_bytes;
    std::size_t m_count = 0;
};
