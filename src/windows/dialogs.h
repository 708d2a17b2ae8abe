// Question boxes and messages, the one way the windows talk to the user in a
// modal box. Tests replace the real boxes: while a DialogScript is alive, every
// box is recorded and answered from the script's queue instead of being shown.
//
// A box answers only keys meant for it. It opens with no button chosen:
// Enter gives the default button, Escape gives Cancel (OK for a message),
// Alt with a button's underlined letter gives that button, and Space presses
// a button only once the user moved to it (Tab, the arrows, a click). A
// letter or a space typed by someone who did not see the box open answers
// nothing. When the box closes, the keyboard goes back to where the user was
// typing: a button that asked (Verwijderen, Opslaan) gives way to the text
// box before it, so that the next key never presses it again.
#pragma once

#include <QString>
#include <deque>
#include <vector>

class QWidget;

namespace dialogs {

enum class BoxType { Confirmation, Information, Error };
enum class Answer { Yes, Cancel, Ok, SaveAsNewNote, CloseWithoutSaving };

struct Box {
    BoxType type;
    QString text;
    bool question; // Yes + Cancel (or the answers after a failed save); otherwise a message with OK
    Answer defaultAnswer; // the button Enter presses
    bool afterFailedSave = false; // the answers are SaveAsNewNote, CloseWithoutSaving and Cancel
    QString about = {}; // what the question is about (a note's name), for a screen reader; may be empty
};

// A modal question box with Yes and Cancel. True only when Yes is chosen;
// dismissing the box counts as Cancel.
bool ask(QWidget* parent, BoxType type, const QString& text, Answer defaultAnswer = Answer::Yes);
// The same about something the text does not name (a note): a screen reader
// reads `about` with the question.
bool askAbout(QWidget* parent, BoxType type, const QString& text, const QString& about, Answer defaultAnswer);

// After a save that failed: keep the text as a new note, close without
// saving, or Cancel (the default, and what dismissing the box gives): back
// to the text.
Answer askAfterFailedSave(QWidget* parent, const QString& text);

// A modal message with one OK button.
void tell(QWidget* parent, const QString& text, BoxType type = BoxType::Information);

// While one lives, no box is shown and nobody is asked: every question is
// answered Cancel (the answer that keeps both versions, or keeps the window)
// and messages go unread. For ends nobody is there to answer: a signal, the
// session ending.
class Unattended {
public:
    Unattended();
    ~Unattended();
    Unattended(const Unattended&) = delete;
    Unattended& operator=(const Unattended&) = delete;
};

// Whether a box is on show: the handler that asked is still waiting for the
// answer, further down the stack, in the box's own event loop.
bool answerPending();
// Answers every box on show the way Unattended answers (Cancel, or OK for a
// message). Their handlers go on once control is back in their event loops.
void answerPendingAsUnattended();

// Scripted answers for tests. Only one script may answer at a time. A script
// made with ShowRealBoxes answers nothing and lets the real boxes show, for
// tests of the boxes themselves.
class DialogScript {
public:
    enum class Mode { Answer, ShowRealBoxes };

    explicit DialogScript(Mode mode = Mode::Answer);
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // Queues the answer for the next question box.
    void answer(Answer next);
    // Every box that was asked for, in order.
    const std::vector<Box>& boxes() const { return shown_; }
    // The texts of every box, in order. A question that finds no queued
    // answer is answered Cancel.
    QStringList texts() const;

private:
    friend Answer present(QWidget*, const Box&);
    std::deque<Answer> answers_;
    std::vector<Box> shown_;
};

} // namespace dialogs
