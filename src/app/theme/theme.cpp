/*
 * Turns an app palette and an appearance into one complete theme: neutral colours, the derived Xt
 * colours, a colour scheme, a widget palette, a font and a style sheet. Data flows one way: the
 * widget palette and the style sheet are both computed from the Xt colours, which therefore have
 * to be ready first. The result holds finished values, with colours already written into the sheet
 * as text, so a change of palette or appearance needs a new build.
 */
#include "theme/theme.h"

namespace {

// Opaque colours become #rrggbb; others keep their alpha on a scale of 0 to 255, so an alpha of
// 0.38 is written as 97.
QString css(const QColor& c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Replaces the alpha instead of multiplying it: a colour at 0.5 given 0.38 ends at 0.38. The
// colour is taken by value, so the caller's own stays as it was.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// Fills each role for all three groups first, then overwrites a few disabled entries. That order
// matters, because setting a role through the helper again would wipe its disabled colour.
QPalette buildPalette(const Xt& xt, const ColorScheme& scheme)
{
    QPalette pal;
    auto setAll = [&pal](QPalette::ColorRole role, const QColor& c) {
        pal.setColor(QPalette::Active, role, c);
        pal.setColor(QPalette::Inactive, role, c);
        pal.setColor(QPalette::Disabled, role, c);
    };
    setAll(QPalette::Window, xt.background);
    setAll(QPalette::WindowText, xt.text);
    setAll(QPalette::Base, xt.card);
    setAll(QPalette::AlternateBase, xt.tile);
    setAll(QPalette::Text, xt.text);
    setAll(QPalette::Button, xt.tile);
    setAll(QPalette::ButtonText, xt.text);
    setAll(QPalette::BrightText, Qt::white);
    setAll(QPalette::Highlight, xt.accent);
    setAll(QPalette::HighlightedText, xt.onAccent);
    setAll(QPalette::PlaceholderText, xt.secondaryText);
    setAll(QPalette::ToolTipBase, xt.card);
    setAll(QPalette::ToolTipText, xt.text);
    setAll(QPalette::Link, xt.accent);
    setAll(QPalette::LinkVisited, xt.accentLight);
    // The light edge has to stand out from the tile: on dark the tile is brightened by 30 %, on
    // light it is plain white.
    setAll(QPalette::Light, xt.dark ? xt.tile.lighter(130) : Qt::white);
    setAll(QPalette::Midlight, xt.tile);
    setAll(QPalette::Mid, xt.hairline);
    setAll(QPalette::Dark, xt.dark ? xt.bar : xt.hairline.darker(120));
    setAll(QPalette::Shadow, QColor(0, 0, 0, 160));
    // Disabled content: the text colours at 38 %, as toolkits usually do.
    const QColor disabledText = withAlpha(xt.text, 0.38);
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        pal.setColor(QPalette::Disabled, role, disabledText);
    // The highlight fades with the text; its text role keeps the full colour set above.
    pal.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(xt.accent, 0.38));
    Q_UNUSED(scheme);
    return pal;
}

// Builds the sheet piece by piece, each filling its numbered places in a single pass. Variant
// rules win over the plain button rules because an attribute selector is more specific. Where a
// focus border is thicker than the resting one, the padding shrinks by the same amount so that
// nothing moves: outlined buttons go from 1 + 10 to 2 + 9 pixels vertically, text fields from 1 +
// 11 to 2 + 10. Change border and padding together.
QString buildStyleSheet(const Xt& xt)
{
    const QString accent = css(xt.accent);
    const QString accentFill = css(xt.accentFill);
    const QString onAccent = css(xt.onAccent);
    // Focus: a ring in the focus colour, and a raised fill where there is no fill of its
    // own (the rules of theme/focus_look.h).
    const QString ring = css(xt.focusRing);
    // The same share as kRaise in focus_look.h, repeated here as a number; the two have to change
    // together.
    const QString raised = css(withAlpha(xt.text, 0.10));
    const QString card = css(xt.card);
    const QString text = css(xt.text);
    const QString hairline = css(xt.hairline);
    const QString secondary = css(xt.secondaryText);
    const QString hover = css(withAlpha(xt.text, 0.06));
    // Hover mixes white into the accent fill and pressing mixes in black, so the two states leave
    // the resting colour in opposite directions.
    const QString accentHover = css(mixColor(xt.accentFill, Qt::white, 0.12));
    const QString accentPressed = css(mixColor(xt.accentFill, Qt::black, 0.15));
    // Only the off track depends on the appearance; the picture for on is shared.
    const QString switchOff = xt.dark ? QStringLiteral(":/theme/switch_off_dark.svg")
                                      : QStringLiteral(":/theme/switch_off_light.svg");

    QString s;
    // Filled buttons (the default push button).
    s += QStringLiteral(
        "QPushButton { background-color: %1; color: %2; font-weight: bold; border: 2px solid transparent;"
        " border-radius: 16px; padding: 9px 20px; min-height: 20px; }\n"
        "QPushButton:hover { background-color: %3; }\n"
        "QPushButton:pressed { background-color: %4; }\n"
        "QPushButton:focus { border: 2px solid %5; }\n"
        "QPushButton:disabled { background-color: %6; color: %7; }\n")
             .arg(accentFill, onAccent, accentHover, accentPressed, ring,
                 css(withAlpha(xt.accent, 0.38)), css(withAlpha(xt.onAccent, 0.6)));
    // Outlined buttons.
    s += QStringLiteral(
        "QPushButton[variant=\"outlined\"] { background-color: %1; color: %2; border: 1px solid %3;"
        " padding: 10px 21px; }\n"
        "QPushButton[variant=\"outlined\"]:hover { background-color: %4; }\n"
        "QPushButton[variant=\"outlined\"]:focus { border: 2px solid %5; padding: 9px 20px; }\n"
        "QPushButton[variant=\"outlined\"]:disabled { color: %6; }\n")
             .arg(card, text, hairline, css(mixColor(xt.card, xt.text, 0.06)), ring,
                 css(withAlpha(xt.text, 0.38)));
    // Text buttons.
    s += QStringLiteral(
        "QPushButton[variant=\"text\"] { background-color: transparent; color: %1; border: 2px solid transparent;"
        " padding: 8px 12px; }\n"
        "QPushButton[variant=\"text\"]:hover { background-color: %2; }\n"
        "QPushButton[variant=\"text\"]:focus { background-color: %3; border-color: %4; }\n")
             .arg(accent, hover, raised, ring);
    // The transparent 2 px border holds the room for the focus ring, so focus changes the border's
    // colour but not the button's size.
    s += QStringLiteral(
        "QToolButton { background-color: transparent; color: %1; border: 2px solid transparent; border-radius: 12px;"
        " padding: 2px; }\n"
        "QToolButton:hover { background-color: %2; }\n"
        "QToolButton:focus { background-color: %3; border-color: %4; }\n")
             .arg(text, hover, raised, ring);
    // Filled text fields.
    s += QStringLiteral(
        "QLineEdit { background-color: %1; color: %2; border: 1px solid %3; border-radius: 16px;"
        " padding: 11px 14px; selection-background-color: %4; selection-color: %5; }\n"
        "QLineEdit:focus { border: 2px solid %7; padding: 10px 13px; }\n"
        "QLineEdit:disabled { color: %6; }\n")
             .arg(card, text, hairline, accentFill, onAccent, css(withAlpha(xt.text, 0.38)), ring);
    // Menus and dialogs on the card colour.
    s += QStringLiteral(
        "QMenu { background-color: %1; color: %2; border: 1px solid %3; border-radius: 16px; padding: 8px 0px; }\n"
        "QMenu::item { padding: 8px 26px 8px 14px; margin: 0px 6px; border-radius: 10px; background-color: transparent;"
        " border: 2px solid transparent; }\n"
        "QMenu::item:selected { background-color: %4; border-color: %6; }\n"
        "QMenu::item:disabled { color: %5; }\n"
        "QMenu::separator { height: 1px; background-color: %3; margin: 6px 12px; }\n"
        "QDialog, QFrame[role=\"dialog\"], QFrame[role=\"card\"] { background-color: %1; color: %2; }\n"
        "QFrame[role=\"dialog\"], QFrame[role=\"card\"] { border-radius: 16px; }\n")
             .arg(card, text, hairline, raised, secondary, ring);
    // Secondary text and message bars.
    s += QStringLiteral(
        "QLabel[role=\"secondary\"] { color: %1; }\n"
        "QLabel[role=\"snackbar\"], QFrame[role=\"snackbar\"] { background-color: #1E2430; color: %2;"
        " border-radius: 12px; padding: 12px 16px; }\n"
        "QLabel[role=\"error\"] { color: %3; }\n")
             .arg(secondary, css(xt.accentLight), css(xt.error));
    // Switches: white thumb, green track when on, hairline track when off, no outline.
    s += QStringLiteral(
        "QCheckBox[variant=\"switch\"] { spacing: 12px; }\n"
        "QCheckBox[variant=\"switch\"]::indicator { width: 44px; height: 26px; }\n"
        "QCheckBox[variant=\"switch\"]::indicator:checked { image: url(:/theme/switch_on.svg); }\n"
        "QCheckBox[variant=\"switch\"]::indicator:unchecked { image: url(%1); }\n")
             .arg(switchOff);
    // Zero-sized add-line and sub-line parts remove the arrow buttons, and the minimum of 28 px
    // keeps the handle large enough to grab in long lists.
    s += QStringLiteral(
        "QToolTip { background-color: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 6px; }\n"
        "QProgressBar { background-color: %4; border: none; border-radius: 3px; text-align: center; color: %2; }\n"
        "QProgressBar::chunk { background-color: %5; border-radius: 3px; }\n"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }\n"
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }\n"
        "QScrollBar::handle { background: %3; border-radius: 3px; min-height: 28px; min-width: 28px; }\n"
        "QScrollBar::handle:hover { background: %6; }\n"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }\n"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
             .arg(card, text, hairline, css(xt.tile), accent, secondary);
    return s;
}

} // namespace

