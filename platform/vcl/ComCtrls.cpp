/*
 * Implements the image list, list view, tree view and status bar controls on top of Qt widgets,
 * with the text comparisons their sorts use. The list view keeps its own items and columns. One
 * table model reads them live, and an icon view and a report view show that model with a shared
 * selection, so changes to the lists are announced to the model before and after they happen. The
 * tree view is itself a Qt tree widget whose nodes hold their own text and pictures. In both,
 * mouse events pass through Qt first and then to the control's handlers, and in-place edits run
 * from a delegate to the edited handler and then to the caption. Updates may be nested; the
 * outermost end turns painting back on and, in the list view, runs the sort and scroll held back
 * meanwhile.
 */
#include "platform/vcl/ComCtrls.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCollator>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Strings.h"

namespace vcl {

// ---------------------------------------------------------------------------------------
// Comparisons

namespace {

// Reduces any difference to -1, 0 or 1, so callers can rely on those three values whatever size
// the collator's answer has.
int Sign(int v) { return (v > 0) - (v < 0); }

// One collator serves all text comparisons here. It is set up on first use and then reused, since
// building one for each comparison would be costly in a sort.
QCollator& CaseInsensitiveCollator() {
  static QCollator collator = [] {
    QCollator c;
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  return collator;
}

// A merge sort that stays inside its range whatever the comparison answers: the compare
// handlers are the system's code, and the order of equal items is left as it was.
template <typename T, typename Less>
void MergeSort(std::vector<T>& v, Less less) {
  // Nothing to order, and the compare handler is not called for an empty or one-item list.
  if (v.size() < 2) return;
  std::vector<T> tmp(v.size());
  // Runs of width items are already sorted; each pass merges neighbouring pairs. For 3, 1, 2 the
  // first pass gives 1, 3 and 2, the second merges 1, 3 with 2 into 1, 2, 3.
  for (size_t width = 1; width < v.size(); width *= 2) {
    for (size_t lo = 0; lo < v.size(); lo += 2 * width) {
      // Both bounds are cut to the size, so a last run without a partner has mid equal to hi and
      // is simply copied over. With 3 items and width 1, lo 2 gives mid 3 and hi 3.
      size_t mid = std::min(lo + width, v.size()), hi = std::min(lo + 2 * width, v.size());
      // The right item is taken only when it is strictly less than the left one; on a tie the left
      // goes first, which keeps equal items in order. Both indexes stay below their bounds even if
      // the answers contradict each other.
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) tmp[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
      while (i < mid) tmp[k++] = v[i++];
      while (j < hi) tmp[k++] = v[j++];
    }
    // The merged pass becomes the input of the next, and the moved-from elements serve as its
    // scratch space.
    v.swap(tmp);
  }
}

// The palette of an item view with the control's colours. While the selection is hidden
// (HideSelection, no focus) it draws as the background; otherwise it keeps its colours
// also when the window is not active.
QPalette ViewPalette(const QWidget* view, const QColor& color, const QColor& font_color, bool selection_hidden) {
  // Starts from the application's palette and not from the view's current one, so repeated calls
  // do not build on colours set by an earlier call.
  QPalette p = QApplication::palette(view);
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    // An invalid colour means none was chosen, and the platform's colour stays.
    if (color.isValid()) p.setColor(group, QPalette::Base, color);
    if (font_color.isValid()) p.setColor(group, QPalette::Text, font_color);
  }
  // A second loop, because the selection colours are derived from the Active base and text, which
  // the first loop must have set.
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    if (selection_hidden) {
      // Selected items are drawn with the plain background and text colour, so the selection stays
      // in place but cannot be seen.
      p.setColor(group, QPalette::Highlight, p.color(QPalette::Active, QPalette::Base));
      p.setColor(group, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::Text));
    } else {
      // The platform's selection colours, made to stand out on this control's background.
      QColor highlight = p.color(QPalette::Active, QPalette::Highlight);
      QColor text = p.color(QPalette::Active, QPalette::HighlightedText);
      ContrastingSelection(p.color(QPalette::Active, QPalette::Base), highlight, text);
      p.setColor(group, QPalette::Highlight, highlight);
      p.setColor(group, QPalette::HighlightedText, text);
    }
  }
  return p;
}

// The in-place editor is an edit box of the platform's own colours, whatever the list's, with
// a selection that stands out in it; on a list of the same colour its frame marks it.
void PrepareEditor(QLineEdit* line, const QWidget* view, const std::string& text, int max_length) {
  // Read for the edit box's own class, since the editor is a child of the view and would otherwise
  // take over the palette the view was given.
  const QPalette platform = QApplication::palette(line);
  QPalette p = line->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    // Each role set here, so that the list's own colours do not come through.
    for (auto role : {QPalette::Base, QPalette::Text, QPalette::Window, QPalette::WindowText})
      p.setColor(group, role, platform.color(group, role));
    QColor highlight = platform.color(group, QPalette::Highlight);
    QColor selected = platform.color(group, QPalette::HighlightedText);
    ContrastingSelection(platform.color(group, QPalette::Base), highlight, selected);
    p.setColor(group, QPalette::Highlight, highlight);
    p.setColor(group, QPalette::HighlightedText, selected);
  }
  line->setPalette(p);
  line->setAutoFillBackground(true);
  // With a contrast below 3 between the editor's background and the view's, the two are hard to
  // tell apart, so the frame is turned on; above that it is left as it was.
  if (ContrastRatio(p.color(QPalette::Active, QPalette::Base), view->palette().color(QPalette::Active, QPalette::Base)) < 3.0)
    line->setFrame(true);
  // Zero or a negative number means no limit from the caller. The limit is set before the text is
  // selected, because a line edit that has to cut its text drops the selection.
  line->setMaxLength(max_length > 0 ? max_length : 32767);
  line->setText(ToQString(text));
  line->selectAll();
}

// LocaleCompareStr on converted texts.
int CompareWithCase(const QString& a, const QString& b) {
  // Case is ignored at first, so it decides only between texts that are otherwise equal: "abc"
  // comes before "ABD" because of the third letter, whatever the case of the first.
  int r = Sign(CaseInsensitiveCollator().compare(a, b));
  if (r != 0) return r;
  // Equal but for case: at the first letter that differs, lower case sorts first.
  for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] == b[i]) continue;
    // "abc" against "Abc" differs at the first letter, where the left one is lower case, so the
    // answer is -1.
    if (a[i].isLower() != b[i].isLower()) return a[i].isLower() ? -1 : 1;
    // Characters the collator holds equal, and which do not differ in being lower case, are
    // ordered by their code, so that different texts do not compare as equal.
    return a[i] < b[i] ? -1 : 1;
  }
  // No difference in the common part: the shorter text comes first, and 0 is left for identical
  // texts.
  return Sign(static_cast<int>(a.size() - b.size()));
}

}  // namespace

// Ignores case entirely: "Abc" and "abc" give 0 here, where LocaleCompareStr gives 1 for the same
// pair.
int LocaleCompareText(const std::string& s1, const std::string& s2) {
  return Sign(CaseInsensitiveCollator().compare(ToQString(s1), ToQString(s2)));
}

// Sorts positions instead of the texts themselves, then moves the texts into that order. Texts
// that differ only in case keep their input order: for b, A, a the positions become 1, 2, 0 and
// the result is A, a, b.
void SortLocaleText(std::vector<std::string>& list) {
  // Each text converted once, rather than twice per comparison.
  std::vector<QString> texts;
  texts.reserve(list.size());
  for (const std::string& s : list) texts.push_back(ToQString(s));
  std::vector<size_t> order(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const QCollator& collator = CaseInsensitiveCollator();
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return collator.compare(texts[a], texts[b]) < 0; });
  std::vector<std::string> sorted;
  sorted.reserve(list.size());
  // Each position occurs once in order, so each string is moved out exactly once; the emptied list
  // is then replaced by the swap.
  for (size_t i : order) sorted.push_back(std::move(list[i]));
  list.swap(sorted);
}

