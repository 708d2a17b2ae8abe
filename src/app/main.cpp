// Quillet: a notes program that keeps every note as a plain text file in the
// folder "data" under the working directory.
#include "app/commandline.h"
#include "app/startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    const commandline::Request request = commandline::read(argc, argv);
    if (const auto* answered = std::get_if<commandline::Answered>(&request))
        return answered->exitStatus;
    QApplication app(argc, argv);
    startup::prepareApplication(app);
    if (const auto* error = std::get_if<commandline::ShowError>(&request))
        return commandline::showError(error->text);
    startup::Windows windows;
    windows.start();
    return QApplication::exec();
}