QStringList themeFontFamilies()
{
    // The order sets the preference: Latin text comes from the first family, and characters it
    // lacks are looked up in the second.
    return { QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic") };
}

Theme buildTheme(const AppPalette& palette, bool dark)
{
    Theme t;
    t.dark = dark;
    t.appPalette = palette;
    t.neutrals = Neutrals::of(dark);
    t.xt = Xt::fromPalette(palette, dark);

    // The generated scheme is the base and the lines below replace single roles, so this call has
    // to come first. Roles not replaced, such as tertiary, error and outline, keep their generated
    // tones.
    t.scheme = ColorScheme::fromSeed(palette.accent, dark);
    t.scheme.primary = palette.accent;
    t.scheme.onPrimary = QColor(0x0B, 0x0D, 0x12);
    t.scheme.secondary = palette.accent;
    t.scheme.surface = t.neutrals.card;
    t.scheme.onSurface = t.neutrals.text;
    t.scheme.background = t.neutrals.background;
    t.scheme.onBackground = t.neutrals.text;

    t.palette = buildPalette(t.xt, t.scheme);

    t.font.setFamilies(themeFontFamilies());
    t.font.setPixelSize(14);
    t.font.setStyleStrategy(QFont::PreferAntialias);

    t.styleSheet = buildStyleSheet(t.xt);
    return t;
}
