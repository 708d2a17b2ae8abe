#include "windows/aboutdialog.h"
#include "ui_aboutdialog.h"

#include "windows/keys.h"
#include "windows/windowplacement.h"

#include <QLabel>
#include <QShowEvent>

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::AboutDialog>())
{
    ui->setupUi(this);
    windowplacement::prepare(this);
    // The name, the version and the credit are texts the keyboard can reach,
    // so that a screen reader reads each in turn from the first on: loose
    // labels in a window with nothing to focus are skipped.
    for (QLabel* text : {ui->nameLabel, ui->versionLabel, ui->creditLabel}) {
        text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        text->setFocusPolicy(Qt::StrongFocus); // Tab goes from one to the next
    }
    setTabOrder(ui->nameLabel, ui->versionLabel);
    setTabOrder(ui->versionLabel, ui->creditLabel);
    // What a screen reader reads when the window opens, beside its caption
    // and the credit line, which it takes for the window's own text.
    setAccessibleDescription(QStringLiteral("%1 %2").arg(ui->nameLabel->text(), ui->versionLabel->text()));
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

void AboutDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ui->nameLabel->setFocus(Qt::OtherFocusReason);
}
