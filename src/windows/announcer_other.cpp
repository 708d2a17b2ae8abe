// Where the accessibility bus reads the notice as it comes into sight (AT-SPI
// on Linux), nothing more is needed.
#include "windows/announcer.h"

void Announcer::tellSystem(QWidget*, const QString&) { }