int LocaleCompareStr(const std::string& s1, const std::string& s2) {
  return CompareWithCase(ToQString(s1), ToQString(s2));
}

// ---------------------------------------------------------------------------------------
// Image list

TImageList::TImageList(int Width, int Height) : width_(Width), height_(Height) {}

// A picture of another size is stretched to the list's size without keeping its proportions, so
// each icon fits the cell the views reserve. Returns the index by which items refer to the
// picture.
int TImageList::Add(const QImage& picture) {
  QImage scaled = picture.size() == QSize(width_, height_)
                      ? picture
                      : picture.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  icons_.emplace_back(QPixmap::fromImage(scaled));
  return Count() - 1;
}

// An index out of range, such as -1 for no picture, gives a null icon, which the models turn into
// an empty decoration so that no room is drawn for it.
QIcon TImageList::Icon(int index) const {
  if (index < 0 || index >= Count()) return QIcon();
  return icons_[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------------------
// List view: one model, shown by an icon/list view or a report view that share its selection.

class ListModel : public QAbstractTableModel {
 public:
  // The view is also the QObject parent and so owns the model. The model holds no data of its own
  // and reads the view's items and columns at each call; any change to their number must therefore
  // stand between the matching begin and end calls.
  explicit ListModel(TListView* view) : QAbstractTableModel(view), view_(view) {}

  // A valid parent is a row, and rows have no children: the table is flat even when a tree view
  // shows it.
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : view_->items_.Count();
  }
  int columnCount(const QModelIndex& parent) const override {
    // At least one column, since the icon styles show captions from column 0 even when no report
    // column was ever added. TListColumns::Add and Clear count on this.
    return parent.isValid() ? 0 : std::max(1, view_->columns_.Count());
  }

  // Column 0 is the caption and column n is sub-item n - 1, so column 2 shows SubItems()[1]. A row
  // without that sub-item shows an empty text.
  QVariant data(const QModelIndex& index, int role) const override {
    TListItem* item = view_->items_.Item(index.row());
    if (!item) return QVariant();
    int column = index.column();
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        if (column == 0) return ToQString(item->Caption());
        if (column - 1 < item->SubItems().Count()) return ToQString(item->SubItems()[column - 1]);
        return QString();
      case Qt::DecorationRole: {
        if (column != 0) return QVariant();
        // Only the vsIcon style uses the large pictures; the other three share the small ones.
        // This is why a change of style has to announce changed data.
        TImageList* images = view_->view_style_ == vsIcon ? view_->large_images_ : view_->small_images_;
        if (!images) return QVariant();
        QIcon icon = images->Icon(item->ImageIndex());
        return icon.isNull() ? QVariant() : QVariant(icon);
      }
      case Qt::TextAlignmentRole:
        // Columns have a meaning only in the report, so in the other styles the caption keeps the
        // view's own alignment.
        if (column < view_->columns_.Count() && view_->view_style_ == vsReport)
          return QVariant::fromValue(AlignmentOf(view_->columns_.Item(column)->Alignment()));
        return QVariant();
      default:
        return QVariant();
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal) return QVariant();
    TListColumn* column = view_->columns_.Item(section);
    // The column shown before any was added has no TListColumn behind it; an empty caption keeps
    // the header blank where Qt's default would print a section number.
    if (!column) return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    if (role == Qt::DisplayRole) return ToQString(column->Caption());
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(AlignmentOf(column->Alignment()) | Qt::AlignVCenter);
    if (role == Qt::DecorationRole && view_->small_images_) {
      QIcon icon = view_->small_images_->Icon(column->ImageIndex());
      if (!icon.isNull()) return icon;
    }
    return QVariant();
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only the caption can be edited in place. The flag is worked out at each call, so SetReadOnly
    // takes effect without telling the views.
    if (index.column() == 0 && !view_->read_only_) f |= Qt::ItemIsEditable;
    return f;
  }

  void RowChanged(int row) {
    // TListItems::IndexOf gives -1 for an item no longer in the list; there is no row to repaint
    // then.
    if (row < 0) return;
    emit dataChanged(index(row, 0), index(row, columnCount(QModelIndex()) - 1));
  }

  static Qt::Alignment AlignmentOf(TAlignment a) {
    switch (a) {
      case taRightJustify: return Qt::AlignRight;
      case taCenter: return Qt::AlignHCenter;
      case taLeftJustify: break;
    }
    return Qt::AlignLeft;
  }

  // Reorders the items; selection, focus and open editors follow their items.
  template <typename Less>
  void Sort(Less less) {
    // The views are told before anything moves, so that they and the selection model can take
    // persistent indexes; those indexes are rewritten below, before layoutChanged lets the views
    // read the new order.
    auto& items = view_->items_.items_;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The comparison works on this snapshot and on positions. The items keep their old rows until
    // all comparing is done, so a handler that asks an item for its index gets a consistent
    // answer.
    std::vector<TListItem*> before;
    for (auto& p : items) before.push_back(p.get());
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    MergeSort(order, [&](size_t a, size_t b) { return less(before[a], before[b]); });
    std::vector<std::unique_ptr<TListItem>> sorted;
    std::vector<int> new_row(items.size());
    for (size_t i = 0; i < order.size(); ++i) {
      // order maps new to old rows and new_row the reverse. With order 2, 0, 1 the item from row 2
      // goes to row 0, so new_row[2] is 0, new_row[0] is 1 and new_row[1] is 2.
      new_row[order[i]] = static_cast<int>(i);
      sorted.push_back(std::move(items[order[i]]));
    }
    items.swap(sorted);
    QModelIndexList from = persistentIndexList(), to;
    // Selection, current item and open editors hang on persistent indexes; each is sent to its
    // item's new row with its column unchanged.
    for (const QModelIndex& i : from) to.append(index(new_row[static_cast<size_t>(i.row())], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }

  using QAbstractTableModel::beginInsertColumns;
  using QAbstractTableModel::beginInsertRows;
  using QAbstractTableModel::beginRemoveColumns;
  using QAbstractTableModel::beginRemoveRows;
  using QAbstractTableModel::beginResetModel;
  using QAbstractTableModel::endInsertColumns;
  using QAbstractTableModel::endInsertRows;
  using QAbstractTableModel::endRemoveColumns;
  using QAbstractTableModel::endRemoveRows;
  using QAbstractTableModel::endResetModel;

 private:
  TListView* view_;
};

// The in-place editor: what the user confirmed goes to the list's edited handling.
class TListView::Editor : public QStyledItemDelegate {
 public:
  explicit Editor(TListView* view) : QStyledItemDelegate(view), view_(view) {}
  // The base class fills the line first, because ShowEditor takes the text to offer from the line
  // itself.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    QStyledItemDelegate::setEditorData(editor, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) view_->ShowEditor(index.row(), line);
  }
  // Nothing is written to the model here; CommitEdit lets the edited handler see and change the
  // text, and the caption is set on the item.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) view_->CommitEdit(index.row(), line->text());
  }
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Without row selection only the caption shows the selection.
    if (index.column() > 0 && !view_->row_select_) option->state &= ~QStyle::State_Selected;
  }

 private:
  TListView* view_;
};

namespace {
// Mouse events of an inner view go to the list view in its client coordinates. While the
// list is the source of a control drag the inner view does not act on them itself.
template <typename Base>
class InnerView : public Base {
 public:
  InnerView(QWidget* owner, std::function<void(QMouseEvent*, const QPoint&)> forward,
            std::function<bool()> dragging, std::function<void()> focus_changed)
      : Base(owner),
        owner_(owner),
        forward_(std::move(forward)),
        dragging_(std::move(dragging)),
        focus_changed_(std::move(focus_changed)) {}
  // Qt keeps state() protected, so the list view can ask for it only through this method.
  bool Editing() const { return this->state() == QAbstractItemView::EditingState; }

