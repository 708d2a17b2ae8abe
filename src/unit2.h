// The new-note window: a title field, a text box, a discard button and a save
// button. Shown modally; keeps no note between showings.
#pragma once

#include "recoveryjournal.h"

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

namespace Ui { class TForm2; }

class TForm2 : public QDialog {
    Q_OBJECT

public:
    explicit TForm2(RecoveryJournal& journal, QWidget* parent = nullptr);
    ~TForm2() override;

    void FormShow();
    void Button1Click(); // "Verwijderen": discard after a question
    void Button2Click(); // "Opslaan": save the note
    void FormClose();

    // Every way the window closes (a button, the close box, Escape) ends here.
    void done(int result) override;
    // The close box and Escape: typed text is only given up after a question.
    void reject() override;

    // Shows the window (modally) with a new note an earlier run did not save.
    void RestoreText(const RecoveryJournal::Entry& entry);
    // Writes the typed text to the recovery journal now.
    void KeepForRecovery();

signals:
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

    std::unique_ptr<Ui::TForm2> ui;
    UnsavedText* unsaved;
    std::optional<RecoveryJournal::Entry> restoring; // filled in once the window shows
    std::string title;
    std::string note;
};

extern TForm2* Form2;
