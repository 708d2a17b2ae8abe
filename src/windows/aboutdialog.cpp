#include "windows/aboutdialog.h"
#include "ui_aboutdialog.h"

#include "windows/keys.h"
#include "windows/windowplacement.h"

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::AboutDialog>())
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

AboutDialog::~AboutDialog() = default;
