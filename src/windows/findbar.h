// Finding in the note on show: a one-line field that takes the top of the
// text box's place while it is open (the box gives it that room and gets it
// back exactly when it closes), matching as the main search matches (case
// and accents ignored). Every occurrence in sight is highlighted, the current
// one selected and scrolled into view; Enter or F3 goes to the next, with
// Shift to the one before, wrapping round; Escape closes it and leaves the
// cursor at the match.
//
// It also shows the main search's words in a note opened from it: those
// highlights go with the first edit, or Escape. Nothing of either is saved:
// they are the text box's extra selections, not the text.
#pragma once

#include "text/findabletext.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

class FindBar : public QObject {
    Q_OBJECT

public:
    // The field lives in the text box's window, above the box.
    explicit FindBar(QPlainTextEdit& box);
    ~FindBar() override;

    // Ctrl+F: shows the field (or selects what is in it).
    void open();
    // Hides the field, the box back in its place with the cursor where the
    // current match begins.
    void close();
    bool isOpen() const;
    // Escape: closes the field, or takes the search's words away. False
    // when there was neither (Escape then closes the window).
    bool dismiss();

    // The next (or the one before) occurrence; opens the field when nothing
    // was looked for yet.
    void findNext();
    void findPrevious();

    // The main search's words, highlighted until the first edit or Escape;
    // with `bringIntoView` the cursor goes to the first occurrence of any of
    // them, in the middle of the box.
    void showSearchWords(const QString& query, bool bringIntoView);
    // Forgets every highlight (another note is on show).
    void clear();

    // What the user hears and sees beside the field: "3 van 12", "Niet gevonden".
    QString status() const;

signals:
    // What status() says changed.
    void statusChanged(const QString& status);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Found {
        std::size_t offset; // folded
        std::size_t length;
    };

    void queryEdited(const QString& query);
    void textChanged();
    const FindableText& findable();
    void goTo(std::optional<std::size_t> index);
    void showHighlights();
    void layOut();
    void announce();

    QPlainTextEdit& box;
    QLineEdit* field;
    QLabel* count;
    // The box's viewport, known apart from the box: it still sends events
    // while the box is being taken apart.
    QWidget* sight;
    QRect boxPlace; // where the layout puts the box

    std::optional<FindableText> text; // folded; made again after an edit
    std::string query; // folded, as found
    std::vector<Found> found; // in the order of the text
    std::optional<std::size_t> current;
    bool searchWords = false; // the highlights are the main search's words
};
