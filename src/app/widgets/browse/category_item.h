#pragma once

#include <QString>
#include <optional>

// One row of the category column: a server category, or one of the pseudo categories
// ("all", "fav", "recent", "resume"), which are the rows that carry an icon.
struct CategoryItem
{
    QString id;
    QString label;
    // A Material icon name; empty for real server categories.
    QString icon;
    // Shown at the end of the row; absent while unknown.
    std::optional<qsizetype> count;

    bool isPseudo() const { return !icon.isEmpty(); }
    friend bool operator==(const CategoryItem&, const CategoryItem&) = default;
};
