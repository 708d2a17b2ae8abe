// The About window: the program's logo, name, version and makers. It has no
// behaviour of its own.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui { class TForm4; }

class TForm4 : public QDialog {
    Q_OBJECT

public:
    explicit TForm4(QWidget* parent = nullptr);
    ~TForm4() override;

private:
    std::unique_ptr<Ui::TForm4> ui;
};

extern TForm4* Form4;
