/*
 * Searches a folded copy of the text box's document and keeps the matches as a list of folded
 * offsets, sorted so that the cursor's place in it is found by binary search. The list is filled
 * either by what is typed in the field or by the main search's words; searchWords tells which.
 * Moving through matches goes by goTo(), which selects one in the box, repaints the highlights and
 * tells the status. An edit drops the folded copy, and offsets from before it no longer count.
 * Offsets must be turned into document positions with rangeOf() before a cursor gets them, and
 * back with offsetOf().
 */
#include "windows/findbar.h"

#include "text/textmatch.h"
#include "windows/accessibility.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <algorithm>

namespace {

// Between the field and the text box below it, as in the main window.
constexpr int gap = 4;
// Highlights are made for what is in sight only: a common letter occurs
// millions of times in a large note.
constexpr std::size_t mostHighlights = 2000;

QTextEdit::ExtraSelection highlightOf(QTextDocument* document, const FindableText::Range& range, bool current)
{
    QTextEdit::ExtraSelection selection;
    selection.cursor = QTextCursor(document);
    selection.cursor.setPosition(static_cast<int>(range.start));
    selection.cursor.setPosition(static_cast<int>(range.end), QTextCursor::KeepAnchor);
    selection.format.setBackground(current ? QColor(0xf5, 0x9e, 0x0b) : QColor(0xfd, 0xe6, 0x8a));
    selection.format.setForeground(Qt::black);
    return selection;
}

} // namespace

// The field and the label are children of the box's parent, while this object is a child of the
// box. boxPlace is read here once, so the box must already have its final geometry.
FindBar::FindBar(QPlainTextEdit& box)
    : QObject(&box)
    , box(box)
    , field(new QLineEdit(box.parentWidget()))
    , count(new QLabel(box.parentWidget()))
    , sight(box.viewport())
    , boxPlace(box.geometry())
{
    field->setObjectName(QStringLiteral("findField"));
    field->setPlaceholderText(QStringLiteral("Zoeken in deze notitie"));
    field->setAccessibleName(QStringLiteral("Zoeken in de notitie"));
    field->setClearButtonEnabled(true);
    field->hide();
    accessibility::tellCursorBeforeShowing(*field);
    accessibility::nameClearButton(*field, QStringLiteral("Zoekveld leegmaken"));
    count->setObjectName(QStringLiteral("findCount"));
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    count->setTextFormat(Qt::PlainText);
    count->hide();
    field->installEventFilter(this);
    // textEdited comes only from the user's own typing, so a text set by code starts no search;
    // emptying the field is the exception, caught below.
    connect(field, &QLineEdit::textEdited, this, &FindBar::queryEdited);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& typed) {
        if (typed.isEmpty())
            queryEdited(typed); // the clear button
    });
    connect(box.document(), &QTextDocument::contentsChanged, this, &FindBar::textChanged);
    // The box scrolls without its scroll bar telling of it every time (it
    // moves it with its signals blocked): what is in sight changed when the
    // box asks to be painted moved.
    connect(&box, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int movedBy) {
        if (movedBy != 0)
            showHighlights();
    });
    sight->installEventFilter(this);
}

FindBar::~FindBar() = default;

bool FindBar::isOpen() const
{
    return field->isVisible();
}

