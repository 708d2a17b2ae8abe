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

TForm2::TForm2(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TForm2>())
{
    ui->setupUi(this);
    windowplacement::prepare(this);
    connect(ui->Button1, &QPushButton::clicked, this, guarded(this, &TForm2::Button1Click));
    connect(ui->Button2, &QPushButton::clicked, this, guarded(this, &TForm2::Button2Click));
    // Enter in the title presses Opslaan (the default button); in the text,
    // where Enter makes a new line, Ctrl+Enter does.
    keys::onKeys(this, {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
                 [this] { ui->Button2->click(); });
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
    ui->Edit1->setFocus(Qt::OtherFocusReason);
}

void TForm2::Button1Click()
{
    if (confirmDiscard())
        QDialog::reject(); // asked already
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
    dialogs::tell(this, QStringLiteral("De notitie is opgeslagen!"));
    accept();
    Form1->ShowNotes();
}

void TForm2::FormClose()
{
    Form1->ShowNotes();
}
