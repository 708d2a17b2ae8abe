// The window that gives a note another name: one title field, filled with
// the note's name, a rename button and Annuleren. Modal. The title follows
// the new-note window's rules; a title that names another note is refused,
// and the rename never replaces a file. What went wrong is said in Dutch,
// and the window stays open with the typed title.
#pragma once

#include "store/notestore.h"
#include "windows/listednote.h"

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

namespace Ui {
class RenameDialog;
}

class RenameDialog : public QDialog {
    Q_OBJECT

public:
    // Notes live under `dataPrefix` (notestore::dataPrefix()).
    explicit RenameDialog(std::string dataPrefix, QWidget* parent = nullptr);
    ~RenameDialog() override;

    // Shows the window for this note until it is renamed or the user gives
    // up: the note's file afterwards, or nothing when it kept its name.
    std::optional<notestore::FoundPath> rename(const ListedNote& note);

signals:
    // Ctrl+Q: the window closed (nothing renamed); the quit question is next.
    void quitRequested();
    // F1: About, over this window.
    void aboutRequested();

private:
    void renameNow();

    std::unique_ptr<Ui::RenameDialog> ui;
    const std::string prefix;
    ListedNote note;
    std::optional<notestore::FoundPath> renamed;
};
