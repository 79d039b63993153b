#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The program's command line: --help and --version, answered on standard output before any
// window or display is needed, and the check that nothing else unknown was given.
class CommandLine
{
public:
    enum class Stage {
        // Before the application object: only --help and --version are answered; options
        // the toolkit takes itself (-platform, -display, ...) are still in the list.
        BeforeApplication,
        // After it: what is left must be ours, anything else is an error.
        Final,
    };

    // An exit code when the command line has been answered (help, version, a mistake), or
    // nothing when the program should start. `out` and `err` receive the texts.
    static std::optional<int> answer(const QStringList& arguments, Stage stage, QString* out, QString* err);

    // "Corvel Player 1.0.3".
    static QString versionText();
};
