// The new-note window: a title field, a text box, a discard button and a save
// button. Shown modally; keeps no note between showings.
#pragma once

#include "recovery/recoveryjournal.h"
#include "store/notestore.h"

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

namespace Ui {
class NewNoteDialog;
}

class NewNoteDialog : public QDialog {
    Q_OBJECT

public:
    // New notes go under `dataPrefix` (notestore::dataPrefix()).
    NewNoteDialog(std::string dataPrefix, RecoveryJournal& journal, QWidget* parent = nullptr);
    ~NewNoteDialog() override;

    void startEmpty();
    void discard(); // "Verwijderen": discard after a question
    void save(); // "Opslaan": save the note
    void afterClose();

    // Every way the window closes (a button, the close box, Escape) ends here.
    void done(int result) override;
    // The close box and Escape: typed text is only given up after a question.
    void reject() override;

    // Shows the window (modally) for a new note with this title, the
    // keyboard in its empty text.
    void writeNew(const QString& title);

    // Shows the window (modally) with a new note an earlier run did not save.
    void restoreText(const RecoveryJournal::Entry& entry);
    // Writes the typed text to the recovery journal now.
    void keepForRecovery();

signals:
    // The window closed, whatever closed it: after a save the folder holds
    // one more note.
    void closed();
    // After closed(): the note this showing saved, by its found path.
    void saved(const notestore::FoundPath& file);
    // Ctrl+Q: the window closed the way its close box closes it; the quit
    // question is next.
    void quitRequested();
    // F1: About, over this window.
    void aboutRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Whether the user has typed anything that closing would give up.
    bool holdsTypedText() const;
    bool confirmDiscard();
    // The typed title and text, or nothing when both are empty.
    std::optional<RecoveryJournal::Entry> unsavedText() const;

    std::unique_ptr<Ui::NewNoteDialog> ui;
    const std::string prefix; // the data folder's
    UnsavedText* unsaved;
    std::optional<RecoveryJournal::Entry> restoring; // filled in once the window shows
    std::optional<QString> startTitle; // the same
    std::optional<notestore::FoundPath> savedNote; // saved in this showing
    std::string title;
    std::string note;
};
