#include "app/commandline.h"

#include "app/startup.h"
#include "windows/dialogs.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <QStringView>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

#ifndef QUILLET_VERSION
#error "QUILLET_VERSION (the project's version) is set by the build"
#endif

namespace {

// How Qt takes one of its options out of argv.
enum class Takes {
    Alone, // -reverse
    Value, // -platform NAME: the next argument, whatever it looks like
    JoinedValue, // -style=NAME: the name is a prefix
};

struct QtOption {
    QStringView name; // with one dash: Qt reads "--platform" as "-platform"
    Takes takes;
};

// Qt 6 takes its options out in passes, one per part of Qt, each on what the
// passes before it left; an option's value is the argument after it in its
// own pass. They are mirrored pass by pass, in Qt's order, so that what is
// left here is what Qt leaves for the program.

// QCoreApplication (the one made here takes these out before they are read).
constexpr QtOption coreOptions[] = {
    {u"-qmljsdebugger=", Takes::JoinedValue},
    {u"-qmljsdebugger", Takes::Value},
};

// QGuiApplication, while it loads the platform plug-in. -geometry, -title and
// -icon are the X11 names of the last three: Qt takes them when it runs on
// X11, and elsewhere leaves them unread.
constexpr QtOption platformOptions[] = {
    {u"-platformpluginpath", Takes::Value}, {u"-platform", Takes::Value},     {u"-platformtheme", Takes::Value},
    {u"-qwindowgeometry", Takes::Value},    {u"-qwindowtitle", Takes::Value}, {u"-qwindowicon", Takes::Value},
#ifndef Q_OS_WIN
    {u"-geometry", Takes::Value},           {u"-title", Takes::Value},        {u"-icon", Takes::Value},
#endif
};

#ifndef Q_OS_WIN
// The X11 platform plug-in.
constexpr QtOption x11Options[] = {
    {u"-display", Takes::Value}, {u"-name", Takes::Value},   {u"-visual", Takes::Value},
    {u"-nograb", Takes::Alone},  {u"-dograb", Takes::Alone},
};
#endif

// QGuiApplication, once the platform plug-in is loaded.
constexpr QtOption guiOptions[] = {
    {u"-plugin", Takes::Value},      {u"-reverse", Takes::Alone},      {u"-session", Takes::Value},
    {u"-testability", Takes::Alone}, {u"-style=", Takes::JoinedValue}, {u"-style", Takes::Value},
};

// QApplication.
constexpr QtOption widgetOptions[] = {
    {u"-qdevel", Takes::Alone},     {u"-qdebug", Takes::Alone},      {u"-stylesheet=", Takes::JoinedValue},
    {u"-stylesheet", Takes::Value}, {u"-widgetcount", Takes::Alone},
};

const std::span<const QtOption> qtPasses[] = {
    coreOptions, platformOptions,
#ifndef Q_OS_WIN
    x11Options,
#endif
    guiOptions,  widgetOptions,
};

const QtOption* qtOption(QStringView argument, std::span<const QtOption> pass)
{
    if (!argument.startsWith(u'-'))
        return nullptr;
    if (argument.startsWith(u"--"))
        argument = argument.mid(1);
    for (const QtOption& option : pass) {
        if (option.takes == Takes::JoinedValue ? argument.startsWith(option.name) : argument == option.name)
            return &option;
    }
    return nullptr;
}

// Takes Qt's options (with their values) out of `arguments`, as QApplication
// will. A value-taking option at the very end is refused: Qt would drop it
// without a word, or leave it, depending on the option.
std::optional<QString> takeOutQtOptions(QStringList& arguments)
{
    for (const auto pass : qtPasses) {
        QStringList left;
        left.reserve(arguments.size());
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const QtOption* option = qtOption(arguments.at(i), pass);
            if (!option) {
                left.append(arguments.at(i));
            } else if (option->takes == Takes::Value && ++i == arguments.size()) {
                // Qt's own words for it, in Qt's Dutch translation.
                return QCoreApplication::translate("QCommandLineParser", "Missing value after '%1'.")
                    .arg(arguments.constLast());
            }
        }
        arguments = std::move(left);
    }
    return std::nullopt;
}