 protected:
  // Qt acts first, so the list view's handlers already find the selection this press made.
  void mousePressEvent(QMouseEvent* e) override {
    Base::mousePressEvent(e);
    Forward(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    Base::mouseDoubleClickEvent(e);
    Forward(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // During a control drag Qt would otherwise take the move for a sweep and change the selection.
    if (!dragging_()) Base::mouseMoveEvent(e);
    Forward(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    Base::mouseReleaseEvent(e);
    Forward(e);
  }
  // The palette depends on the focus when the selection is to be hidden, so both focus changes
  // make the list view work it out again.
  void focusInEvent(QFocusEvent* e) override {
    Base::focusInEvent(e);
    focus_changed_();
  }
  void focusOutEvent(QFocusEvent* e) override {
    Base::focusOutEvent(e);
    focus_changed_();
  }

 private:
  // The event's position counts from the viewport, which in the report begins below the header.
  // With a header 24 pixels high and no frame, (5, 3) in the viewport becomes (5, 27) in the list
  // view.
  void Forward(QMouseEvent* e) { forward_(e, this->viewport()->mapTo(owner_, e->position().toPoint())); }
  QWidget* owner_;
  std::function<void(QMouseEvent*, const QPoint&)> forward_;
  std::function<bool()> dragging_;
  std::function<void()> focus_changed_;
};
}  // namespace

// Serves the vsIcon, vsSmallIcon and vsList styles; ApplyStyle switches its mode, flow and icon
// size between them.
class TListView::IconView : public InnerView<QListView> {
 public:
  using InnerView<QListView>::InnerView;
};
class TListView::ReportView : public InnerView<QTreeView> {
 public:
  using InnerView<QTreeView>::InnerView;
};

// TListSubItems

int TListSubItems::Add(const std::string& S) {
  strings_.push_back(S);
  // A change reaches the screen through the owning item, which looks up its row and has the model
  // announce it.
  owner_->Changed();
  return Count() - 1;
}

// An index out of range gives a reference to one shared empty string, so callers need no check. A
// reference to a real entry lasts only until the list of strings changes.
const std::string& TListSubItems::operator[](int Index) const {
  static const std::string empty;
  return Index >= 0 && Index < Count() ? strings_[static_cast<size_t>(Index)] : empty;
}

void TListSubItems::Set(int Index, const std::string& S) {
  // An index past the end is ignored and does not lengthen the list; new entries come only from
  // Add.
  if (Index < 0 || Index >= Count()) return;
  strings_[static_cast<size_t>(Index)] = S;
  owner_->Changed();
}

void TListSubItems::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  strings_.erase(strings_.begin() + Index);
  owner_->Changed();
}

void TListSubItems::Clear() {
  strings_.clear();
  owner_->Changed();
}

// TListItem

TListItem::TListItem(TListView* view) : view_(view), sub_items_(this) {}
TListItem::~TListItem() = default;

// The row is searched for each time and not stored, so inserting, deleting and sorting have no row
// numbers to correct.
int TListItem::Index() const { return view_->items_.IndexOf(this); }

void TListItem::Changed() { view_->ItemChanged(this); }

void TListItem::SetCaption(const std::string& Caption) {
  // An equal caption causes neither a repaint nor a sort, which matters when an edit is confirmed
  // without a change.
  if (Caption == caption_) return;
  caption_ = Caption;
  Changed();
  // Sorting can move this item, so a row number taken before the call may no longer be its own.
  view_->SortIfText();
}

void TListItem::SetImageIndex(int ImageIndex) {
  image_index_ = ImageIndex;
  Changed();
}

// The data is not shown, so no repaint is needed, but an order that depends on it may have to be
// renewed.
void TListItem::SetData(void* Data) {
  data_ = Data;
  view_->SortIfData();
}

bool TListItem::Selected() const { return view_->selection_->isSelected(view_->IndexOf(this)); }

void TListItem::SetSelected(bool Selected) {
  QModelIndex index = view_->IndexOf(this);
  if (!index.isValid()) return;
  if (Selected) {
    // The selection model does not know the views' single selection mode, so the previous
    // selection has to be cleared here. Rows extends the selection over all columns, as the views
    // do.
    view_->selection_->select(index, (view_->multi_select_ ? QItemSelectionModel::Select
                                                           : QItemSelectionModel::ClearAndSelect) |
                                         QItemSelectionModel::Rows);
  } else {
    view_->selection_->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  }
}

bool TListItem::Focused() const {
  QModelIndex current = view_->selection_->currentIndex();
  return current.isValid() && current.row() == Index();
}

void TListItem::SetFocused(bool Focused) {
  if (Focused) {
    // NoUpdate moves only the current item; the selection stays as it is, since focus and
    // selection are separate here.
    view_->selection_->setCurrentIndex(view_->IndexOf(this), QItemSelectionModel::NoUpdate);
  } else if (this->Focused()) {
    view_->selection_->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
}

// Works from the program whatever the edit triggers are, but not on a read-only list. The answer
// tells whether an editor is really open afterwards.
bool TListItem::EditCaption() {
  if (view_->read_only_) return false;
  QAbstractItemView* v = view_->CurrentView();
  v->edit(view_->IndexOf(this));
  return view_->IsEditing();
}

void TListItem::MakeVisible(bool PartialOK) {
  (void)PartialOK;  // Qt scrolls the whole item into view either way
  // During an update only the last item asked for is remembered; EndUpdate arranges the one
  // scroll.
  if (view_->items_.updating_ > 0) {
    view_->items_.visible_pending_ = this;
    return;
  }
  view_->CurrentView()->scrollTo(view_->IndexOf(this), QAbstractItemView::EnsureVisible);
}

// In the list view's client coordinates, the same ones GetItemAt and the mouse handlers use. An
// item that is not laid out gives an empty rectangle.
QRect TListItem::DisplayRect() const {
  QAbstractItemView* v = view_->CurrentView();
  QRect r = v->visualRect(view_->IndexOf(this));
  if (r.isEmpty()) return QRect();
  return QRect(v->viewport()->mapTo(view_, r.topLeft()), r.size());
}

void TListItem::Update() { view_->model_->RowChanged(Index()); }

void TListItem::Delete() { view_->items_.Delete(Index()); }

// TListItems

int TListItems::IndexOf(const TListItem* item) const {
  // From the end: an item is mostly set up right after it was added.
  for (size_t i = items_.size(); i-- > 0;) {
    if (items_[i].get() == item) return static_cast<int>(i);
  }
  return -1;
}

TListItem* TListItems::Add() { return Insert(Count()); }

// Index is brought into 0 to Count, so too large a value appends. The list owns the item; the
// returned pointer is good until the item is deleted or the list cleared.
TListItem* TListItems::Insert(int Index) {
  Index = std::clamp(Index, 0, Count());
  // Qt must hear of the row before the vector changes; otherwise the persistent indexes behind the
  // selection would point at the wrong rows.
  view_->model_->beginInsertRows(QModelIndex(), Index, Index);
  auto* item = new TListItem(view_);
  items_.insert(items_.begin() + Index, std::unique_ptr<TListItem>(item));
  view_->model_->endInsertRows();
  return item;
}

void TListItems::Clear() {
  view_->model_->beginResetModel();
  // Dropped before the items are freed, since a scroll that is already queued would otherwise use
  // a dead item. The reset also makes the selection model forget its rows.
  visible_pending_ = nullptr;
  items_.clear();
  view_->model_->endResetModel();
}

TListItem* TListItems::Item(int Index) const {
  return Index >= 0 && Index < Count() ? items_[static_cast<size_t>(Index)].get() : nullptr;
}

void TListItems::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  view_->model_->beginRemoveRows(QModelIndex(), Index, Index);
  // The item is taken out but lives until the method returns, so it is destroyed only after the
  // views have let go of its row.
  std::unique_ptr<TListItem> gone = std::move(items_[static_cast<size_t>(Index)]);
  if (visible_pending_ == gone.get()) visible_pending_ = nullptr;
  items_.erase(items_.begin() + Index);
  view_->model_->endRemoveRows();
}

// Calls nest: only the first turns painting off, and only the matching last EndUpdate turns it on
// again.
void TListItems::BeginUpdate() {
  if (updating_++ == 0) view_->setUpdatesEnabled(false);
}

void TListItems::EndUpdate() {
  // An EndUpdate without a BeginUpdate is ignored, so the counter cannot fall below zero.
  if (updating_ > 0 && --updating_ == 0) {
    view_->setUpdatesEnabled(true);
    // What the update held back, once: the sort and the scroll to the last item asked for.
    if (sort_pending_) {
      // One sort replaces all those the captions and data set during the update would have caused:
      // adding 500 items to a sorted list sorts once.
      sort_pending_ = false;
      view_->AlphaSort();
    }
    // The scroll comes with the next paint: scrolling now would lay out every item at once,
    // and again after a sort that follows the update.
    if (visible_pending_ && !scroll_posted_) {
      // Several updates can end before the event loop runs; the flag keeps them to one queued
      // call, which takes the item remembered last.
      scroll_posted_ = true;
      // The view is the context object, so Qt discards the queued call if the view is destroyed
      // first.
      QMetaObject::invokeMethod(
          view_,
          [this] {
            scroll_posted_ = false;
            // The pointer is cleared before the scroll is tried: if another update is open by
            // then, MakeVisible stores the item again and that value must not be wiped. It is null
            // if the item was deleted meanwhile.
            if (TListItem* item = std::exchange(visible_pending_, nullptr)) item->MakeVisible(false);
          },
          Qt::QueuedConnection);
    }
  }
}

// TListColumn / TListColumns

int TListColumn::Index() const {
  const auto& columns = view_->columns_.columns_;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].get() == this) return static_cast<int>(i);
  }
  return -1;
}

