#pragma once

#include <QString>

#include <exception>
#include <string>

// The one error type of the Xtream client. kind() is also the localisation key of the
// message shown to the user: "invalidLogin" (the server refused the credentials) or
// "connectionError" (no usable answer: time-out, network failure, unexpected status,
// a body that is not JSON) or "archiveUnavailable" (neither catch-up address form answered
// with media). Thrown through the client's QCoro::Task results.
class XtreamException : public std::exception
{
public:
    static inline const QString InvalidLogin = QStringLiteral("invalidLogin");
    static inline const QString ConnectionError = QStringLiteral("connectionError");
    static inline const QString ArchiveUnavailable = QStringLiteral("archiveUnavailable");

    explicit XtreamException(QString kind)
        : m_kind(std::move(kind))
        , m_what("XtreamException: " + m_kind.toStdString())
    {
    }

    static XtreamException invalidLogin() { return XtreamException(InvalidLogin); }
    static XtreamException connectionError() { return XtreamException(ConnectionError); }
    static XtreamException archiveUnavailable() { return XtreamException(ArchiveUnavailable); }

    const QString& kind() const noexcept { return m_kind; }
    bool isInvalidLogin() const noexcept { return m_kind == InvalidLogin; }
    bool isConnectionError() const noexcept { return m_kind == ConnectionError; }

    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_kind;
    std::string m_what;
};
