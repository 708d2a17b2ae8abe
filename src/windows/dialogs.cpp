#include "windows/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

namespace dialogs {
namespace {

DialogScript* activeScript = nullptr;
int unattended = 0;

class AnswerBox;
std::vector<AnswerBox*> boxesOnShow; // the innermost last

QMessageBox::Icon iconFor(BoxType type)
{
    switch (type) {
    case BoxType::Confirmation: return QMessageBox::Question;
    case BoxType::Information: return QMessageBox::Information;
    case BoxType::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// A key typed as text: no Alt, Ctrl or Meta (Shift may be held).
bool typedBare(const QKeyEvent& key)
{
    return !(key.modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier));
}

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// A message box that takes only the keys meant for it (see dialogs.h).
class AnswerBox : public QMessageBox {
public:
    AnswerBox(BoxType type, const QString& text, QWidget* parent)
        // The caption stays empty: the program supplies only type, text and buttons.
        : QMessageBox(iconFor(type), QString(), text, QMessageBox::NoButton, parent)
    {
        // Titles and paths in the text are shown as they are, never as markup.
        setTextFormat(Qt::PlainText);
        // The box holds the keyboard itself until the user moves to a button.
        setFocusPolicy(Qt::ClickFocus);
    }

    // Shows the box and waits: the button that answered, or none when the
    // event loop was ended under it.
    QAbstractButton* waitForAnswer()
    {
        // Set after the buttons, which take the focus when made the default.
        setFocus(Qt::OtherFocusReason);
        boxesOnShow.push_back(this);
        struct Closed {
            ~Closed() { boxesOnShow.pop_back(); }
        } closed;
        exec();
        return clickedButton();
    }

    // The answer of an end nobody attends: the escape button (Cancel, or
    // OK for a message).
    void answerUnattended()
    {
        if (QAbstractButton* escape = escapeButton())
            escape->click();
    }

protected:
    void keyPressEvent(QKeyEvent* key) override
    {
        // QMessageBox takes a button's underlined letter typed without Alt
        // as that button: a word typed on ("Hallo jij") would answer "Ja".
        if (typedBare(*key) && isMnemonic(key->key())) {
            key->accept();
            return;
        }
        // With no button chosen yet, an arrow chooses one, as Tab does.
        if (hasFocus() && !key->modifiers() && isArrow(key->key())) {
            focusNextPrevChild(key->key() == Qt::Key_Right || key->key() == Qt::Key_Down);
            return;
        }
        QMessageBox::keyPressEvent(key);
    }

private:
    bool isMnemonic(int key) const
    {
        for (const QAbstractButton* button : buttons()) {
            const QKeySequence mnemonic = button->shortcut();
            if (!mnemonic.isEmpty() && mnemonic[0].key() == key)
                return true;
        }
        return false;
    }
};

Answer askAfterFailedSave(AnswerBox& box)
{
    QPushButton* saveAsNew = box.addButton(QStringLiteral("Als nieuwe notitie &bewaren"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("&Sluiten zonder opslaan"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    const QAbstractButton* answer = box.waitForAnswer();
    if (answer == saveAsNew)
        return Answer::SaveAsNewNote;
    if (answer == discard)
        return Answer::CloseWithoutSaving;
    return Answer::Cancel;
}

Answer showRealBox(QWidget* parent, const Box& asked)
{
    AnswerBox box(asked.type, asked.text, parent);
    if (!asked.about.isEmpty())
        box.setAccessibleDescription(asked.about);
    if (!asked.question) {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        box.waitForAnswer();
        return Answer::Ok;
    }
    if (asked.afterFailedSave)
        return askAfterFailedSave(box);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    box.setDefaultButton(asked.defaultAnswer == Answer::Yes ? QMessageBox::Yes : QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.waitForAnswer() == box.button(QMessageBox::Yes) ? Answer::Yes : Answer::Cancel;
}

// The next queued answer; a question without one is answered Cancel.
Answer nextAnswer(std::deque<Answer>& answers, const Box& box)
{
    if (!box.question)
        return Answer::Ok;
    if (answers.empty())
        return Answer::Cancel;
    const Answer next = answers.front();
    answers.pop_front();
    return next;
}

bool takesTyping(const QWidget& widget)
{
    return widget.testAttribute(Qt::WA_InputMethodEnabled) && widget.isVisible() && widget.isEnabled() &&
           (widget.focusPolicy() & Qt::TabFocus);
}

// Where the keyboard goes once the box is answered: where it was, unless
// that is a button (it asked; the next key would press it again): then the
// nearest place before it in the tab order that takes typing. Between two
// boxes, before the window is active again, the window that asks still
// knows its place.
QWidget* typingPlace(QWidget* parent)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus && parent)
        focus = parent->window()->focusWidget();
    if (!focus || !qobject_cast<QAbstractButton*>(focus))
        return focus;
    constexpr int farthest = 1000; // a window's focus chain is far shorter
    QWidget* before = focus->previousInFocusChain();
    for (int step = 0; before && before != focus && step < farthest; ++step) {
        if (before->window() == focus->window() && takesTyping(*before))
            return before;
        before = before->previousInFocusChain();
    }
    return nullptr;
}

} // namespace

Answer present(QWidget* parent, const Box& box)
{
    if (unattended > 0)
        return box.question ? Answer::Cancel : Answer::Ok;
    const QPointer<QWidget> backTo = typingPlace(parent);
    const QPointer<QWidget> window = backTo ? backTo->window() : parent ? parent->window() : nullptr;
    Answer answer;
    if (activeScript) {
        activeScript->shown_.push_back(box);
        answer = nextAnswer(activeScript->answers_, box);
    } else {
        answer = showRealBox(parent, box);
    }
    // The user's window is active again, too: a question may belong to
    // another window (the quit question is the main window's, and Ctrl+Q
    // may come from a note).
    if (window && window->isVisible())
        window->activateWindow();
    if (backTo)
        backTo->setFocus(Qt::OtherFocusReason);
    return answer;
}

bool ask(QWidget* parent, BoxType type, const QString& text, Answer defaultAnswer)
{
    return present(parent, Box{.type = type, .text = text, .question = true, .defaultAnswer = defaultAnswer}) ==
           Answer::Yes;
}

bool askAbout(QWidget* parent, BoxType type, const QString& text, const QString& about, Answer defaultAnswer)
{
    return present(parent,
                   Box{.type = type, .text = text, .question = true, .defaultAnswer = defaultAnswer, .about = about}) ==
           Answer::Yes;
}

Answer askAfterFailedSave(QWidget* parent, const QString& text)
{
    return present(parent, Box{.type = BoxType::Confirmation,
                               .text = text,
                               .question = true,
                               .defaultAnswer = Answer::Cancel,
                               .afterFailedSave = true});
}

void tell(QWidget* parent, const QString& text, BoxType type)
{
    present(parent, Box{.type = type, .text = text, .question = false, .defaultAnswer = Answer::Ok});
}

Unattended::Unattended()
{
    ++unattended;
}

Unattended::~Unattended()
{
    --unattended;
}

bool answerPending()
{
    return !boxesOnShow.empty();
}

void answerPendingAsUnattended()
{
    // Innermost first; each box's handler goes on once its loop is left.
    const std::vector<AnswerBox*> onShow = boxesOnShow;
    for (auto box = onShow.rbegin(); box != onShow.rend(); ++box)
        (*box)->answerUnattended();
}

DialogScript::DialogScript(Mode mode)
{
    if (mode == Mode::ShowRealBoxes)
        return;
    Q_ASSERT(!activeScript);
    activeScript = this;
}

DialogScript::~DialogScript()
{
    if (activeScript == this)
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