struct Reply {
    enum Kind { Start, Help, Version, Refusal } kind;
    QString text; // the help text, the version line, or the reason for a refusal
};

// What the program's own arguments (those Qt leaves) ask for.
Reply replyTo(const QString& program, const QStringList& own)
{
    QCommandLineParser parser;
    // "-help" and "-version" as well, in the single-dash style of Qt's own options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Quillet: notities als gewone tekstbestanden.\n"
                       "Elke notitie is een UTF-8-tekstbestand in de map data onder de map waarin\n"
                       "Quillet start: de huidige map, of Quillet in uw map Documenten wanneer u\n"
                       "Quillet vanuit het menu start."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Toont deze hulptekst."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Toont het versienummer."));
    parser.addOption(help);
    parser.addOption(version);

    if (!parser.parse(QStringList{program} + own))
        return {Reply::Refusal, parser.errorText()};
    if (parser.isSet(help))
        return {Reply::Help, parser.helpText()};
    if (parser.isSet(version))
        return {Reply::Version, QStringLiteral("quillet " QUILLET_VERSION "\n")};
    if (!parser.positionalArguments().isEmpty())
        return {Reply::Refusal,
                QStringLiteral("Onverwacht argument: '%1'.").arg(parser.positionalArguments().constFirst())};
    return {Reply::Start, {}};
}

Reply replyToAll(const QString& program, QStringList arguments)
{
    if (const auto refusal = takeOutQtOptions(arguments))
        return {Reply::Refusal, *refusal};
    return replyTo(program, arguments);
}

#ifdef Q_OS_WIN
// A Windows GUI program started from Explorer, or from a console that does
// not wait for it, has no output to print to: the text is shown in a message
// box then, as Qt's own command-line parser does.
bool showInMessageBox(std::FILE* stream, const QString& text)
{
    const HANDLE output = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (output && output != INVALID_HANDLE_VALUE)
        return false;
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.utf16()), L"Quillet",
                MB_OK | (stream == stderr ? MB_ICONERROR : MB_ICONINFORMATION));
    return true;
}
#else
bool showInMessageBox(std::FILE*, const QString&)
{
    return false;
}
#endif

void print(std::FILE* stream, const QString& text)
{
    if (showInMessageBox(stream, text))
        return;
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

commandline::Request answer(const Reply& reply)
{
    switch (reply.kind) {
    case Reply::Start: return commandline::StartWindows{};
    case Reply::Help:
    case Reply::Version: print(stdout, reply.text); return commandline::Answered{EXIT_SUCCESS};
    case Reply::Refusal: break;
    }
    print(stderr, QStringLiteral("quillet: %1\nZie 'quillet --help' voor de mogelijke opties.\n").arg(reply.text));
    return commandline::Answered{EXIT_FAILURE};
}

} // namespace

namespace commandline {

Request read(int& argc, char* argv[])
{
    if (argc < 2)
        return StartWindows{};
    // For the arguments as the system gave them (Unicode on Windows too) and
    // Qt's Dutch texts in the parser's messages; it needs no display.
    QCoreApplication app(argc, argv);
    startup::installQtDutchTexts(app);
    QStringList arguments = QCoreApplication::arguments();
    const QString program = arguments.takeFirst();

    if (!arguments.isEmpty() && arguments.constFirst() == u"--check-arguments") {
        arguments.removeFirst();
        return Answered{replyToAll(program, arguments).kind == Reply::Start ? EXIT_SUCCESS : EXIT_FAILURE};
    }
    if (arguments.size() == 2 && arguments.constFirst() == u"--show-error") {
        // The text is no option of Qt's, whatever it looks like.
        argc = 1;
        return ShowError{arguments.constLast()};
    }
    return answer(replyToAll(program, arguments));
}

int showError(const QString& text)
{
    // The caption, as on the program's other boxes.
    QCoreApplication::setApplicationName(QStringLiteral("Quillet"));
    dialogs::tell(nullptr, text, dialogs::BoxType::Error);
    return EXIT_SUCCESS;
}

} // namespace commandline