void TListColumn::SetCaption(const std::string& Caption) {
  caption_ = Caption;
  view_->ColumnsChanged();
}

int TListColumn::Width() const { return width_; }

// A limit of 0 means no limit. The maximum is applied last and wins over a larger minimum: with
// minimum 50 and maximum 40, a width of 10 becomes 50 and then 40.
void TListColumn::SetWidth(int Width) {
  if (min_width_ > 0) Width = std::max(Width, min_width_);
  if (max_width_ > 0) Width = std::min(Width, max_width_);
  width_ = std::max(0, Width);
  view_->ColumnsChanged();
}

void TListColumn::SetMinWidth(int MinWidth) {
  min_width_ = std::max(0, MinWidth);
  // Setting the current width again brings it inside the new limit: a column of 30 grows to 50
  // when the minimum becomes 50.
  SetWidth(width_);
}

void TListColumn::SetMaxWidth(int MaxWidth) {
  max_width_ = std::max(0, MaxWidth);
  SetWidth(width_);
}

void TListColumn::SetImageIndex(int ImageIndex) {
  image_index_ = ImageIndex;
  view_->ColumnsChanged();
}

void TListColumn::SetAlignment(TAlignment Alignment) {
  alignment_ = Alignment;
  view_->ColumnsChanged();
}

TListColumn* TListColumns::Add() {
  int n = Count();
  bool grows = n >= 1;  // the model shows one column even before the first is added
  // The first real column takes the place of the one the model already shows, so no insertion is
  // announced; the second is announced at position 1. Announcing the first too would leave the
  // views with one column too many.
  if (grows) view_->model_->beginInsertColumns(QModelIndex(), n, n);
  columns_.push_back(std::unique_ptr<TListColumn>(new TListColumn(view_)));
  if (grows) view_->model_->endInsertColumns();
  // Also gives the first column its caption and width in the header, which no insertion has told
  // about it.
  view_->ColumnsChanged();
  return columns_.back().get();
}

TListColumn* TListColumns::Item(int Index) const {
  return Index >= 0 && Index < Count() ? columns_[static_cast<size_t>(Index)].get() : nullptr;
}

void TListColumns::Clear() {
  int n = Count();
  // Mirror of Add: of three columns only 1 and 2 are announced as removed, since column 0 remains
  // in the model as the blank one.
  if (n > 1) view_->model_->beginRemoveColumns(QModelIndex(), 1, n - 1);
  columns_.clear();
  if (n > 1) view_->model_->endRemoveColumns();
  view_->ColumnsChanged();
}

// TListView

TListView::TListView(QWidget* parent)
    : QWidget(parent),
      TControl(this),
      items_(this),
      columns_(this),
      model_(new ListModel(this)),
      stack_(new QStackedLayout(this)) {
  // The three callbacks are the inner views' only way back: mouse events for the handlers, whether
  // a drag is under way, and a focus change that may alter the palette.
  auto forward = [this](QMouseEvent* e, const QPoint& client) { MouseEvent(e, client); };
  auto dragging = [this] { return Dragging(); };
  auto focus_changed = [this] { ApplyPalette(); };
  icon_view_ = new IconView(this, forward, dragging, focus_changed);
  report_view_ = new ReportView(this, forward, dragging, focus_changed);
  stack_->setContentsMargins(0, 0, 0, 0);
  for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(icon_view_), static_cast<QAbstractItemView*>(report_view_)}) {
    // Setting a model gives the view a selection model of its own, so this has to come before the
    // report view is handed the icon view's below.
    v->setModel(model_);
    // One delegate each: a delegate's commit signal reaches every view it serves.
    v->setItemDelegate(new Editor(this));
    v->setDragEnabled(false);
    v->setAcceptDrops(false);
    v->setDragDropMode(QAbstractItemView::NoDragDrop);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The triggers stay the same for a read-only list; the model's flags refuse the edit there.
    v->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    v->viewport()->setAcceptDrops(false);
    stack_->addWidget(v);
  }
  // One selection model for both views keeps selection and focus when the style changes, and lets
  // items ask for their state without knowing which view is shown.
  selection_ = icon_view_->selectionModel();
  report_view_->setSelectionModel(selection_);
  report_view_->setRootIsDecorated(false);
  report_view_->setItemsExpandable(false);
  report_view_->setUniformRowHeights(true);
  report_view_->setAllColumnsShowFocus(true);
  report_view_->header()->setSectionsClickable(true);
  report_view_->header()->setSectionsMovable(false);
  report_view_->header()->setStretchLastSection(false);
  icon_view_->setMovement(QListView::Static);
  QObject::connect(report_view_->header(), &QHeaderView::sectionClicked, this, [this](int section) {
    TListColumn* column = columns_.Item(section);
    if (column && OnColumnClick) Guard([&] { OnColumnClick(this, column); });
  });
  // Runs for the user's drag of a divider and for widths set by the program. A drag to 25 with a
  // minimum of 40 stores 40 and resizes the section, which comes back here with 40 and then stops.
  QObject::connect(report_view_->header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    TListColumn* column = columns_.Item(section);
    if (!column) return;
    int bounded = size;
    if (column->min_width_ > 0) bounded = std::max(bounded, column->min_width_);
    if (column->max_width_ > 0) bounded = std::min(bounded, column->max_width_);
    column->width_ = bounded;
    if (bounded != size) report_view_->header()->resizeSection(section, bounded);
  });
  // These need both views and the shared selection, so they come last; ApplyStyle also brings the
  // view of the initial style to the front.
  SetMultiSelect(false);
  SetHideSelection(true);
  ApplyStyle();
}

