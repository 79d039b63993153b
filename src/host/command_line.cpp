/*
 * Decides whether the command line alone settles the run, and builds the texts for that without
 * printing them. main calls answer twice: before the application object exists, when only help and
 * version count, and again with the arguments Qt has left over, when anything unknown is a
 * mistake.
 */
#include "command_line.h"

#include "config.h"

#include <QCommandLineParser>

namespace {

const char* const kDescription =
    "A player for IPTV subscriptions on Xtream Codes compatible servers: live TV with its\n"
    "programme guide, movies and series.\n"
    "\n"
    "Starting it while it runs brings the running window forward.\n"
    "Keys: F11 or a double-click on the picture toggles full screen; arrows, Enter and\n"
    "Escape drive every screen, as a TV remote does.\n"
    "\n"
    "Files: settings in $XDG_CONFIG_HOME/corvel-player, data in $XDG_DATA_HOME/corvel-player,\n"
    "caches in $XDG_CACHE_HOME/corvel-player.\n"
    "The options of Qt applications (-platform, -display, -style, ...) are accepted too.";

} // namespace

QString CommandLine::versionText()
{
    return QStringLiteral("Corvel Player ") + QString::fromLatin1(Config::version);
}

// `out` is written for help or version and `err` for a mistake; otherwise both stay as they were.
// Help wins when both options are given.
std::optional<int> CommandLine::answer(const QStringList& arguments, Stage stage, QString* out, QString* err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help and exits."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and exits."));
    parser.addOption(help);
    parser.addOption(version);
    // parse() leaves printing and exiting to the caller, unlike process(). It still records known
    // options when it fails, so --help is answered even beside an unknown option.
    const bool parsed = parser.parse(arguments);
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        // The parser names the program by the application object, which may not exist yet.
        const QString usage = QStringLiteral("Usage: corvel-player [options]\n");
        const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
        // Only a first line that really starts with "Usage:" is replaced; any other text is kept
        // whole.
        if (text.startsWith(QStringLiteral("Usage:")) && firstLineEnd >= 0)
            text = usage + text.mid(firstLineEnd + 1);
        *out = text;
        return 0;
    }
    if (parser.isSet(version)) {
        *out = versionText() + QLatin1Char('\n');
        return 0;
    }
    // A failed parse means nothing yet, as it may come from an option that Qt will take out
    // itself.
    if (stage == Stage::BeforeApplication)
        return std::nullopt;
    QString problem;
    // A parser error goes before a stray argument, and only the first stray argument is named.
    if (!parsed)
        problem = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        problem = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
    if (problem.isEmpty())
        return std::nullopt;
    *err = QStringLiteral("corvel-player: ") + problem + QStringLiteral("\nTry 'corvel-player --help' for more information.\n");
    // Differs from the 1 that main returns when claiming the single instance fails.
    return 2;
}
