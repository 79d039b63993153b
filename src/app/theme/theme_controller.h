#pragma once

#include "theme/theme.h"

#include <QObject>
#include <QString>

class QDBusVariant;
class QTranslator;

// Applies the theme and the language to the whole application: style, palette, font,
// style sheet, the current Xt, layout direction and default locale. Inputs are plain
// values (the palette id, the appearance "light"/"dark"/"system" and the language code),
// so the owner wires it to its settings. UI thread only; one instance, owned by the root.
class ThemeController : public QObject
{
    Q_OBJECT
public:
    explicit ThemeController(QObject* parent = nullptr);
    ~ThemeController() override;

    // Builds and applies the theme. Re-applying the same values does nothing.
    void apply(const QString& paletteId, const QString& appearance, const QString& language);

    const Theme& theme() const { return m_theme; }
    bool isDark() const { return m_theme.dark; }
    Qt::LayoutDirection layoutDirection() const;

    // "dark" gives true, "system" gives `systemDark`, anything else ("light") false.
    static bool resolveDark(const QString& appearance, bool systemDark);
    // Whether the system prefers a dark appearance (the desktop's colour-scheme setting,
    // else the platform palette as it was before any theme was applied).
    static bool systemPrefersDark();
    // Right to left for Arabic ("ar"), left to right otherwise.
    static Qt::LayoutDirection directionFor(const QString& language);
    // Registers the bundled fonts (text and icons) once; safe to call repeatedly.
    static void loadFonts();

signals:
    // After a new theme or language has been applied.
    void themeChanged();

private slots:
    // The desktop's colour-scheme setting changed (followed while the appearance is "system").
    void onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void applyLanguage(const QString& language);
    void reapply();

    Theme m_theme;
    QString m_paletteId, m_appearance, m_language;
    bool m_applied = false;
    QTranslator* m_qtTranslator = nullptr;
};
