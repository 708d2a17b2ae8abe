#include "commandline.h"

#include "startup.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

#ifndef QUILLET_VERSION
#error "QUILLET_VERSION (the project's version) is set by the build"
#endif

namespace {

enum class UnknownArguments { LeaveForQt, Refuse };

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

int refuse(const QString& reason)
{
    print(stderr, QStringLiteral("quillet: %1\nZie 'quillet --help' voor de mogelijke opties.\n").arg(reason));
    return EXIT_FAILURE;
}

std::optional<int> respond(const QStringList& arguments, UnknownArguments unknown)
{
    QCommandLineParser parser;
    // "-help" and "-version" as well, in the single-dash style of Qt's own options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Quillet: notities als gewone tekstbestanden.\n"
        "Elke notitie is een UTF-8-tekstbestand in de map data onder de map waarin\n"
        "Quillet start: de huidige map, of Quillet in uw map Documenten wanneer u\n"
        "Quillet vanuit het menu start."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Toont deze hulptekst."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Toont het versienummer."));
    parser.addOption(help);
    parser.addOption(version);

    const bool understood = parser.parse(arguments);
    if (understood && parser.isSet(help)) {
        print(stdout, parser.helpText());
        return EXIT_SUCCESS;
    }
    if (understood && parser.isSet(version)) {
        print(stdout, QStringLiteral("quillet " QUILLET_VERSION "\n"));
        return EXIT_SUCCESS;
    }
    if (unknown == UnknownArguments::LeaveForQt)
        return std::nullopt;
    if (!understood)
        return refuse(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("Onverwacht argument: '%1'.").arg(parser.positionalArguments().constFirst()));
    return std::nullopt;
}

} // namespace

namespace commandline {

std::optional<int> answerBeforeDisplay(int& argc, char* argv[])
{
    if (argc < 2)
        return std::nullopt;
    QCoreApplication app(argc, argv);
    startup::installQtDutchTexts(app);
    return respond(QCoreApplication::arguments(), UnknownArguments::LeaveForQt);
}

std::optional<int> answer(const QStringList& arguments)
{
    return respond(arguments, UnknownArguments::Refuse);
}

} // namespace commandline
