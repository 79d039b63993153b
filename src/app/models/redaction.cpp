#include "redaction.h"

#include <QRegularExpression>

QString withoutSecrets(QStringView text)
{
    // /live/, /movie/, /series/ and /timeshift/ (which has the user and password first too).
    static const QRegularExpression path(
        QStringLiteral(R"((/(?:live|movie|series|timeshift)/[^/\s]+/)[^/\s]+(?=/))"));
    static const QRegularExpression query(QStringLiteral(R"(([?&;]password=)[^&#\s]*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString result = text.toString();
    result.replace(path, QStringLiteral("\\1***"));
    result.replace(query, QStringLiteral("\\1***"));
    return result;
}
