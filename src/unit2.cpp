#include "unit2.h"
#include "ui_unit2.h"

#include "dialogs.h"
#include "handlerguard.h"
#include "keys.h"
#include "notestore.h"
#include "notetext.h"
#include "unit1.h"
#include "windowplacement.h"

#include <QShowEvent>
#include <QTextDocument>

TForm2* Form2 = nullptr;

using handlerguard::guarded;

TForm2::TForm2(RecoveryJournal& journal, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TForm2>())
    , unsaved(new UnsavedText(journal, [this] { return unsavedText(); }, this))
{
    ui->setupUi(this);
    windowplacement::prepare(this);
    connect(ui->Button1, &QPushButton::clicked, this, guarded(this, &TForm2::Button1Click));
    connect(ui->Button2, &QPushButton::clicked, this, guarded(this, &TForm2::Button2Click));
    // Enter in the title presses Opslaan (the default button); in the text,
    // where Enter makes a new line, Ctrl+Enter does.
    keys::onKeys(this, {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
                 [this] { ui->Button2->click(); });
    // The menu's keys, which this modal window keeps from the main window.
    // Quitting never drops typed text: the window closes as its close box
    // closes it, asking first. Ctrl+N has nothing to do here.
    keys::onKeys(this, keys::quit(), [this] {
        if (close())
            emit quitRequested();
    });
    keys::onKeys(this, keys::about(), [this] { emit aboutRequested(); });
    connect(ui->Edit1, &QLineEdit::textChanged, unsaved, &UnsavedText::changed);
    connect(ui->Memo1, &QPlainTextEdit::textChanged, unsaved, &UnsavedText::changed);
}

std::optional<RecoveryJournal::Entry> TForm2::unsavedText() const
{
    // Only while on show: a hidden window holds no one's text (its fields are
    // emptied when it shows).
    if (!isVisible() || !holdsTypedText())
        return std::nullopt;
    return RecoveryJournal::Entry{RecoveryJournal::Entry::Kind::NewNote, {}, ui->Edit1->text().toStdString(),
                                  notetext::text(*ui->Memo1), {}, {}};
}

void TForm2::KeepForRecovery()
{
    unsaved->writeNow();
}

void TForm2::RestoreText(const RecoveryJournal::Entry& entry)
{
    restoring = entry;
    exec();
}

TForm2::~TForm2() = default;

void TForm2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        handlerguard::run(this, [this] { FormShow(); });
}

void TForm2::done(int result)
{
    QDialog::done(result);
    handlerguard::run(this, [this] { FormClose(); });
}

void TForm2::reject()
{
    if (holdsTypedText() && !confirmDiscard())
        return;
    unsaved->settled();
    QDialog::reject();
}

bool TForm2::holdsTypedText() const
{
    return !ui->Edit1->text().isEmpty() || !ui->Memo1->document()->isEmpty();
}

bool TForm2::confirmDiscard()
{
    return dialogs::ask(this, dialogs::BoxType::Confirmation,
                        QStringLiteral("Weet u zeker dat u deze notitie wilt verwijderen?"));
}

void TForm2::FormShow()
{
    ui->Edit1->clear();
    notetext::setText(*ui->Memo1, "");
    if (restoring) {
        ui->Edit1->setText(QString::fromStdString(restoring->title));
        notetext::setText(*ui->Memo1, restoring->text);
        unsaved->adopt(restoring->record);
        restoring.reset();
    }
    ui->Edit1->setFocus(Qt::OtherFocusReason);
}

void TForm2::Button1Click()
{
    if (confirmDiscard()) {
        unsaved->settled(); // given up on purpose
        QDialog::reject(); // asked already
    }
}

void TForm2::Button2Click()
{
    title = ui->Edit1->text().toStdString();
    note = notetext::text(*ui->Memo1);
    // A title of only blanks names nothing a user could tell apart or type back.
    if (ui->Edit1->text().trimmed().isEmpty() || note.empty()) {
        dialogs::tell(this, QStringLiteral("Vul a.u.b. iets in bij de invoervelden."));
        return;
    }
    if (notestore::exists(unit1::path, title)
        && !dialogs::ask(this, dialogs::BoxType::Confirmation,
                         QStringLiteral("Er bestaat al een notitie met deze titel. Wilt u deze vervangen?"),
                         dialogs::Answer::Cancel))
        return;
    try {
        notestore::write(unit1::path, title, note);
    } catch (const std::exception&) {
        // The window stays open with both fields, so the title can be corrected.
        dialogs::tell(this, QStringLiteral("Er is iets misgegaan bij het maken van de notitie. Controleer of de naam "
                                           "geen ongeldige tekens bevat en probeer het opnieuw"));
        return;
    }
    unsaved->settled();
    dialogs::tell(this, QStringLiteral("De notitie is opgeslagen!"));
    accept();
    Form1->ShowNotes();
}

void TForm2::FormClose()
{
    Form1->ShowNotes();
}
