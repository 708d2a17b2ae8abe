// The About window: the program's logo, name, version and makers. Its only
// behaviour is the menu's keys, which it keeps from the main window while it
// is open (it is modal).
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class AboutDialog;
}

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

signals:
    // Ctrl+Q and Ctrl+N: About is closed, the command is next. F1 has
    // nothing to do here.
    void quitRequested();
    void newNoteRequested();

protected:
    // Each showing starts on the program's name.
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::AboutDialog> ui;
};