TListView::~TListView() {
  // The views go first: they must not reach the items while they are freed.
  IconView* icons = std::exchange(icon_view_, nullptr);
  // Both members are null before either view is deleted: a view losing the focus while it goes
  // calls ApplyPalette, which returns when it finds a null.
  ReportView* report = std::exchange(report_view_, nullptr);
  delete icons;
  delete report;
}

QAbstractItemView* TListView::CurrentView() const {
  if (view_style_ == vsReport) return report_view_;
  return icon_view_;
}

QWidget* TListView::MouseWidget() const { return CurrentView()->viewport(); }

// An item that is not in the list gives an invalid index, which callers treat as no row.
QModelIndex TListView::IndexOf(const TListItem* item) const {
  int row = items_.IndexOf(item);
  return row < 0 ? QModelIndex() : model_->index(row, 0);
}

void TListView::ItemChanged(TListItem* item) { model_->RowChanged(items_.IndexOf(item)); }

void TListView::SortIfText() {
  // Sorting on a caption change is for the text order only. During an update the request is noted
  // once and EndUpdate carries it out.
  if (sort_type_ != stText && sort_type_ != stBoth) return;
  if (items_.updating_ > 0)
    items_.sort_pending_ = true;
  else
    AlphaSort();
}

void TListView::SortIfData() {
  if (sort_type_ != stData && sort_type_ != stBoth) return;
  if (items_.updating_ > 0)
    items_.sort_pending_ = true;
  else
    AlphaSort();
}

void TListView::ColumnsChanged() {
  int n = columns_.Count();
  if (n > 0) emit model_->headerDataChanged(Qt::Horizontal, 0, n - 1);
  // Widths live in the columns and are pushed to the header; the header's resize signal then
  // writes the same value back.
  for (int i = 0; i < n; ++i) report_view_->header()->resizeSection(i, columns_.Item(i)->width_);
}

void TListView::SetViewStyle(TViewStyle ViewStyle) {
  if (ViewStyle == view_style_) return;
  // Asked before the style changes, because CurrentView depends on the style. The focus sits on an
  // inner view and would otherwise stay behind on the hidden one.
  bool had_focus = CurrentView()->hasFocus();
  view_style_ = ViewStyle;
  ApplyStyle();
  if (had_focus) CurrentView()->setFocus();
}

void TListView::ApplyStyle() {
  auto size_of = [](TImageList* images) { return images ? QSize(images->Width(), images->Height()) : QSize(16, 16); };
  switch (view_style_) {
    case vsIcon:
      icon_view_->setViewMode(QListView::IconMode);
      // Without pictures the large style falls back to 32 by 32, while size_of gives 16 by 16 for
      // the small ones.
      icon_view_->setIconSize(large_images_ ? size_of(large_images_) : QSize(32, 32));
      break;
    case vsSmallIcon:
      icon_view_->setViewMode(QListView::ListMode);
      icon_view_->setFlow(QListView::LeftToRight);
      icon_view_->setWrapping(true);
      icon_view_->setIconSize(size_of(small_images_));
      break;
    case vsList:
      icon_view_->setViewMode(QListView::ListMode);
      icon_view_->setFlow(QListView::TopToBottom);
      icon_view_->setWrapping(true);
      icon_view_->setIconSize(size_of(small_images_));
      break;
    case vsReport:
      break;
  }
  // Icon mode lets the user move items about by default in Qt, so the movement is fixed again
  // after the mode has been chosen.
  icon_view_->setMovement(QListView::Static);
  icon_view_->setResizeMode(QListView::Adjust);
  report_view_->setIconSize(size_of(small_images_));
  stack_->setCurrentWidget(CurrentView());
  // The icon role depends on the style.
  if (items_.Count() > 0) emit model_->dataChanged(model_->index(0, 0), model_->index(items_.Count() - 1, 0));
}

void TListView::SetMultiSelect(bool MultiSelect) {
  multi_select_ = MultiSelect;
  auto mode = MultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
  // Both views are set, as either may become the shown one while they share the selection.
  // SetSelected on an item reads multi_select_ by itself.
  icon_view_->setSelectionMode(mode);
  report_view_->setSelectionMode(mode);
}

void TListView::SetRowSelect(bool RowSelect) {
  row_select_ = RowSelect;
  // The delegate looks at row_select_ when it draws sub-items, so a repaint is enough and the
  // selection is untouched.
  report_view_->viewport()->update();
}

void TListView::SetHideSelection(bool HideSelection) {
  hide_selection_ = HideSelection;
  ApplyPalette();
}

void TListView::SetReadOnly(bool ReadOnly) { read_only_ = ReadOnly; }

void TListView::ApplyPalette() {
  // The focus callback can come while the views are being created or destroyed, when one of them
  // is not there.
  if (!icon_view_ || !report_view_) return;
  for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(icon_view_), static_cast<QAbstractItemView*>(report_view_)})
    v->setPalette(ViewPalette(v, color_, font_color_, hide_selection_ && !v->hasFocus()));
}

void TListView::SetSortType(TSortType SortType) {
  if (SortType == sort_type_) return;
  sort_type_ = SortType;
  // For an order by data alone, only OnCompare knows how to read the data; without it the list is
  // left as it stands, not sorted by caption. The text orders sort at once in any case.
  if (((SortType == stData || SortType == stBoth) && OnCompare) || SortType == stText || SortType == stBoth)
    AlphaSort();
}

bool TListView::AlphaSort() { return CustomSort(nullptr, 0); }

// SortProc goes before OnCompare, and captions are used when neither is given. AlphaSort passes no
// procedure, so it too follows OnCompare when one is set.
bool TListView::CustomSort(TLVCompare SortProc, intptr_t Data) {
  if (!SortProc && !OnCompare) {
    // By captions, each converted once rather than twice per comparison.
    std::unordered_map<const TListItem*, QString> texts;
    for (int i = 0; i < items_.Count(); ++i) texts.emplace(items_.Item(i), ToQString(items_.Item(i)->Caption()));
    model_->Sort([&](TListItem* a, TListItem* b) { return CompareWithCase(texts.at(a), texts.at(b)) < 0; });
    return true;
  }
  model_->Sort([&](TListItem* a, TListItem* b) {
    // Starts as equal, so a handler that sets no answer leaves the two items in their present
    // order.
    int r = 0;
    if (SortProc) {
      r = SortProc(a, b, Data);
    } else if (OnCompare) {
      Guard([&] { OnCompare(this, a, b, Data, r); });
    } else {
      r = LocaleCompareStr(a->Caption(), b->Caption());
    }
    return r < 0;
  });
  return true;
}

TListItem* TListView::Selected() const { return GetNextItem(nullptr, sdAll, isSelected); }

void TListView::SetSelected(TListItem* Item) {
  if (Item) {
    Item->SetSelected(true);
  } else {
    ClearSelection();
  }
}

void TListView::ClearSelection() { selection_->clearSelection(); }

int TListView::SelCount() const {
  int n = 0;
  for (int i = 0; i < items_.Count(); ++i) n += selection_->isSelected(model_->index(i, 0)) ? 1 : 0;
  return n;
}

// Looks forward in list order, beginning after StartItem, or at row 0 without one; the direction
// is not used. When several states are asked for, the item must have them all. To walk a multiple
// selection, pass each result back as StartItem until null comes.
TListItem* TListView::GetNextItem(TListItem* StartItem, TSearchDirection, TItemStates States) const {
  int from = StartItem ? items_.IndexOf(StartItem) + 1 : 0;
  QModelIndex current = selection_->currentIndex();
  for (int i = std::max(0, from); i < items_.Count(); ++i) {
    if ((States & isSelected) && !selection_->isSelected(model_->index(i, 0))) continue;
    if ((States & isFocused) && !(current.isValid() && current.row() == i)) continue;
    return items_.Item(i);
  }
  return nullptr;
}

