#include "windows/notewindow.h"
#include "ui_notewindow.h"

#include "list/notefilewatch.h"
#include "store/notestore.h"
#include "text/notetext.h"
#include "windows/dialogs.h"
#include "windows/errortext.h"
#include "windows/findbar.h"
#include "windows/handlerguard.h"
#include "windows/keys.h"
#include "windows/windowplacement.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QLocale>
#include <optional>
#include <utility>

using handlerguard::guarded;

namespace {

// Notes beyond these sizes are refused instead of opened, so that the window
// never freezes (notetext::largestNote): a paragraph is laid out as a whole
// on every key press, and one much longer than this makes typing lag.
using notetext::largestNote;
constexpr std::size_t longestParagraph = 1'000'000;

QString sizeText(std::uint64_t bytes)
{
    return QLocale().formattedDataSize(static_cast<qint64>(bytes), bytes % 1'000'000 == 0 ? 0 : 1,
                                       QLocale::DataSizeSIFormat);
}

// Why the window cannot edit a note of this size without freezing, or nothing.
std::optional<QString> tooLargeToEdit(const std::string& title, std::uint64_t size, std::size_t paragraph)
{
    const QString name = QString::fromStdString(title);
    if (size > largestNote)
        return QStringLiteral("De notitie \"%1\" is %2 groot. Quillet opent notities tot %3, zodat typen vlot "
                              "blijft; open deze notitie met een ander programma.")
            .arg(name, sizeText(size), sizeText(largestNote));
    if (paragraph > longestParagraph)
        return QStringLiteral(
                   "De notitie \"%1\" heeft een alinea van %2 zonder regeleinde. Quillet opent notities "
                   "met alinea's tot %3, zodat typen vlot blijft; open deze notitie met een ander programma.")
            .arg(name, sizeText(paragraph), sizeText(longestParagraph));
    return std::nullopt;
}

void refuseWhenTooLarge(const std::string& title, std::uint64_t size, std::size_t paragraph)
{
    if (const std::optional<QString> why = tooLargeToEdit(title, size, paragraph))
        throw errortext::Report(*why);
}

QString saveFailedMessage()
{
    return QStringLiteral("Er is iets misgegaan bij het opslaan van de notitie. Probeer het opnieuw");
}

// "<base> (kopie)", or "<base> (kopie 2)" and so on when that is taken;
// shortened where needed so that the name fits the file system.
std::string freeCopyTitle(const std::string& prefix, const std::string& base)
{
    constexpr int mostCopies = 10000;
    std::string candidate = notestore::fitTitle(prefix, base, " (kopie)");
    for (int number = 2; notestore::exists(prefix, candidate); ++number) {
        if (number > mostCopies)
            throw notestore::Error("no free title for a copy of \"" + base + "\"");
        candidate = notestore::fitTitle(prefix, base, " (kopie " + std::to_string(number) + ")");
    }
    return candidate;
}

// The last part of a title that names a note in a subfolder.
std::string lastPart(const std::string& title)
{
    const std::size_t last = title.find_last_of(notestore::separators);
    return last == std::string::npos ? title : title.substr(last + 1);
}

// A window caption that shows the title as it is: Qt would take "[*]" for
// the placeholder of the modified mark, and "[*][*]" stands for one "[*]".
QString literalCaption(const std::string& title)
{
    return QString::fromStdString(title).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

// Screen readers announce the note window as a window, with its caption; as
// a plain top-level widget it would be announced as a filler.
QAccessibleInterface* noteWindowAccessible(const QString&, QObject* object)
{
    if (auto* window = qobject_cast<NoteWindow*>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

} // namespace

NoteWindow::NoteWindow(std::string dataPrefix, RecoveryJournal& journal, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::NoteWindow>())
    , prefix(std::move(dataPrefix))
    , fileWatch(new NoteFileWatch(prefix, this))
    , unsaved(new UnsavedText(
          journal, [this] { return unsavedText(); }, this))
{
    static const bool accessibleAsWindow = (QAccessible::installFactory(noteWindowAccessible), true);
    Q_UNUSED(accessibleAsWindow);
    ui->setupUi(this);
    windowplacement::prepare(this);
    connect(ui->deleteButton, &QPushButton::clicked, this, guarded(this, &NoteWindow::deleteNote));
    connect(fileWatch, &NoteFileWatch::changed, this, guarded(this, &NoteWindow::noteChangedOnDisk));
    finder = new FindBar(*ui->textEdit);
    keys::onKeys(this, keys::standardAnd(QKeySequence::Close, QKeySequence(Qt::CTRL | Qt::Key_W)), [this] { close(); });
    // Escape first closes the find field, or takes the search's words away.
    keys::onKeys(this, {QKeySequence(Qt::Key_Escape)}, [this] {
        if (!finder->dismiss())
            close();
    });
    keys::onKeys(this, keys::find(), [this] { finder->open(); });
    keys::onKeys(this, keys::standardAnd(QKeySequence::FindNext, QKeySequence(Qt::Key_F3)),
                 [this] { finder->findNext(); });
    keys::onKeys(this, keys::standardAnd(QKeySequence::FindPrevious, QKeySequence(Qt::SHIFT | Qt::Key_F3)),
                 [this] { finder->findPrevious(); });
    keys::onKeys(this, QKeySequence::keyBindings(QKeySequence::Save), guarded(this, &NoteWindow::save));
    keys::onKeys(this, keys::rename(), [this] {
        if (loaded)
            emit renameRequested({title, file});
    });
    connect(ui->textEdit, &QPlainTextEdit::textChanged, unsaved, &UnsavedText::changed);
}

std::optional<RecoveryJournal::Entry> NoteWindow::unsavedText() const
{
    if (!loaded)
        return std::nullopt;
    std::string text = notetext::text(*ui->textEdit);
    if (text == note)
        return std::nullopt;
    return RecoveryJournal::Entry{
        RecoveryJournal::Entry::Kind::Note, file.path, title, std::move(text), loadedState, {}};
}

void NoteWindow::keepForRecovery()
{
    unsaved->writeNow();
}

void NoteWindow::restoreText(const RecoveryJournal::Entry& entry)
{
    title = entry.title;
    file = notestore::FoundPath(entry.file);
    // The note as it is now (gone, perhaps), with the recovered text on top.
    notestore::NoteContent now;
    try {
        now = notestore::read(prefix, file);
    } catch (const notestore::Error&) {
    }
    tail = std::move(now.tail);
    showTitle();
    showLoadedText(std::move(now.text), entry.state);
    unsaved->adopt(entry.record);
    notetext::setText(*ui->textEdit, entry.text);
    startInText();
}

void NoteWindow::noteRenamed(const notestore::FoundPath& from, const ListedNote& renamed)
{
    if (!loaded || !(file == from))
        return;
    file = renamed.file;
    title = renamed.displayName;
    showTitle();
    fileWatch->watch(file, loadedState);
    if (unsavedText())
        unsaved->writeNow(); // the record goes with the file's new name
}

void NoteWindow::save()
{
    closeCheck(); // the close check, without the close
}

void NoteWindow::showTitle()
{
    setWindowTitle(literalCaption(title));
    // One line: a title too long for it ends in "…", and shows whole as a tooltip.
    const QString whole = QString::fromStdString(title);
    const QString shown = ui->titleLabel->fontMetrics().elidedText(whole, Qt::ElideRight, ui->titleLabel->width());
    ui->titleLabel->setText(shown);
    ui->titleLabel->setToolTip(shown == whole ? QString() : whole);
}

NoteWindow::~NoteWindow() = default;

void NoteWindow::load(const ListedNote& listed)
{
    // Read before anything changes: a note that cannot be read is never
    // offered for editing, and the window keeps what it showed.
    refuseWhenTooLarge(listed.displayName, notestore::size(prefix, listed.file).value_or(0), 0);
    notestore::NoteContent content = notestore::read(prefix, listed.file);
    refuseWhenTooLarge(listed.displayName, content.state.size, notetext::longestLine(content.text));
    title = listed.displayName;
    file = listed.file;
    tail = std::move(content.tail);
    showTitle();
    showLoadedText(std::move(content.text), content.state);
    startInText();
}

void NoteWindow::showSearchWords(const QString& query, bool bringIntoView)
{
    finder->showSearchWords(query, bringIntoView);
}

void NoteWindow::startInText()
{
    // Another note: nothing of the last one's finding stays.
    finder->close();
    finder->clear();
    // Another note is another piece of work: typing goes into its text, never
    // to the button the last one left the keyboard on (Verwijderen).
    ui->textEdit->setFocus(Qt::OtherFocusReason);
}

void NoteWindow::bringForward()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void NoteWindow::showLoadedText(std::string text, const notestore::FileState& state)
{
    // One read and one replacement of the text box, whatever the note's size.
    note = notetext::load(*ui->textEdit, std::move(text));
    loadedState = state;
    loaded = true;
    fileWatch->watch(file, state);
}

void NoteWindow::noteChangedOnDisk()
{
    if (!isVisible() || !loaded)
        return;
    if (!notestore::exists(prefix, file))
        return; // removed: keep showing the text
    if (notetext::text(*ui->textEdit) != note)
        return; // the user's edit wins; the close check asks before writing
    // Grown beyond what the window can edit: keep showing the text as it was.
    if (tooLargeToEdit(title, notestore::size(prefix, file).value_or(0), 0))
        return;
    notestore::NoteContent content;
    try {
        content = notestore::read(prefix, file);
    } catch (const notestore::Error&) {
        return; // caught mid-change; the next change event tries again
    }
    if (tooLargeToEdit(title, content.state.size, notetext::longestLine(content.text)))
        return;
    tail = std::move(content.tail);
    showLoadedText(std::move(content.text), content.state);
}

void NoteWindow::lookAtNoteFile()
{
    fileWatch->lookNow();
}

void NoteWindow::deleteNote()
{
    // Deleting cannot be undone: Enter must not do it.
    if (!dialogs::askAbout(
            this, dialogs::BoxType::Information,
            QStringLiteral("Weet u zeker dat u deze notitie wilt verwijderen? Dit kan niet ongedaan worden gemaakt."),
            QStringLiteral("Notitie \"%1\"").arg(QString::fromStdString(title)), dialogs::Answer::Cancel))
        return;
    try {
        notestore::remove(prefix, file);
    } catch (const notestore::Error& error) {
        dialogs::tell(this, QStringLiteral("De notitie kon niet worden verwijderd: %1.").arg(errortext::reason(error)),
                      dialogs::BoxType::Error);
        return;
    }
    // The note is gone on purpose: closing must not write it back.
    unsaved->settled();
    deleted = true;
    close();
    deleted = false;
    emit noteDeleted(title);
}

bool NoteWindow::closeCheck()
{
    if (!loaded)
        return true;
    const std::string noteNew = notetext::text(*ui->textEdit);
    if (noteNew == note)
        return true;
    return saveChangedText(noteNew);
}

bool NoteWindow::saveChangedText(const std::string& noteNew)
{
    if (!notestore::unchangedSince(prefix, file, loadedState) &&
        !dialogs::ask(this, dialogs::BoxType::Confirmation,
                      QStringLiteral("Deze notitie is buiten Quillet gewijzigd sinds u haar opende. "
                                     "Wilt u die wijzigingen overschrijven?"),
                      dialogs::Answer::Cancel))
        return saveAsCopy(noteNew, title);
    try {
        loadedState = notestore::write(prefix, file, noteNew, tail);
    } catch (const std::exception& error) {
        dialogs::tell(this, saveFailedMessage());
        return offerWayOut(noteNew, error);
    }
    note = noteNew;
    unsaved->settled();
    fileWatch->watch(file, loadedState);
    dialogs::tell(this, QStringLiteral("De notitie is opgeslagen!"));
    emit saved(file, noteNew);
    return true;
}

bool NoteWindow::saveAsCopy(const std::string& noteNew, const std::string& base)
{
    std::string copyTitle;
    try {
        copyTitle = freeCopyTitle(prefix, base);
        notestore::write(prefix, copyTitle, noteNew);
    } catch (const std::exception&) {
        dialogs::tell(this, saveFailedMessage());
        return false;
    }
    note = noteNew;
    unsaved->settled();
    dialogs::tell(this,
                  QStringLiteral("Uw tekst is bewaard als notitie \"%1\".").arg(QString::fromStdString(copyTitle)));
    emit notesChanged();
    return true;
}

bool NoteWindow::offerWayOut(const std::string& noteNew, const std::exception& error)
{
    // The note's own folder may be what fails: the new note goes straight
    // into the data folder.
    const std::string base = lastPart(title);
    const QString question =
        QStringLiteral("De notitie \"%1\" kan niet worden opgeslagen: %2. U kunt uw tekst als nieuwe notitie "
                       "bewaren, of het venster sluiten zonder op te slaan; dan gaan uw wijzigingen verloren.")
            .arg(QString::fromStdString(title), errortext::reason(error));
    switch (dialogs::askAfterFailedSave(this, question)) {
    case dialogs::Answer::SaveAsNewNote: return saveAsCopy(noteNew, base);
    case dialogs::Answer::CloseWithoutSaving:
        note = noteNew; // given up on purpose
        unsaved->settled();
        return true;
    default: return false;
    }
}

bool NoteWindow::keepChanges()
{
    return !isVisible() || closeCheck();
}

void NoteWindow::closeEvent(QCloseEvent* event)
{
    bool mayClose = deleted;
    if (!deleted)
        handlerguard::run(this, [&] { mayClose = closeCheck(); });
    if (mayClose) {
        event->accept();
        letGoOfNote();
    } else {
        event->ignore();
    }
}

// A closed window keeps nothing of its note's text: a large note would hold
// its memory, and a screen reader could still find the text in the hidden
// window. What is shown next is loaded anew.
void NoteWindow::letGoOfNote()
{
    loaded = false;
    note = std::string();
    tail = std::string();
    finder->clear();
    ui->textEdit->clear();
}
