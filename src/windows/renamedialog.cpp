/*
 * Asks for a note's new name and has the store carry out the rename. rename() fills the field,
 * blocks in exec() and returns what renameNow() left in `renamed`. renameNow() closes the dialog
 * only once the store has succeeded, so a refused title stays in the field for another try.
 */
#include "windows/renamedialog.h"
#include "ui_renamedialog.h"

#include "windows/dialogs.h"
#include "windows/errortext.h"
#include "windows/handlerguard.h"
#include "windows/keys.h"
#include "windows/windowplacement.h"

RenameDialog::RenameDialog(std::string dataPrefix, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::RenameDialog>())
    , prefix(std::move(dataPrefix))
{
    ui->setupUi(this);
    windowplacement::prepare(this);
    connect(ui->renameButton, &QPushButton::clicked, this, handlerguard::guarded(this, &RenameDialog::renameNow));
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // reject() hides the dialog before the signal goes out, so a quit question does not appear
    // over it; exec() returns only after this handler has finished.
    keys::onKeys(this, keys::quit(), [this] {
        reject();
        emit quitRequested();
    });
    keys::onKeys(this, keys::about(), [this] { emit aboutRequested(); });
}

RenameDialog::~RenameDialog() = default;

std::optional<notestore::FoundPath> RenameDialog::rename(const ListedNote& listed)
{
    note = listed;
    // The dialog can be shown again: without this, cancelling would return the file of an earlier
    // rename.
    renamed.reset();
    const QString name = QString::fromStdString(note.displayName);
    ui->titleField->setText(name);
    ui->titleField->selectAll();
    ui->titleField->setAccessibleDescription(QStringLiteral("Nieuwe naam voor \"%1\"").arg(name));
    ui->titleField->setFocus(Qt::OtherFocusReason);
    exec();
    return renamed;
}

void RenameDialog::renameNow()
{
    const QString typed = ui->titleField->text();
    // A title of only blanks names nothing a user could tell apart or type back.
    if (typed.trimmed().isEmpty()) {
        dialogs::tell(this, QStringLiteral("Vul a.u.b. iets in bij de invoervelden."));
        return;
    }
    try {
        const notestore::FoundPath now = notestore::rename(prefix, note.file, typed.toStdString());
        // A title that leads to the same file still closes the dialog, but `renamed` stays empty,
        // so the caller sees the same result as after a cancel.
        if (!(now == note.file))
            renamed = now;
        accept();
    } catch (const notestore::Error& error) {
        dialogs::tell(this,
                      error.reason() == notestore::Error::Reason::AlreadyExists
                          ? QStringLiteral("Er bestaat al een notitie met deze titel.")
                          : QStringLiteral("De naam kon niet worden gewijzigd: %1.").arg(errortext::reason(error)));
        ui->titleField->setFocus(Qt::OtherFocusReason);
    }
}
