#pragma once

// A test that cannot run because something outside the program is missing (a display, the
// keyring tools, xdotool, ...). On a developer's machine it is skipped with the reason; where
// the whole suite must run (CI=true, or the test command, which sets CORVEL_REQUIRE_ALL=1 after
// installing and starting everything) it fails with the same reason instead.
//
//   if (display.isEmpty())
//       CORVEL_MISSING("needs the X display that the test command starts");

#include <QByteArray>
#include <QTest>

namespace prerequisite {

inline bool required()
{
    return qgetenv("CI").trimmed().toLower() == "true" || qgetenv("CORVEL_REQUIRE_ALL").trimmed() == "1";
}

} // namespace prerequisite

#define CORVEL_MISSING(reason)                                                                     \
    do {                                                                                           \
        if (prerequisite::required())                                                              \
            QFAIL(qPrintable(QStringLiteral("missing prerequisite: ") + QString(reason)));         \
        QSKIP(qPrintable(QString(reason)));                                                        \
    } while (false)
