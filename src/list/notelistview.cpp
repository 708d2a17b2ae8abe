/*
 * Places, paints and hit-tests rows by arithmetic on one shared row height and the vertical scroll
 * bar's value, which serves as the pixel offset into the contents. The height is measured lazily
 * and cached; a new layout clears the cache, then the scroll range is worked out from the row
 * count. Painting, selecting and pointing turn a viewport height into a row number, while
 * scrolling to an entry and its rectangle go from row number to pixels. Focus and selection
 * changes are also told to screen readers by row number.
 */
#include "list/notelistview.h"

#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <climits>

NoteListView::NoteListView(QWidget* parent)
    : QListView(parent)
{
    // The offset arithmetic below reads the scroll bar's value as pixels, so the bar must not
    // count in items.
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // rows are as wide as the view; long names end in "…"
    setUniformItemSizes(true);
}

int NoteListView::rows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int NoteListView::rowHeight() const
{
    // The cached height holds until doItemsLayout() sets it back to 0.
    if (rowHeight_ > 0)
        return rowHeight_;
    // With no row to measure, the font's height stands in and is not cached, so the first real row
    // is still measured later. Both results are at least 1 because callers divide by them.
    if (rows() == 0 || !itemDelegate())
        return std::max(1, fontMetrics().height());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    rowHeight_ = std::max(1, itemDelegate()->sizeHint(option, indexOfRow(0)).height() + 2 * spacing());
    return rowHeight_;
}

// Adds the scroll offset to y and divides by the row height: with rows of 20 pixels and an offset
// of 50, y = 15 gives 65 / 20, row 3. Heights above the contents give -1 explicitly, since integer
// division would round -5 / 20 to row 0.
int NoteListView::rowAt(int y) const
{
    const qint64 contentsY = qint64(y) + verticalOffset();
    return contentsY < 0 ? -1 : static_cast<int>(std::min<qint64>(contentsY / rowHeight(), INT_MAX));
}

QModelIndex NoteListView::indexOfRow(int row) const
{
    // Out-of-range rows become an invalid index, so callers can pass on what rowAt() gives without
    // testing it.
    return row >= 0 && row < rows() ? model()->index(row, modelColumn(), rootIndex()) : QModelIndex();
}

// Row arithmetic holds only for direct children of the root in the shown column; an index of
// another model, parent or column would map to an unrelated row.
bool NoteListView::isOurs(const QModelIndex& index) const
{
    return index.isValid() && index.model() == model() && index.parent() == rootIndex() &&
           index.column() == modelColumn();
}

void NoteListView::doItemsLayout()
{
    // Cleared before the base call, which updates the geometries and so measures the first row
    // again, as after a change of font or delegate.
    rowHeight_ = 0;
    QAbstractItemView::doItemsLayout(); // geometries and a repaint; no layout of every row
}

QRect NoteListView::visualRect(const QModelIndex& index) const
{
    if (!isOurs(index))
        return {};
    // Worked out in 64 bits, as row times height can exceed an int in a long list. The clamp to
    // half the int range leaves room for the rectangle's bottom edge to be added without overflow.
    const qint64 top = qint64(index.row()) * rowHeight() - verticalOffset();
    return QRect(0, static_cast<int>(std::clamp<qint64>(top, INT_MIN / 2, INT_MAX / 2)), viewport()->width(),
                 rowHeight());
}

QModelIndex NoteListView::indexAt(const QPoint& point) const
{
    if (point.x() < 0 || point.x() >= viewport()->width())
        return {};
    return indexOfRow(rowAt(point.y()));
}

void NoteListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!isOurs(index))
        return;
    // With rows of 20 pixels, a viewport of 300 and offset 0, EnsureVisible for row 30 has top
    // 600; 620 lies below 300, so the value becomes 320 and the row ends at the bottom edge. A row
    // fully in sight leaves the value as it is.
    const int height = rowHeight();
    const int top = index.row() * height;
    const int area = viewport()->height();
    const int shown = verticalOffset();
    int value = shown;
    switch (hint) {
    case EnsureVisible:
        if (top < shown)
            value = top;
        else if (top + height > shown + area)
            value = top + height - area;
        break;
    case PositionAtTop: value = top; break;
    case PositionAtBottom: value = top + height - area; break;
    case PositionAtCenter: value = top - (area - height) / 2; break;
    }
    // The scroll bar limits the value to its range, so a negative result, such as centring row 0,
    // ends at the top.
    verticalScrollBar()->setValue(value);
}

QModelIndex NoteListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int count = rows();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    // Without a current entry in this list, whichever key was pressed leads to the first row.
    if (!isOurs(current))
        return indexOfRow(0);
    // A page is the number of whole rows that fit, but at least one, so that paging still moves in
    // a very low viewport.
    const int page = std::max(1, viewport()->height() / rowHeight());
    int row = current.row();
    switch (action) {
    case MoveUp:
    case MovePrevious: --row; break;
    case MoveDown:
    case MoveNext: ++row; break;
    case MovePageUp: row -= page; break;
    case MovePageDown: row += page; break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = count - 1; break;
    case MoveLeft:
    case MoveRight: break;
    }
    // Steps past either end stop at the first or last row; there is no wrapping.
    return indexOfRow(std::clamp(row, 0, count - 1));
}