TListItem* TListView::ItemFocused() const {
  QModelIndex current = selection_->currentIndex();
  // The current item need not be selected, so this can differ from Selected.
  return current.isValid() ? items_.Item(current.row()) : nullptr;
}

void TListView::SetItemFocused(TListItem* Item) {
  if (Item) {
    Item->SetFocused(true);
  } else {
    selection_->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
}

TListItem* TListView::GetItemAt(int X, int Y) const {
  QAbstractItemView* v = CurrentView();
  // X and Y count from the list view and are carried over to the viewport first, the reverse of
  // what the inner views do with mouse positions.
  QModelIndex index = v->indexAt(v->viewport()->mapFrom(this, QPoint(X, Y)));
  return index.isValid() ? items_.Item(index.row()) : nullptr;
}

bool TListView::IsEditing() const { return view_style_ == vsReport ? report_view_->Editing() : icon_view_->Editing(); }

void TListView::UpdateItems(int FirstIndex, int LastIndex) {
  // The range is cut to the existing rows: with 10 items, -3 to 20 repaints 0 to 9. An empty list,
  // or a range wholly outside, does nothing.
  FirstIndex = std::max(0, FirstIndex);
  LastIndex = std::min(LastIndex, items_.Count() - 1);
  if (FirstIndex > LastIndex) return;
  emit model_->dataChanged(model_->index(FirstIndex, 0), model_->index(LastIndex, model_->columnCount(QModelIndex()) - 1));
}

void TListView::SetSmallImages(TImageList* Images) {
  // Only the pointer is kept, and the model reads it at each paint, so the image list has to stay
  // alive while it is set here.
  small_images_ = Images;
  ApplyStyle();
}

void TListView::SetLargeImages(TImageList* Images) {
  large_images_ = Images;
  ApplyStyle();
}

void TListView::SetColor(const QColor& Color) {
  color_ = Color;
  ApplyPalette();
}

// Read from the palette in use, so the platform's colour comes back when none was set.
QColor TListView::Color() const { return icon_view_->palette().color(QPalette::Active, QPalette::Base); }

void TListView::SetFontColor(const QColor& Color) {
  font_color_ = Color;
  ApplyPalette();
}

QColor TListView::FontColor() const { return icon_view_->palette().color(QPalette::Active, QPalette::Text); }

void TListView::SetHint(const std::string& Hint) {
  TControl::SetHint(Hint);
  // The inner views cover the whole control and receive the pointer, so the hint has to be set on
  // them too.
  icon_view_->setToolTip(ToQString(Hint));
  report_view_->setToolTip(ToQString(Hint));
}

// The handler may change the text offered and the longest input before the editor is shown;
// without a handler the caption is offered and 0 stands for no limit.
void TListView::ShowEditor(int row, QLineEdit* line) {
  std::string text = ToLatin1(line->text());
  int max_length = 0;
  if (TListItem* item = items_.Item(row); item && OnEditorShow)
    Guard([&] { OnEditorShow(this, item, text, max_length); });
  PrepareEditor(line, line->parentWidget() ? line->parentWidget() : this, text, max_length);
}

void TListView::CommitEdit(int row, const QString& text) {
  TListItem* item = items_.Item(row);
  if (!item) return;
  std::string s = ToLatin1(text);
  // The handler works on s, and what s holds afterwards becomes the caption, so a handler can
  // correct the input or put the old text back. IndexOf only compares pointers and does not touch
  // an item that may be gone.
  if (OnEdited) Guard([&] { OnEdited(this, item, s); });
  // The handler may have removed the item.
  if (items_.IndexOf(item) >= 0) item->SetCaption(s);
}

// ---------------------------------------------------------------------------------------
// Tree view

namespace {
// A type number of its own marks the nodes made here, as Qt reserves the values from UserType
// upwards for programs.
constexpr int kNodeType = QTreeWidgetItem::UserType + 1;

// The type check is what justifies the static cast. Null passes through as null, so results of Qt
// calls can be handed in directly.
TTreeNode* AsNode(QTreeWidgetItem* item) {
  return item && item->type() == kNodeType ? static_cast<TTreeNode*>(item) : nullptr;
}
}  // namespace

// Feeds the in-place editor from a node and hands the confirmed text to CommitEdit, skipping a
// second commit that arrives while the first is still in its handler.
class TTreeView::Editor : public QStyledItemDelegate {
 public:
  explicit Editor(TTreeView* view) : QStyledItemDelegate(view), view_(view) {}
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    QStyledItemDelegate::setEditorData(editor, index);
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (TTreeNode* node = AsNode(view_->itemFromIndex(index)); line && node) view_->ShowEditor(node, line);
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* line = qobject_cast<QLineEdit*>(editor);
    TTreeNode* node = AsNode(view_->itemFromIndex(index));
    // A box shown by the handler takes the focus from the editor, which commits again.
    if (!line || !node || committing_) return;
    // Set before the handler runs and cleared after it; mutable because Qt declares setModelData
    // const.
    committing_ = true;
    view_->CommitEdit(node, line->text());
    committing_ = false;
  }

 private:
  TTreeView* view_;
  mutable bool committing_ = false;
};

// The node keeps its view from the start, since Qt's treeWidget() is null until the node is
// inserted.
TTreeNode::TTreeNode(TTreeView* view) : QTreeWidgetItem(kNodeType), view_(view) {
  setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
}

TTreeNode::~TTreeNode() = default;

// Text and picture come from the node's own fields, not from Qt's item storage, so the setters
// must call emitDataChanged themselves. Roles not handled here go to the base class.
QVariant TTreeNode::data(int column, int role) const {
  if (column != 0) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return ToQString(text_);
    case Qt::DecorationRole: {
      TImageList* images = view_->images_;
      if (!images) return QVariant();
      // A selected node shows selected_index_, the others image_index_; an index without a picture
      // gives no decoration.
      QIcon icon = images->Icon(isSelected() ? selected_index_ : image_index_);
      return icon.isNull() ? QVariant() : QVariant(icon);
    }
    default:
      return QTreeWidgetItem::data(column, role);
  }
}

void TTreeNode::SetText(const std::string& Text) {
  text_ = Text;
  emitDataChanged();
}

// Counts the ancestors: a top-level node is at level 0, its child at 1.
int TTreeNode::Level() const {
  int level = 0;
  for (QTreeWidgetItem* p = QTreeWidgetItem::parent(); p; p = p->parent()) ++level;
  return level;
}

TTreeNode* TTreeNode::Parent() const { return AsNode(QTreeWidgetItem::parent()); }

// Position among its siblings, counted under the parent or, for a top-level node, in the tree. A
// node that is in no tree gives -1.
int TTreeNode::Index() const {
  if (QTreeWidgetItem* p = QTreeWidgetItem::parent()) return p->indexOfChild(const_cast<TTreeNode*>(this));
  return treeWidget() ? treeWidget()->indexOfTopLevelItem(const_cast<TTreeNode*>(this)) : -1;
}

void TTreeNode::SetImageIndex(int ImageIndex) {
  image_index_ = ImageIndex;
  emitDataChanged();
}

void TTreeNode::SetSelectedIndex(int SelectedIndex) {
  selected_index_ = SelectedIndex;
  emitDataChanged();
}

TTreeNode* TTreeNode::Item(int Index) const { return AsNode(child(Index)); }
TTreeNode* TTreeNode::GetFirstChild() const { return AsNode(child(0)); }
// Without children this asks for child -1, for which Qt returns null, so the result is null as
// well.
TTreeNode* TTreeNode::GetLastChild() const { return AsNode(child(childCount() - 1)); }

