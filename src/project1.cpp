// Quillet: a notes program that keeps every note as a plain text file in the
// folder "data" under the working directory.
#include "startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    startup::prepareApplication(app);
    startup::Windows windows;
    windows.start();
    return QApplication::exec();
}
