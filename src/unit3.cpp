#include "unit3.h"
#include "ui_unit3.h"

#include "dialogs.h"
#include "handlerguard.h"
#include "notestore.h"
#include "notetext.h"
#include "unit1.h"
#include "windowplacement.h"

#include <QCloseEvent>

TForm3* Form3 = nullptr;

using handlerguard::guarded;

TForm3::TForm3(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TForm3>())
{
    ui->setupUi(this);
    windowplacement::prepare(this);
    connect(ui->Button1, &QPushButton::clicked, this, guarded(this, &TForm3::Button1Click));
}

TForm3::~TForm3() = default;

void TForm3::LoadNote()
{
    title = unit1::selectedNote;
    filename = unit1::path + title + ".txt";
    loaded = false;
    notetext::setText(*ui->Memo1, "");
    // One read and one replacement of the text box, whatever the note's size.
    const std::string text = notestore::read(unit1::path, title);
    notetext::setText(*ui->Memo1, text);
    setWindowTitle(QString::fromStdString(title));
    ui->Label1->setText(QString::fromStdString(title));
    note = notetext::text(*ui->Memo1);
    loaded = true;
}

void TForm3::Button1Click()
{
    if (!dialogs::ask(this, dialogs::BoxType::Information,
                      QStringLiteral("Weet u zeker dat u deze notitie wilt verwijderen? Dit kan niet ongedaan worden gemaakt.")))
        return;
    notestore::remove(unit1::path, title);
    // The note is gone on purpose: closing must not write it back.
    deleted = true;
    close();
    deleted = false;
    Form1->ShowNotes();
}

bool TForm3::FormClose()
{
    if (!loaded)
        return true;
    const std::string noteNew = notetext::text(*ui->Memo1);
    if (noteNew == note)
        return true;
    try {
        notestore::write(unit1::path, title, noteNew);
    } catch (const std::exception&) {
        dialogs::tell(this, QStringLiteral("Er is iets misgegaan bij het opslaan van de notitie. Probeer het opnieuw"));
        return false;
    }
    note = noteNew;
    dialogs::tell(this, QStringLiteral("De notitie is opgeslagen!"));
    Form1->ShowNotes();
    return true;
}

bool TForm3::KeepChanges()
{
    return !isVisible() || FormClose();
}

void TForm3::closeEvent(QCloseEvent* event)
{
    bool mayClose = deleted;
    if (!deleted)
        handlerguard::run(this, [&] { mayClose = FormClose(); });
    if (mayClose)
        event->accept();
    else
        event->ignore();
}