TTreeNode* TTreeNode::getNextSibling() const {
  int i = Index();
  if (QTreeWidgetItem* p = QTreeWidgetItem::parent()) return AsNode(p->child(i + 1));
  return treeWidget() ? AsNode(treeWidget()->topLevelItem(i + 1)) : nullptr;
}

TTreeNode* TTreeNode::getPrevSibling() const {
  int i = Index();
  // Covers the first sibling and a node that is in no tree, for which Index gives -1.
  if (i <= 0) return nullptr;
  if (QTreeWidgetItem* p = QTreeWidgetItem::parent()) return AsNode(p->child(i - 1));
  return treeWidget() ? AsNode(treeWidget()->topLevelItem(i - 1)) : nullptr;
}

// Walks parents before children whether or not they are expanded: first child, else next sibling,
// else the next sibling of the nearest ancestor that has one. For A with children A1 and A2,
// followed by B, the order is A, A1, A2, B, then null.
TTreeNode* TTreeNode::GetNext() const {
  if (TTreeNode* first = GetFirstChild()) return first;
  for (const TTreeNode* n = this; n; n = n->Parent()) {
    if (TTreeNode* next = n->getNextSibling()) return next;
  }
  return nullptr;
}

void TTreeNode::Expand(bool Recurse) {
  setExpanded(true);
  if (Recurse) {
    for (int i = 0; i < childCount(); ++i) Item(i)->Expand(true);
  }
}

void TTreeNode::Collapse(bool Recurse) {
  setExpanded(false);
  if (Recurse) {
    for (int i = 0; i < childCount(); ++i) Item(i)->Collapse(true);
  }
}

bool TTreeNode::Selected() const { return isSelected(); }
bool TTreeNode::Focused() const { return treeWidget() && treeWidget()->currentItem() == this; }

bool TTreeNode::EditText() {
  // Checked here because editItem opens the editor regardless of the edit triggers, which are all
  // that SetReadOnly changes in Qt.
  if (view_->read_only_) return false;
  view_->editItem(this, 0);
  return view_->IsEditing();
}

bool TTreeNode::CustomSort(TTVCompare SortProc, intptr_t Data, bool Recurse) {
  return view_->SortChildrenCB(this, SortProc, Data, Recurse);
}

// Qt's child sort calls this. While SortChildrenCB runs, sort_less_ holds the comparison to use;
// at other times the captions decide.
bool TTreeNode::operator<(const QTreeWidgetItem& other) const {
  const TTreeNode* node = AsNode(const_cast<QTreeWidgetItem*>(&other));
  if (!node) return false;
  if (view_->sort_less_) return view_->sort_less_(this, node);
  return LocaleCompareStr(text_, node->text_) < 0;
}

// Passes no procedure, so the order is OnCompare's when that handler is set and goes by caption
// otherwise.
bool TTreeNode::AlphaSort(bool Recurse) { return CustomSort(nullptr, 0, Recurse); }

QRect TTreeNode::DisplayRect(bool TextOnly) const {
  QRect r = view_->visualItemRect(this);
  if (!TextOnly || r.isEmpty()) return r;
  // The label begins after the picture.
  int picture = view_->images_ ? view_->iconSize().width() + 4 : 0;
  QFontMetrics fm(view_->font());
  // With 16-pixel pictures the label starts 20 pixels in, and a text measuring 50 gets a width of
  // 56. Without an image list it starts at the row's left edge.
  return QRect(r.left() + picture, r.top(), fm.horizontalAdvance(ToQString(text_)) + 6, r.height());
}

void TTreeNode::MakeVisible() { view_->scrollToItem(this); }

// Qt's destructor takes the node out of its tree and deletes its children, so pointers to the
// whole branch are void afterwards.
void TTreeNode::Delete() { delete this; }

// TTreeNodes

TTreeNode* TTreeNodes::Insert(TTreeNode* parent, int index, const std::string& s) {
  auto* node = new TTreeNode(view_);
  // Set directly, without SetText, as no view shows the node yet; the insertion below announces it
  // with its text.
  node->text_ = s;
  if (parent) {
    parent->insertChild(index, node);
  } else {
    view_->insertTopLevelItem(index, node);
  }
  view_->HandleNeeded();
  return node;
}

// The new node goes to the end of the sibling's level, not next to the sibling. A null sibling
// means the top level.
TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, const std::string& S) {
  TTreeNode* parent = Sibling ? Sibling->Parent() : nullptr;
  int n = parent ? parent->childCount() : view_->topLevelItemCount();
  return Insert(parent, n, S);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* Sibling, const std::string& S) {
  return Insert(Sibling ? Sibling->Parent() : nullptr, 0, S);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, const std::string& S) {
  int n = Parent ? Parent->childCount() : view_->topLevelItemCount();
  return Insert(Parent, n, S);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* Parent, const std::string& S) { return Insert(Parent, 0, S); }

void TTreeNodes::Clear() { view_->clear(); }

void TTreeNodes::Delete(TTreeNode* Node) {
  if (Node) Node->Delete();
}

// Counts nodes at all depths by walking the tree, so the cost grows with the tree; keep it out of
// loop conditions.
int TTreeNodes::Count() const {
  int n = 0;
  for (QTreeWidgetItemIterator it(view_); *it; ++it) ++n;
  return n;
}

TTreeNode* TTreeNodes::Item(int Index) const {
  if (Index < 0) return nullptr;
  for (QTreeWidgetItemIterator it(view_); *it; ++it) {
    // Index counts down over the same walk as Count, parents before children: for 2, two nodes are
    // passed and the third is returned. Each call starts at the first node, so GetNext is cheaper
    // for visiting them all.
    if (Index-- == 0) return AsNode(*it);
  }
  return nullptr;
}

TTreeNode* TTreeNodes::GetFirstNode() const { return AsNode(view_->topLevelItem(0)); }

void TTreeNodes::BeginUpdate() {
  if (updating_++ == 0) view_->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate() {
  if (updating_ > 0 && --updating_ == 0) view_->setUpdatesEnabled(true);
}

// TTreeView

TTreeView::TTreeView(QWidget* parent) : QTreeWidget(parent), TControl(this), items_(this) {
  setColumnCount(1);
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(false);
  setAcceptDrops(false);
  viewport()->setAcceptDrops(false);
  setDragDropMode(QAbstractItemView::NoDragDrop);
  setItemDelegate(new Editor(this));
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  ApplyPalette();
}

TTreeView::~TTreeView() = default;

// The viewport, because the mouse positions passed on and those taken by GetNodeAt count from
// there.
QWidget* TTreeView::ClientWidget() const { return viewport(); }

TTreeNode* TTreeView::Selected() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? nullptr : AsNode(selected.first());
}

void TTreeView::SetSelected(TTreeNode* Node) {
  if (Node) {
    setCurrentItem(Node);
    Node->setSelected(true);
  } else {
    // Selection and current item are separate in Qt, so both are cleared to leave no node marked.
    clearSelection();
    setCurrentItem(nullptr);
  }
}

TTreeNode* TTreeView::GetNodeAt(int X, int Y) const { return AsNode(itemAt(X, Y)); }

TTreeNode* TTreeView::TopItem() const { return AsNode(itemAt(0, 0)); }

void TTreeView::SetTopItem(TTreeNode* Node) {
  if (Node) scrollToItem(Node, QAbstractItemView::PositionAtTop);
}

bool TTreeView::IsEditing() const { return state() == QAbstractItemView::EditingState; }

void TTreeView::SetHideSelection(bool HideSelection) {
  hide_selection_ = HideSelection;
  ApplyPalette();
}

