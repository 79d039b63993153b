/*
 * Turns a palette id, an appearance and a language code into application-wide state. apply()
 * resolves the appearance to light or dark, builds the theme, publishes its colours, sets palette,
 * font and style sheet, and then switches the language if it changed. The desktop's preference
 * lives in function-local statics shared by the whole process; a D-Bus signal updates it and runs
 * apply() again through reapply(). The platform palette has to be sampled before the first
 * apply(), which replaces it.
 */
#include "theme/theme_controller.h"

#include "theme/corvel_style.h"
#include "theme/icons.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The platform palette's darkness, as it was before a theme was applied.
bool& platformPaletteDark()
{
    // Evaluated on the first call only, so later palette changes do not reach it. A window colour
    // of lightness 0.2 gives true, one of 0.9 false.
    static bool dark = QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
    return dark;
}

// The desktop portal's colour scheme: 1 prefers dark, 2 prefers light, 0 or absent no preference.
std::optional<int> portalColorScheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
        QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Blocks the calling thread for up to 250 ms. A timeout comes back as an error message, which
    // the type check below turns into "no answer".
    const QDBusMessage reply = bus.call(call, QDBus::Block, 250);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant v = reply.arguments().constFirst();
    // The value comes wrapped in one or two variants.
    while (v.userType() == qMetaTypeId<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    bool ok = false;
    const int scheme = v.toInt(&ok);
    return ok ? std::optional<int>(scheme) : std::nullopt;
}

std::optional<int>& cachedPortalScheme()
{
    // The portal is asked once per process, on first use. A failed read is kept as nullopt and not
    // retried; after that only the change signal writes a new value.
    static std::optional<int> scheme = portalColorScheme();
    return scheme;
}

// Gives 0, which means no preference, for a value that does not convert to a number, so such a
// signal makes systemPrefersDark() fall back to the platform palette.
int schemeFromVariant(QVariant v)
{
    while (v.userType() == qMetaTypeId<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v.toInt();
}

} // namespace

ThemeController::ThemeController(QObject* parent)
    : QObject(parent)
{
    platformPaletteDark(); // remember the platform's own palette before ours replaces it
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The slot is looked up by this string, so its parameter types must stay in step with the
        // declaration in the header. Without a session bus the setting is not followed.
        bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
            SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    }
}

void ThemeController::onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
        return;
    // Stored whatever the appearance is, so that a later switch to "system" starts from the latest
    // value.
    cachedPortalScheme() = schemeFromVariant(value.variant());
    if (m_applied && m_appearance == QLatin1String("system"))
        reapply();
}

void ThemeController::reapply()
{
    const QString paletteId = m_paletteId, appearance = m_appearance, language = m_language;
    // The inputs are the same as last time and only the desktop's preference differs, so apply()
    // would return early without this. It also makes apply() count the language as changed and
    // install the translator again.
    m_applied = false;
    apply(paletteId, appearance, language);
}

ThemeController::~ThemeController() = default;

bool ThemeController::resolveDark(const QString& appearance, bool systemDark)
{
    if (appearance == QLatin1String("dark"))
        return true;
    if (appearance == QLatin1String("system"))
        return systemDark;
    return false;
}

bool ThemeController::systemPrefersDark()
{
    const std::optional<int>& scheme = cachedPortalScheme();
    if (scheme && *scheme == 1)
        return true;
    if (scheme && *scheme == 2)
        return false;
    // Reached when the portal gave no answer, 0 or a number other than 1 and 2.
    return platformPaletteDark();
}

Qt::LayoutDirection ThemeController::directionFor(const QString& language)
{
    return language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
}

Qt::LayoutDirection ThemeController::layoutDirection() const
{
    return directionFor(m_language);
}

void ThemeController::loadFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Noto Sans and Noto Sans Arabic stand in for the product font. They normally come from
    // the system font configuration; register the files directly where they are not known.
    const QStringList known = QFontDatabase::families();
    const struct { const char* family; const char* file; } fonts[] = {
        { "Noto Sans", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf" },
        { "Noto Sans", "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf" },
        { "Noto Sans Arabic", "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf" },
        { "Noto Sans Arabic", "/usr/share/fonts/truetype/noto/NotoSansArabic-Bold.ttf" },
    };
    // Checked against the families known before the loop, so registering the regular file does not
    // cause the bold one of the same family to be skipped.
    for (const auto& f : fonts)
        if (!known.contains(QLatin1String(f.family)) && QFile::exists(QLatin1String(f.file)))
            QFontDatabase::addApplicationFont(QLatin1String(f.file));
    Icons::available(); // loads the icon font
}

void ThemeController::apply(const QString& paletteId, const QString& appearance, const QString& language)
{
    if (m_applied && paletteId == m_paletteId && appearance == m_appearance && language == m_language)
        return;
    // Has to be worked out before the members are overwritten below, or the languages would
    // compare equal.
    const bool languageChanged = !m_applied || language != m_language;
    m_applied = true;
    m_paletteId = paletteId;
    m_appearance = appearance;
    m_language = language;

    loadFonts();
    // The && keeps the portal from being queried, and possibly waited for, unless the appearance
    // is "system".
    const bool dark = resolveDark(appearance, appearance == QLatin1String("system") && systemPrefersDark());
    m_theme = buildTheme(AppPalette::byId(paletteId), dark);

    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (!qobject_cast<CorvelStyle*>(QApplication::style()))
            QApplication::setStyle(new CorvelStyle);
        // Goes before the palette and the style sheet: setting those sends change events to
        // widgets, and a handler reading Xt::of() would otherwise get the old colours.
        Xt::setCurrent(m_theme.xt);
        QApplication::setPalette(m_theme.palette);
        QApplication::setFont(m_theme.font);
        app->setStyleSheet(m_theme.styleSheet);
    } else {
        Xt::setCurrent(m_theme.xt);
    }
    if (languageChanged)
        applyLanguage(language);
    // Comes last, so that listeners find the theme, the default locale and the layout direction
    // already in place.
    emit themeChanged();
}

void ThemeController::applyLanguage(const QString& language)
{
    // A code other than "ar" gives the English default locale, and directionFor() likewise gives
    // it left to right.
    QLocale::setDefault(QLocale(language == QLatin1String("ar") ? QStringLiteral("ar") : QStringLiteral("en")));
    // The old translator goes before the new one is tried. If loading then fails, none is
    // installed and the toolkit shows its built-in English texts.
    if (m_qtTranslator) {
        QCoreApplication::removeTranslator(m_qtTranslator);
        delete m_qtTranslator;
        m_qtTranslator = nullptr;
    }
    // The toolkit's own texts (standard buttons, context menus), when its translations are installed.
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        m_qtTranslator = translator;
    } else {
        delete translator;
    }
    QGuiApplication::setLayoutDirection(directionFor(language));
}
