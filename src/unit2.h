// The new-note window: a title field, a text box, a discard button and a save
// button. Shown modally; keeps no note between showings.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

namespace Ui { class TForm2; }

class TForm2 : public QDialog {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    void FormShow();
    void Button1Click(); // "Verwijderen": discard after a question
    void Button2Click(); // "Opslaan": save the note
    void FormClose();

    // Every way the window closes (a button, the close box, Escape) ends here.
    void done(int result) override;
    // The close box and Escape: typed text is only given up after a question.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Whether the user has typed anything that closing would give up.
    bool holdsTypedText() const;
    bool confirmDiscard();

    std::unique_ptr<Ui::TForm2> ui;
    std::string title;
    std::string note;
};

extern TForm2* Form2;