int NoteListView::horizontalOffset() const
{
    return 0;
}

int NoteListView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool NoteListView::isIndexHidden(const QModelIndex&) const
{
    // Row n sits at n times the row height, which leaves no way to skip a hidden row.
    return false;
}

void NoteListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel())
        return;
    // A rectangle dragged upwards or leftwards has negative sizes; normalizing makes top the
    // smaller row.
    const QRect rows = rect.normalized();
    const int first = std::max(0, rowAt(rows.top()));
    const int last = std::min(this->rows() - 1, rowAt(rows.bottom()));
    QItemSelection selection;
    // A rectangle beside or beyond the rows leaves the selection empty, and it is still passed on,
    // so that a command that clears takes effect.
    if (first <= last && rows.right() >= 0 && rows.left() < viewport()->width())
        selection.select(indexOfRow(first), indexOfRow(last));
    selectionModel()->select(selection, command);
}

QRegion NoteListView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    // Ranges are cut to the rows in sight, so selecting everything in a long list costs one
    // rectangle. The rows of a range adjoin and are equally wide, so uniting the first and last
    // covers those between.
    const int firstShown = std::max(0, rowAt(0));
    const int lastShown = std::min(rows() - 1, rowAt(viewport()->height()));
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        const int first = std::max(range.top(), firstShown);
        const int last = std::min(range.bottom(), lastShown);
        if (first <= last)
            region += visualRect(indexOfRow(first)).united(visualRect(indexOfRow(last)));
    }
    return region;
}

void NoteListView::paintEvent(QPaintEvent* event)
{
    QAbstractItemDelegate* delegate = itemDelegate();
    if (!delegate || rows() == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QModelIndex hover =
        viewport()->underMouse() ? indexAt(viewport()->mapFromGlobal(QCursor::pos())) : QModelIndex();
    const QItemSelectionModel* selection = selectionModel();
    // Only the rows touching the area to repaint are drawn, whatever the length of the list.
    const int first = std::max(0, rowAt(event->rect().top()));
    const int last = std::min(rows() - 1, rowAt(event->rect().bottom()));
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = indexOfRow(row);
        option.rect = visualRect(index);
        // One option object serves all rows, so the state starts afresh from the view's own for
        // each; otherwise one row's selected or focus flag would carry over to the next. The
        // Alternate feature is cleared explicitly for the same reason.
        option.state = state;
        if (selection && selection->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (!(model()->flags(index) & Qt::ItemIsEnabled))
            option.state &= ~QStyle::State_Enabled;
        option.palette.setCurrentColorGroup(option.state & QStyle::State_Enabled ? QPalette::Normal
                                                                                 : QPalette::Disabled);
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        if (index == hover)
            option.state |= QStyle::State_MouseOver;
        if (alternatingRowColors() && row % 2 == 1)
            option.features |= QStyleOptionViewItem::Alternate;
        else
            option.features &= ~QStyleOptionViewItem::Alternate;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void NoteListView::updateGeometries()
{
    // 1000 rows of 20 pixels in a viewport of 300 give a range of 0 to 19700; contents that fit
    // give 0 to 0.
    const qint64 contents = qint64(rows()) * rowHeight();
    const int area = viewport()->height();
    verticalScrollBar()->setSingleStep(rowHeight());
    verticalScrollBar()->setPageStep(area);
    verticalScrollBar()->setRange(0, static_cast<int>(std::clamp<qint64>(contents - area, 0, INT_MAX)));
    horizontalScrollBar()->setRange(0, 0);
    // Calls the base of QListView directly, since QListView's own version would set the scroll
    // bars from its item layout.
    QAbstractItemView::updateGeometries();
}

void NoteListView::scrollContentsBy(int dx, int dy)
{
    // Moves the pixels already drawn, so only the strip that comes into sight needs painting.
    viewport()->scroll(dx, dy);
}

// Screen readers hear of the current and selected entry by its row, as
// QListView tells them by its own layout.
void NoteListView::announce(QAccessible::Event what, const QModelIndex& index)
{
    if (!QAccessible::isActive() || !isOurs(index))
        return;
    QAccessibleEvent event(this, what);
    event.setChild(index.row());
    QAccessible::updateAccessibility(&event);
}

void NoteListView::announceCurrent()
{
    // Focus is tested again here because the call from focusInEvent() is delayed, and the keyboard
    // may have gone elsewhere meanwhile.
    if (hasFocus())
        announce(QAccessible::Focus, currentIndex());
}

void NoteListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // Whichever way the list got the keyboard (its window activated again,
    // a window or question closed), the entry it is on is told after the
    // list itself.
    QTimer::singleShot(0, this, &NoteListView::announceCurrent);
}

void NoteListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (hasFocus())
        announce(QAccessible::Focus, current);
    // QListView's version is passed over, as it would send a focus event of its own.
    QAbstractItemView::currentChanged(current, previous);
}

void NoteListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // Only the first index of each change is told. An empty change gives an invalid index, which
    // announce() drops.
    announce(QAccessible::SelectionAdd, selected.indexes().value(0));
    announce(QAccessible::SelectionRemove, deselected.indexes().value(0));
    QAbstractItemView::selectionChanged(selected, deselected);
}
