#pragma once

#include "models/user_info.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>

// What the account menu and the subscription screen write about the current playlist's
// account status. Pure functions.
namespace AccountTexts {

// "Expires: 05/03/2026", or "Expires: Unlimited" without an expiry date or account information.
QString expiryLine(const QString& lang, const std::optional<UserInfo>& info);

// The status badge: "-" without account information, the localised "Active" for exactly
// "Active", else the server's own text.
QString statusText(const QString& lang, const std::optional<UserInfo>& info);
// Whether the badge is the green "Active" one (else red, or neutral without information).
bool statusIsActive(const std::optional<UserInfo>& info);

// Whole days from now to the expiry, truncated, and 0 once it has passed.
qint64 daysLeft(const QDateTime& expiry, const QDateTime& now);
// Whether a days-left figure is drawn in orange.
inline bool fewDaysLeft(qint64 days) { return days <= 6; }

// A count, or "-" without account information.
QString figure(const std::optional<UserInfo>& info, qint64 (UserInfo::*getter)() const);

// The click-to-chat address for a support number: the number, percent-encoded, is the path.
QUrl supportChatUrl(const QString& number);

// The orange of a days-left figure when few remain.
inline QColor orange() { return QColor(0xFF, 0x98, 0x00); }
inline QColor green() { return QColor(0x2E, 0x9E, 0x5B); }
inline QColor red() { return QColor(0xD3, 0x2F, 0x2F); }

} // namespace AccountTexts
