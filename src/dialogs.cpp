#include "dialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace dialogs {
namespace {

DialogScript* activeScript = nullptr;
int unattended = 0;

QMessageBox::Icon iconFor(BoxType type)
{
    switch (type) {
    case BoxType::Confirmation: return QMessageBox::Question;
    case BoxType::Information: return QMessageBox::Information;
    case BoxType::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

Answer askAfterFailedSave(QMessageBox& messageBox)
{
    QPushButton* saveAsNew = messageBox.addButton(QStringLiteral("Als nieuwe notitie bewaren"), QMessageBox::AcceptRole);
    QPushButton* discard = messageBox.addButton(QStringLiteral("Sluiten zonder opslaan"), QMessageBox::DestructiveRole);
    messageBox.addButton(QMessageBox::Cancel);
    messageBox.setDefaultButton(QMessageBox::Cancel);
    messageBox.setEscapeButton(QMessageBox::Cancel);
    messageBox.exec();
    if (messageBox.clickedButton() == saveAsNew)
        return Answer::SaveAsNewNote;
    if (messageBox.clickedButton() == discard)
        return Answer::CloseWithoutSaving;
    return Answer::Cancel;
}

Answer showRealBox(QWidget* parent, const Box& box)
{
    // The caption stays empty: the program supplies only type, text and buttons.
    QMessageBox messageBox(iconFor(box.type), QString(), box.text, QMessageBox::NoButton, parent);
    // Titles and paths in the text are shown as they are, never as markup.
    messageBox.setTextFormat(Qt::PlainText);
    if (!box.question) {
        messageBox.setStandardButtons(QMessageBox::Ok);
        messageBox.exec();
        return Answer::Ok;
    }
    if (box.afterFailedSave)
        return askAfterFailedSave(messageBox);
    messageBox.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    messageBox.setDefaultButton(box.defaultAnswer == Answer::Yes ? QMessageBox::Yes : QMessageBox::Cancel);
    messageBox.setEscapeButton(QMessageBox::Cancel);
    return messageBox.exec() == QMessageBox::Yes ? Answer::Yes : Answer::Cancel;
}

} // namespace

Answer present(QWidget* parent, const Box& box)
{
    if (unattended > 0)
        return box.question ? Answer::Cancel : Answer::Ok;
    if (!activeScript)
        return showRealBox(parent, box);
    DialogScript& script = *activeScript;
    script.shown_.push_back(box);
    if (!box.question)
        return Answer::Ok;
    if (script.answers_.empty())
        return Answer::Cancel;
    Answer next = script.answers_.front();
    script.answers_.pop_front();
    return next;
}

bool ask(QWidget* parent, BoxType type, const QString& text, Answer defaultAnswer)
{
    return present(parent, Box{type, text, true, defaultAnswer}) == Answer::Yes;
}

Answer askAfterFailedSave(QWidget* parent, const QString& text)
{
    return present(parent, Box{BoxType::Confirmation, text, true, Answer::Cancel, true});
}

void tell(QWidget* parent, const QString& text, BoxType type)
{
    present(parent, Box{type, text, false, Answer::Ok});
}

Unattended::Unattended()
{
    ++unattended;
}

Unattended::~Unattended()
{
    --unattended;
}

DialogScript::DialogScript()
{
    Q_ASSERT(!activeScript);
    activeScript = this;
}

DialogScript::~DialogScript()
{
    activeScript = nullptr;
}

void DialogScript::answer(Answer next)
{
    answers_.push_back(next);
}

QStringList DialogScript::texts() const
{
    QStringList result;
    for (const Box& box : shown_)
        result << box.text;
    return result;
}

} // namespace dialogs