void FindBar::open()
{
    if (!isOpen()) {
        // The search's words share the match list with the field, so they go before the field
        // takes it over.
        if (searchWords)
            clear();
        // Shown before layOut(), which asks isOpen() whether to make room; close() hides first for
        // the same reason.
        field->show();
        count->show();
        layOut();
    }
    findable(); // the text folded now, so that no key typed waits for it
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

void FindBar::close()
{
    if (!isOpen())
        return;
    const QTextCursor at = box.textCursor();
    field->hide();
    count->hide();
    layOut();
    found.clear();
    current.reset();
    showHighlights();
    // The cursor stays where the match begins, nothing selected: a key typed
    // next never replaces the match.
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(at.selectionStart());
    box.setTextCursor(cursor);
    box.setFocus(Qt::OtherFocusReason);
}

bool FindBar::dismiss()
{
    // One Escape undoes one thing: the open field goes first, and only a later call looks at the
    // search's words.
    if (isOpen()) {
        close();
        return true;
    }
    if (searchWords && !found.empty()) {
        clear();
        return true;
    }
    return false;
}

void FindBar::clear()
{
    searchWords = false;
    found.clear();
    current.reset();
    query.clear();
    // The folded copy goes too, so the next search reads the document as it is by then.
    text.reset();
    showHighlights();
}

QString FindBar::status() const
{
    if (!isOpen() || query.empty())
        return QString();
    if (found.empty())
        return QStringLiteral("Niet gevonden");
    return QStringLiteral("%1 van %2").arg(current ? *current + 1 : 0).arg(found.size());
}

// Folds the document on first use and hands out the same copy until textChanged() or clear() drops
// it. The reference ends with that copy, so call this again after an edit instead of keeping it.
const FindableText& FindBar::findable()
{
    if (!text)
        text.emplace(box.document()->toPlainText());
    return *text;
}

void FindBar::queryEdited(const QString& typed)
{
    const std::string folded = FindableText::foldedQuery(typed);
    // Earlier offsets are reused only while the copy they were found in still exists and they stem
    // from the field: an edit or the search's words force a search of the whole text.
    const bool narrowing = text && !searchWords && !query.empty() && folded.starts_with(query);
    std::vector<std::size_t> offsets;
    if (narrowing) {
        std::vector<std::size_t> before;
        before.reserve(found.size());
        for (const Found& f : found)
            before.push_back(f.offset);
        offsets = findable().occurrencesAmong(folded, before);
    } else {
        offsets = findable().occurrences(folded);
    }
    searchWords = false;
    query = folded;
    found.clear();
    found.reserve(offsets.size());
    for (const std::size_t offset : offsets)
        found.push_back({offset, folded.size()});
    // The first occurrence from where the cursor stands, wrapping round.
    const std::size_t from = findable().offsetOf(box.textCursor().selectionStart());
    // The start of the selection counts, not its end, so a longer query can stay on the match
    // already selected. With matches at 5, 12 and 20, a cursor at 14 gives index 2; one at 25
    // finds none after it and wraps to index 0.
    const auto at = std::lower_bound(found.begin(), found.end(), from,
                                     [](const Found& f, std::size_t offset) { return f.offset < offset; });
    // Called with nullopt too, so that "Niet gevonden" is told; the cursor then stays where it is.
    goTo(found.empty()
             ? std::nullopt
             : std::optional<std::size_t>(at == found.end() ? 0 : static_cast<std::size_t>(at - found.begin())));
}

void FindBar::findNext()
{
    if (!isOpen() && !searchWords) {
        open();
        return;
    }
    if (!text && !query.empty() && !searchWords)
        queryEdited(field->text()); // the text changed since: found anew
    if (found.empty())
        return;
    const QTextCursor cursor = box.textCursor();
    const std::size_t from = findable().offsetOf(cursor.selectionStart());
    // A selection counts as the match being on show and is passed over; a bare cursor is not. With
    // matches at 5, 12 and 20, a selection starting at 12 leads to 20, but a bare cursor at 12
    // selects the match at 12 itself, as after showSearchWords().
    const auto next = cursor.hasSelection()
                          ? std::upper_bound(found.begin(), found.end(), from,
                                             [](std::size_t offset, const Found& f) { return offset < f.offset; })
                          : std::lower_bound(found.begin(), found.end(), from,
                                             [](const Found& f, std::size_t offset) { return f.offset < offset; });
    goTo(next == found.end() ? 0 : static_cast<std::size_t>(next - found.begin()));
}

void FindBar::findPrevious()
{
    if (!isOpen() && !searchWords) {
        open();
        return;
    }
    if (!text && !query.empty() && !searchWords)
        queryEdited(field->text());
    if (found.empty())
        return;
    const std::size_t from = findable().offsetOf(box.textCursor().selectionStart());
    const auto before = std::lower_bound(found.begin(), found.end(), from,
                                         [](const Found& f, std::size_t offset) { return f.offset < offset; });
    // The last match that begins before the cursor: from 12 in 5, 12, 20 that is 5, and from 5 it
    // wraps to 20.
    goTo(before == found.begin() ? found.size() - 1 : static_cast<std::size_t>(before - found.begin()) - 1);
}

void FindBar::showSearchWords(const QString& searchQuery, bool bringIntoView)
{
    clear();
    for (const std::string& word : textmatch::queryWords(searchQuery))
        for (const std::size_t offset : findable().occurrences(word))
            found.push_back({offset, word.size()});
    // The matches were added word by word, so they are put in text order before front() and the
    // binary searches use them.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.offset < b.offset; });
    searchWords = !found.empty();
    if (searchWords && bringIntoView) {
        QTextCursor cursor = box.textCursor();
        // Only the cursor moves, nothing is selected and current stays empty, so that findNext()
        // begins with this very match.
        cursor.setPosition(static_cast<int>(findable().rangeOf(found.front().offset, found.front().length).start));
        box.setTextCursor(cursor);
        box.centerCursor();
    }
    showHighlights();
}

void FindBar::goTo(std::optional<std::size_t> index)
{
    // Set before the cursor moves: scrolling to the match can run showHighlights(), which reads
    // it.
    current = index;
    if (current) {
        const FindableText::Range range = findable().rangeOf(found[*current].offset, found[*current].length);
        QTextCursor cursor = box.textCursor();
        cursor.setPosition(static_cast<int>(range.start));
        cursor.setPosition(static_cast<int>(range.end), QTextCursor::KeepAnchor);
        box.setTextCursor(cursor);
        box.ensureCursorVisible();
    }
    showHighlights();
    announce();
}

void FindBar::textChanged()
{
    // Every edit makes the folded copy stale: it is made again on the next
    // search, not at every key typed into a large note.
    text.reset();
    // Matches of a typed query may stay in the list: without the folded copy showHighlights()
    // draws none of them.
    if (searchWords) {
        searchWords = false; // the search's words go with the first edit
        found.clear();
    }
    showHighlights();
}

// Replaces the box's whole set of extra selections, so an empty list is what takes old highlights
// away.
void FindBar::showHighlights()
{
    QList<QTextEdit::ExtraSelection> highlights;
    if (text && !found.empty()) {
        const QRect inView = box.viewport()->rect();
        // Whole blocks are taken, from the start of the one at the top to the end of the one at
        // the bottom.
        const std::size_t first = text->offsetOf(box.cursorForPosition(inView.topLeft()).block().position());
        const QTextCursor lastVisible = box.cursorForPosition(inView.bottomRight());
        const std::size_t last = text->offsetOf(lastVisible.block().position() + lastVisible.block().length());
        // Compares where matches end, so one that reaches into the range is kept: with first at
        // 100, a match at 98 of length 4 counts, one at 95 of length 5 does not.
        auto at = std::lower_bound(found.begin(), found.end(), first,
                                   [](const Found& f, std::size_t offset) { return f.offset + f.length <= offset; });
        // A single block can be very long, so the number is capped as well; matches past the cap
        // stay unmarked.
        for (; at != found.end() && at->offset < last && std::size_t(highlights.size()) < mostHighlights; ++at) {
            const bool isCurrent = current && static_cast<std::size_t>(at - found.begin()) == *current;
            highlights << highlightOf(box.document(), text->rangeOf(at->offset, at->length), isCurrent);
        }
    }
    box.setExtraSelections(highlights);
}

void FindBar::layOut()
{
    // Starts from boxPlace, not from the box's present geometry, so repeated calls do not shrink
    // it further.
    QRect place = boxPlace;
    if (isOpen()) {
        const int height = field->sizeHint().height();
        // Measured on a fixed sample, so the field keeps its width while the count changes.
        const int countWidth = count->fontMetrics().horizontalAdvance(QStringLiteral("9999 van 9999")) + gap;
        field->setGeometry(place.left(), place.top(), place.width() - countWidth - gap, height);
        // QRect's right() is left + width - 1, hence the + 1. In a box 400 wide at 0 with
        // countWidth 100, the label runs from 300 to 399 and the field, 296 wide, ends one gap
        // before it.
        count->setGeometry(place.right() - countWidth + 1, place.top(), countWidth, height);
        // setTop() leaves the bottom edge alone: the box gets shorter instead of moving down.
        place.setTop(place.top() + height + gap);
    }
    box.setGeometry(place);
}

void FindBar::announce()
{
    count->setText(status());
    emit statusChanged(status());
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sight && event->type() == QEvent::Resize)
        showHighlights();
    if (watched == field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool back = key->modifiers() & Qt::ShiftModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        // Returning true keeps these keys from the field; other keys, Escape among them, pass on.
        case Qt::Key_F3: back ? findPrevious() : findNext(); return true;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}
