#pragma once

#include <QColor>

// A tonal colour scheme generated from one seed colour (in the manner of Material 3:
// tones of the seed's hue for primary roles, a low-chroma variant for secondary roles,
// neutral tones for surfaces). The tones are taken in HSL lightness.
struct ColorScheme
{
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary;
    QColor error, onError;
    QColor background, onBackground;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor outline, outlineVariant;

    static ColorScheme fromSeed(const QColor& seed, bool dark);
};
