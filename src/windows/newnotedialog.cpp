#include "windows/newnotedialog.h"
#include "ui_newnotedialog.h"

#include "store/notestore.h"
#include "text/notetext.h"
#include "windows/dialogs.h"
#include "windows/handlerguard.h"
#include "windows/keys.h"
#include "windows/windowplacement.h"

#include <QShowEvent>
#include <QTextDocument>
#include <utility>

using handlerguard::guarded;

NewNoteDialog::NewNoteDialog(std::string dataPrefix, RecoveryJournal& journal, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::NewNoteDialog>())
    , prefix(std::move(dataPrefix))
    , unsaved(new UnsavedText(
          journal, [this] { return unsavedText(); }, this))
{
    ui->setupUi(this);
    windowplacement::prepare(this);
    connect(ui->discardButton, &QPushButton::clicked, this, guarded(this, &NewNoteDialog::discard));
    connect(ui->saveButton, &QPushButton::clicked, this, guarded(this, &NewNoteDialog::save));
    // Enter in the title presses Opslaan (the default button); in the text,
    // where Enter makes a new line, Ctrl+Enter does.
    keys::onKeys(this, {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
                 [this] { ui->saveButton->click(); });
    // The menu's keys, which this modal window keeps from the main window.
    // Quitting never drops typed text: the window closes as its close box
    // closes it, asking first. Ctrl+N has nothing to do here.
    keys::onKeys(this, keys::quit(), [this] {
        if (close())
            emit quitRequested();
    });
    keys::onKeys(this, keys::about(), [this] { emit aboutRequested(); });
    connect(ui->titleField, &QLineEdit::textChanged, unsaved, &UnsavedText::changed);
    connect(ui->textEdit, &QPlainTextEdit::textChanged, unsaved, &UnsavedText::changed);
}

std::optional<RecoveryJournal::Entry> NewNoteDialog::unsavedText() const
{
    // Only while on show: a hidden window holds no one's text (its fields are
    // emptied when it shows).
    if (!isVisible() || !holdsTypedText())
        return std::nullopt;
    return RecoveryJournal::Entry{RecoveryJournal::Entry::Kind::NewNote, {}, ui->titleField->text().toStdString(),
                                  notetext::text(*ui->textEdit),         {}, {}};
}

void NewNoteDialog::keepForRecovery()
{
    unsaved->writeNow();
}

void NewNoteDialog::writeNew(const QString& title)
{
    startTitle = title;
    exec();
}

void NewNoteDialog::restoreText(const RecoveryJournal::Entry& entry)
{
    restoring = entry;
    exec();
}

NewNoteDialog::~NewNoteDialog() = default;

void NewNoteDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        handlerguard::run(this, [this] { startEmpty(); });
}

void NewNoteDialog::done(int result)
{
    QDialog::done(result);
    handlerguard::run(this, [this] { afterClose(); });
}

void NewNoteDialog::reject()
{
    if (holdsTypedText() && !confirmDiscard())
        return;
    unsaved->settled();
    QDialog::reject();
}

bool NewNoteDialog::holdsTypedText() const
{
    return !ui->titleField->text().isEmpty() || !ui->textEdit->document()->isEmpty();
}

bool NewNoteDialog::confirmDiscard()
{
    return dialogs::ask(this, dialogs::BoxType::Confirmation,
                        QStringLiteral("Weet u zeker dat u deze notitie wilt verwijderen?"));
}

void NewNoteDialog::startEmpty()
{
    ui->titleField->clear();
    notetext::setText(*ui->textEdit, "");
    if (restoring) {
        ui->titleField->setText(QString::fromStdString(restoring->title));
        notetext::setText(*ui->textEdit, restoring->text);
        unsaved->adopt(restoring->record);
        restoring.reset();
    }
    if (startTitle) {
        ui->titleField->setText(*std::exchange(startTitle, std::nullopt));
        ui->textEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    ui->titleField->setFocus(Qt::OtherFocusReason);
}

void NewNoteDialog::discard()
{
    if (confirmDiscard()) {
        unsaved->settled(); // given up on purpose
        QDialog::reject(); // asked already
    }
}

void NewNoteDialog::save()
{
    title = ui->titleField->text().toStdString();
    note = notetext::text(*ui->textEdit);
    // A title of only blanks names nothing a user could tell apart or type back.
    if (ui->titleField->text().trimmed().isEmpty() || note.empty()) {
        dialogs::tell(this, QStringLiteral("Vul a.u.b. iets in bij de invoervelden."));
        return;
    }
    if (notestore::exists(prefix, title) &&
        !dialogs::ask(this, dialogs::BoxType::Confirmation,
                      QStringLiteral("Er bestaat al een notitie met deze titel. Wilt u deze vervangen?"),
                      dialogs::Answer::Cancel))
        return;
    try {
        notestore::write(prefix, title, note);
    } catch (const std::exception&) {
        // The window stays open with both fields, so the title can be corrected.
        dialogs::tell(this, QStringLiteral("Er is iets misgegaan bij het maken van de notitie. Controleer of de naam "
                                           "geen ongeldige tekens bevat en probeer het opnieuw"));
        return;
    }
    unsaved->settled();
    savedNote = notestore::FoundPath(prefix + title + ".txt");
    dialogs::tell(this, QStringLiteral("De notitie is opgeslagen!"));
    accept(); // the list looks again once the window is closed
}

void NewNoteDialog::afterClose()
{
    // Nothing typed stays in the hidden window for a screen reader to find;
    // the next showing starts empty anyway.
    ui->titleField->clear();
    notetext::setText(*ui->textEdit, "");
    emit closed();
    if (savedNote)
        emit saved(*std::exchange(savedNote, std::nullopt));
}
