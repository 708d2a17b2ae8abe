// The main list's view: a list view whose rows all have the height of the
// first and the width of the view, so that where a row is follows from its
// number. Qt's own list view lays out every row after each change of the
// model; this one does only what is in sight,
// so a list of a million notes is filtered and shown within a frame.
//
// It is a QListView to everything outside it (object name, accessibility as
// a list, the keyboard); only the layout, painting and hit testing are its own.
#pragma once

#include <QAccessible>
#include <QListView>

class NoteListView : public QListView {
    Q_OBJECT

public:
    explicit NoteListView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    // Tells a screen reader the entry the list is on, as it does when the
    // list moves to it (for a key that chose the entry without moving).
    void announceCurrent();
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    int rows() const;
    int rowHeight() const;
    // The row at a height in the viewport (may lie outside the rows).
    int rowAt(int y) const;
    QModelIndex indexOfRow(int row) const;
    bool isOurs(const QModelIndex& index) const;
    void announce(QAccessible::Event what, const QModelIndex& index);

    mutable int rowHeight_ = 0; // measured on the first row; 0 until then
};
