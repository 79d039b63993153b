#pragma once

#include <QColor>
#include <QList>
#include <QString>

// One accent palette the user can pick. Plain immutable value.
struct AppPalette
{
    QString id;
    QString nameAr;
    QString nameEn;
    QColor accent;
    // The two colours of the statistics tiles' gradient.
    QColor deep;
    QColor mid;

    // accent mixed 45 % of the way towards white.
    QColor accentLight() const;

    // Every palette, in display order ("teal" first).
    static const QList<AppPalette>& all();
    // The first palette with this id; "teal" when none matches.
    static const AppPalette& byId(const QString& id);
    // True when some palette has this id (a settings swatch is marked only then).
    static bool exists(const QString& id);

    bool operator==(const AppPalette& other) const = default;
};

// Mixes `from` towards `to` by `amount` (0 keeps `from`, 1 gives `to`), channel by channel.
// Alpha is taken from `from`.
QColor mixColor(const QColor& from, const QColor& to, double amount);
