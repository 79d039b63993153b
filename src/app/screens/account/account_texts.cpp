/*
 * Turns optional account information into display texts and figures, giving each a fixed fallback
 * when the information is absent.
 */
#include "screens/account/account_texts.h"

#include "l10n.h"

namespace AccountTexts {

QString expiryLine(const QString& lang, const std::optional<UserInfo>& info)
{
    const QString date = info && info->expiry() ? formatDate(*info->expiry()) : Tr::tr(lang, QStringLiteral("unlimited"));
    return Tr::tr(lang, QStringLiteral("expires")) + QStringLiteral(": ") + date;
}

QString statusText(const QString& lang, const std::optional<UserInfo>& info)
{
    if (!info)
        return QStringLiteral("-");
    if (statusIsActive(info))
        return Tr::tr(lang, QStringLiteral("active"));
    return info->status();
}

// The comparison is exact and case-sensitive, so "active" or "ACTIVE" counts as not active and
// gets the red badge with the server's text.
bool statusIsActive(const std::optional<UserInfo>& info)
{
    return info && info->status() == QLatin1String("Active");
}

// Integer division drops the part day: 47 hours is 169,200,000 ms, and divided by 86,400,000 ms
// that gives 1.
qint64 daysLeft(const QDateTime& expiry, const QDateTime& now)
{
    const qint64 ms = now.msecsTo(expiry);
    return ms <= 0 ? 0 : ms / (24LL * 60 * 60 * 1000);
}

// The member pointer lets one function serve any UserInfo count with this signature.
QString figure(const std::optional<UserInfo>& info, qint64 (UserInfo::*getter)() const)
{
    return info ? QString::number(((*info).*getter)()) : QStringLiteral("-");
}

QUrl supportChatUrl(const QString& number)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("wa.me"));
    // One path segment: whatever the number holds ("/", "?", "#", spaces) stays inside it.
    url.setPath(QStringLiteral("/") + QString::fromLatin1(QUrl::toPercentEncoding(number)), QUrl::StrictMode);
    return url;
}

} // namespace AccountTexts