void TTreeView::SetReadOnly(bool ReadOnly) {
  read_only_ = ReadOnly;
  // Keeps the user from starting an edit by click or key; calls from the program are stopped in
  // EditText.
  setEditTriggers(ReadOnly ? QAbstractItemView::NoEditTriggers
                           : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
}

void TTreeView::SetImages(TImageList* Images) {
  images_ = Images;
  // Without a list the icon size stays as it was; data() and DisplayRect look at images_ and leave
  // no picture.
  if (Images) setIconSize(QSize(Images->Width(), Images->Height()));
  viewport()->update();
}

void TTreeView::SetColor(const QColor& Color) {
  color_ = Color;
  ApplyPalette();
}

void TTreeView::SetFontColor(const QColor& Color) {
  font_color_ = Color;
  ApplyPalette();
}

void TTreeView::SetHint(const std::string& Hint) {
  TControl::SetHint(Hint);
  viewport()->setToolTip(ToQString(Hint));
}

void TTreeView::ApplyPalette() { setPalette(ViewPalette(this, color_, font_color_, hide_selection_ && !hasFocus())); }

void TTreeView::focusInEvent(QFocusEvent* event) {
  // The base class goes first; the palette then follows hasFocus(), which hides or shows the
  // selection.
  QTreeWidget::focusInEvent(event);
  ApplyPalette();
}

void TTreeView::focusOutEvent(QFocusEvent* event) {
  QTreeWidget::focusOutEvent(event);
  ApplyPalette();
}

bool TTreeView::HandleAllocated() const { return handle_needed_ || testAttribute(Qt::WA_WState_Created); }

// Used when a sort is given no procedure. An OnCompare handler that sets no answer leaves r at 0,
// which means equal.
int TTreeView::DefaultCompare(TTreeNode* a, TTreeNode* b, intptr_t data) {
  if (!OnCompare) return LocaleCompareStr(a->Text(), b->Text());
  int r = 0;
  Guard([&] { OnCompare(this, a, b, data, r); });
  return r;
}

bool TTreeView::SortChildrenCB(TTreeNode* Parent, TTVCompare Compare, intptr_t Data, bool Recurse) {
  // A null parent stands for the top level, whose nodes are children of Qt's invisible root.
  QTreeWidgetItem* parent = Parent ? static_cast<QTreeWidgetItem*>(Parent) : invisibleRootItem();
  // Qt's own sort of an item's children keeps selection, focus and expansion with the
  // nodes; the order comes from the nodes' operator<, which asks sort_less_.
  auto previous = std::move(sort_less_);
  sort_less_ = [this, Compare, Data](const TTreeNode* a, const TTreeNode* b) {
    auto* x = const_cast<TTreeNode*>(a);
    auto* y = const_cast<TTreeNode*>(b);
    return (Compare ? Compare(x, y, Data) : DefaultCompare(x, y, Data)) < 0;
  };
  parent->sortChildren(0, Qt::AscendingOrder);
  // The earlier comparison is put back, so a sort started from within a compare handler does not
  // disturb the one still running.
  sort_less_ = std::move(previous);
  // Children are sorted level by level after their parent's level is done; each call installs and
  // removes its own comparison.
  if (Recurse) {
    for (int i = 0; i < parent->childCount(); ++i) {
      if (TTreeNode* child = AsNode(parent->child(i))) SortChildrenCB(child, Compare, Data, true);
    }
  }
  return true;
}

void TTreeView::PostScroll(TScrollCode Code) {
  // Queued, so the scroll happens after the event being handled, and Qt drops it if the tree is
  // destroyed first. Any code but SB_LINEUP scrolls one step down.
  QMetaObject::invokeMethod(
      this,
      [this, Code] {
        verticalScrollBar()->triggerAction(Code == SB_LINEUP ? QAbstractSlider::SliderSingleStepSub
                                                             : QAbstractSlider::SliderSingleStepAdd);
      },
      Qt::QueuedConnection);
}

void TTreeView::ShowEditor(TTreeNode* node, QLineEdit* line) {
  std::string text = ToLatin1(line->text());
  int max_length = 0;
  if (OnEditorShow) Guard([&] { OnEditorShow(this, node, text, max_length); });
  PrepareEditor(line, this, text, max_length);
}

void TTreeView::CommitEdit(TTreeNode* node, const QString& text) {
  std::string s = ToLatin1(text);
  if (OnEdited) Guard([&] { OnEdited(this, node, s); });
  bool alive = false;
  // The handler may have deleted the node, so the tree is searched for its address without
  // touching it; only a node still found gets the text.
  for (QTreeWidgetItemIterator it(this); *it; ++it) alive = alive || *it == node;
  if (alive) node->SetText(s);
}

void TTreeView::SelectAtRightPress(QMouseEvent* event) {
  // As on this desktop's item views, a right press selects the node under the pointer
  // before its popup opens, so the popup's commands act on the node the user sees marked.
  // Only the selection: no expanding at the button, no editing, no drag.
  if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) setCurrentItem(item);
}

void TTreeView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton)
    SelectAtRightPress(event);
  else
    QTreeWidget::mousePressEvent(event);
  // The control's handlers run after the selection has changed, so a popup opened from them finds
  // the node under the pointer selected.
  MouseEvent(event, event->position().toPoint());
}

void TTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton)
    SelectAtRightPress(event);
  else
    QTreeWidget::mouseDoubleClickEvent(event);
  MouseEvent(event, event->position().toPoint());
}

void TTreeView::mouseMoveEvent(QMouseEvent* event) {
  // As in the list view, Qt must not change the selection while this tree is the source of a
  // control drag.
  if (!Dragging()) QTreeWidget::mouseMoveEvent(event);
  MouseEvent(event, event->position().toPoint());
}

void TTreeView::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidget::mouseReleaseEvent(event);
  MouseEvent(event, event->position().toPoint());
}

void TTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTreeWidget::currentChanged(current, previous);
  // The selected picture follows the selection.
  viewport()->update();
}

// ---------------------------------------------------------------------------------------
// Status bar

void TStatusPanel::SetText(const std::string& Text) {
  text_ = Text;
  label_->setText(ToQString(Text));
}

void TStatusPanel::SetWidth(int Width) {
  width_ = std::max(0, Width);
  // As on the platform, the last panel reaches to the bar's right edge.
  label_->setMinimumWidth(width_);
  // Minimum and maximum are equal for the inner panels, which fixes their width; the last has no
  // maximum and can stretch.
  label_->setMaximumWidth(last_ ? QWIDGETSIZE_MAX : width_);
}

TStatusPanel* TStatusPanels::Add() {
  if (!panels_.empty()) {
    TStatusPanel* previous = panels_.back().get();
    // Cleared before SetWidth is called below, which reads it to decide whether the panel is held
    // to its width.
    previous->last_ = false;
    // QStatusBar takes the stretch only when a widget is added, so the former last label is
    // removed and added again without one. Removing hides the label, hence the show().
    bar_->removeWidget(previous->label_);
    bar_->addWidget(previous->label_);
    previous->label_->show();
    previous->SetWidth(previous->width_);
  }
  auto* label = new QLabel(bar_);
  // Added after the former last label is back in place, so the order stays left to right; the
  // stretch of 1 gives this panel the remaining width.
  bar_->addWidget(label, 1);
  panels_.push_back(std::unique_ptr<TStatusPanel>(new TStatusPanel(label)));
  // Starting width until the caller sets one; for the last panel it acts only as a minimum.
  panels_.back()->SetWidth(50);
  return panels_.back().get();
}

// An index out of range gives null, so the result has to be checked before use.
TStatusPanel* TStatusPanels::operator[](int Index) const {
  return Index >= 0 && Index < Count() ? panels_[static_cast<size_t>(Index)].get() : nullptr;
}

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent), TControl(this), panels_(this) {}
TStatusBar::~TStatusBar() = default;

}  // namespace vcl
