#include "unit4.h"
#include "ui_unit4.h"

#include "keys.h"
#include "windowplacement.h"

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TForm4>())
{
    ui->setupUi(this);
    windowplacement::prepare(this);
    keys::onKeys(this, keys::quit(), [this] {
        close();
        emit quitRequested();
    });
    keys::onKeys(this, keys::newNote(), [this] {
        close();
        emit newNoteRequested();
    });
}

TForm4::~TForm4() = default;
