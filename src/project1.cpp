// Quillet: a notes program that keeps every note as a plain text file in the
// folder "data" under the working directory.
#include "commandline.h"
#include "startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (const auto status = commandline::answerBeforeDisplay(argc, argv))
        return *status;
    QApplication app(argc, argv);
    startup::prepareApplication(app);
    if (const auto status = commandline::answer(QApplication::arguments()))
        return *status;
    startup::Windows windows;
    windows.start();
    return QApplication::exec();
}
