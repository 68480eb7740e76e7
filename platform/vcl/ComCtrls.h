// The class library's common controls on Qt's item views: the list view (icon, small icon,
// list and report styles over one model), the tree view, the image list that both index,
// and the status bar with its panels. Texts are 8-bit strings, shown through ToQString and
// read back from the in-place editor as Latin-1.
#pragma once

#include <QIcon>
#include <QStatusBar>
#include <QTreeWidget>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

class QAbstractItemView;
class QItemSelectionModel;
class QLabel;
class QListView;
class QStackedLayout;
class QTreeView;

class QLineEdit;

namespace vcl {

// Comparisons of the user's locale: AnsiCompareText (case-insensitive) and the platform's
// lstrcmp (case-sensitive; lower case before upper case where the letters agree). Negative,
// zero or positive.
int LocaleCompareText(const std::string& s1, const std::string& s2);
int LocaleCompareStr(const std::string& s1, const std::string& s2);
// Sorts texts in LocaleCompareText's order; texts it finds equal keep their order.
void SortLocaleText(std::vector<std::string>& list);

// ---------------------------------------------------------------------------------------
// Image list

// Fixed-size pictures (16 x 16, 32 x 32) that the views show by index.
class TImageList {
 public:
  TImageList(int Width = 16, int Height = 16);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Adds a picture, scaled to the list's size; its index.
  int Add(const QImage& picture);
  int Count() const { return static_cast<int>(icons_.size()); }
  void Clear() { icons_.clear(); }
  // The picture at `index`; a null icon for an index outside the list.
  QIcon Icon(int index) const;

 private:
  int width_;
  int height_;
  std::vector<QIcon> icons_;
};

enum TSortType { stNone, stData, stText, stBoth };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// ---------------------------------------------------------------------------------------
// List view

class TListView;
class TListItem;
class TListItems;
class ListModel;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TSearchDirection { sdAll };
using TItemStates = unsigned;
enum : TItemStates { isNone = 0, isFocused = 0x01, isSelected = 0x02 };

using TLVCompare = int (*)(TListItem* Item1, TListItem* Item2, intptr_t Data);
using TLVCompareEvent =
    std::function<void(TObject* Sender, TListItem* Item1, TListItem* Item2, intptr_t Data, int& Compare)>;
// S holds the text the user typed; what it holds when the handler returns becomes the caption.
using TLVEditedEvent = std::function<void(TObject* Sender, TListItem* Item, std::string& S)>;
// Before the in-place editor shows: Text is what it starts with, MaxLength the most
// characters it takes (0: no limit), as a handler sets them on the platform's edit control.
using TLVEditorShowEvent = std::function<void(TObject* Sender, TListItem* Item, std::string& Text, int& MaxLength)>;
class TListColumn;
using TLVColumnClickEvent = std::function<void(TObject* Sender, TListColumn* Column)>;

// An item's sub-items: the texts of the report style's further columns.
class TListSubItems {
 public:
  int Add(const std::string& S);
  int Count() const { return static_cast<int>(strings_.size()); }
  const std::string& operator[](int Index) const;
  void Set(int Index, const std::string& S);
  void Delete(int Index);
  void Clear();

 private:
  friend class TListItem;
  explicit TListSubItems(TListItem* owner) : owner_(owner) {}
  TListItem* owner_;
  std::vector<std::string> strings_;
};

class TListItem {
 public:
  TListItem(const TListItem&) = delete;
  TListItem& operator=(const TListItem&) = delete;
  ~TListItem();

  TListView* ListView() const { return view_; }
  int Index() const;

  const std::string& Caption() const { return caption_; }
  // A changed caption re-sorts the list when its SortType is stText or stBoth.
  void SetCaption(const std::string& Caption);
  TListSubItems& SubItems() { return sub_items_; }
  const TListSubItems& SubItems() const { return sub_items_; }
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int ImageIndex);
  void* Data() const { return data_; }
  // Changed data re-sorts the list when its SortType is stData or stBoth.
  void SetData(void* Data);

  bool Selected() const;
  void SetSelected(bool Selected);
  bool Focused() const;
  void SetFocused(bool Focused);

  // Starts the in-place edit of the caption; false when the list is read-only.
  bool EditCaption();
  // Scrolls the list so that the item is visible (PartialOK: a part of it suffices).
  void MakeVisible(bool PartialOK);
  // The item's rectangle in the list view's client coordinates (empty when not shown).
  QRect DisplayRect() const;
  // Redraws the item.
  void Update();
  // Removes the item from its list and frees it.
  void Delete();

 private:
  friend class TListItems;
  friend class TListSubItems;
  explicit TListItem(TListView* view);
  void Changed();

  TListView* view_;
  std::string caption_;
  TListSubItems sub_items_;
  int image_index_ = -1;
  void* data_ = nullptr;
};

class TListItems {
 public:
  TListItem* Add();
  // Inserts a new item at Index.
  TListItem* Insert(int Index);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  TListItem* operator[](int Index) const { return Item(Index); }
  TListItem* Item(int Index) const;
  void Delete(int Index);
  // Between these, changes re-sort and scroll once, at the end.
  void BeginUpdate();
  void EndUpdate();

 private:
  friend class TListView;
  friend class TListItem;
  friend class ListModel;
  explicit TListItems(TListView* view) : view_(view) {}
  int IndexOf(const TListItem* item) const;

  TListView* view_;
  std::vector<std::unique_ptr<TListItem>> items_;
  int updating_ = 0;
  // Held back while updating: a re-sort, and the last item to scroll into view.
  bool sort_pending_ = false;
  TListItem* visible_pending_ = nullptr;
  bool scroll_posted_ = false;
};

class TListColumn {
 public:
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& Caption);
  int Width() const;
  void SetWidth(int Width);
  // 0: no limit.
  int MinWidth() const { return min_width_; }
  void SetMinWidth(int MinWidth);
  int MaxWidth() const { return max_width_; }
  void SetMaxWidth(int MaxWidth);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Alignment);
  // A picture of the list's small images in the header (-1: none).
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int ImageIndex);
  int Index() const;

 private:
  friend class TListColumns;
  friend class TListView;
  friend class ListModel;
  explicit TListColumn(TListView* view) : view_(view) {}
  TListView* view_;
  std::string caption_;
  int width_ = 50;
  int min_width_ = 0;
  int max_width_ = 0;
  TAlignment alignment_ = taLeftJustify;
  int image_index_ = -1;
};

class TListColumns {
 public:
  TListColumn* Add();
  int Count() const { return static_cast<int>(columns_.size()); }
  TListColumn* operator[](int Index) const { return Item(Index); }
  TListColumn* Item(int Index) const;
  void Clear();

 private:
  friend class TListView;
  friend class TListColumn;
  explicit TListColumns(TListView* view) : view_(view) {}
  TListView* view_;
  std::vector<std::unique_ptr<TListColumn>> columns_;
};

// The list view. Its client coordinates are those of this widget; the report style shows
// the column headers at the top of it. Qt's own item drag and drop is off: drags are
// control drags (Controls.h).
class TListView : public QWidget, public TControl {
  Q_OBJECT
 public:
  explicit TListView(QWidget* parent = nullptr);
  ~TListView() override;

  TListItems& Items() { return items_; }
  const TListItems& Items() const { return items_; }
  TListColumns& Columns() { return columns_; }
  const TListColumns& Columns() const { return columns_; }

  // The view style can change at any time; items, selection and focus stay.
  TViewStyle ViewStyle() const { return view_style_; }
  void SetViewStyle(TViewStyle ViewStyle);

  bool MultiSelect() const { return multi_select_; }
  void SetMultiSelect(bool MultiSelect);
  bool RowSelect() const { return row_select_; }
  void SetRowSelect(bool RowSelect);
  // True: the selection shows only while the list has the focus; false: it stays visible.
  bool HideSelection() const { return hide_selection_; }
  void SetHideSelection(bool HideSelection);
  // True: no in-place editing of captions.
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool ReadOnly);

  // Sorting: setting stText or stBoth, or stData/stBoth with an OnCompare handler, sorts at
  // once; later caption (stText, stBoth) or data (stData, stBoth) changes re-sort.
  TSortType SortType() const { return sort_type_; }
  void SetSortType(TSortType SortType);
  // Sorts with OnCompare, or without a handler by caption (LocaleCompareStr).
  bool AlphaSort();
  // Sorts with SortProc (nullptr: as AlphaSort), passing Data on.
  bool CustomSort(TLVCompare SortProc, intptr_t Data);

  // The first selected item (nullptr when none); setting it selects the item (nullptr:
  // clears the selection).
  TListItem* Selected() const;
  void SetSelected(TListItem* Item);
  int SelCount() const;
  // The next item after StartItem (nullptr: from the first item) that has all of States.
  TListItem* GetNextItem(TListItem* StartItem, TSearchDirection Direction, TItemStates States) const;
  TListItem* ItemFocused() const;
  void SetItemFocused(TListItem* Item);
  void ClearSelection();

  // The item at a client point, nullptr when none.
  TListItem* GetItemAt(int X, int Y) const;
  bool IsEditing() const;
  // Redraws the items FirstIndex to LastIndex.
  void UpdateItems(int FirstIndex, int LastIndex);

  TImageList* SmallImages() const { return small_images_; }
  void SetSmallImages(TImageList* Images);
  TImageList* LargeImages() const { return large_images_; }
  void SetLargeImages(TImageList* Images);

  // Background colour and font colour.
  void SetColor(const QColor& Color);
  QColor Color() const;
  void SetFontColor(const QColor& Color);
  QColor FontColor() const;
  void SetHint(const std::string& Hint) override;
  QWidget* MouseWidget() const override;

  TLVCompareEvent OnCompare;
  TLVColumnClickEvent OnColumnClick;
  TLVEditedEvent OnEdited;
  TLVEditorShowEvent OnEditorShow;

  // The Qt view that shows the current style (the report view or the icon/list view).
  QAbstractItemView* CurrentView() const;

 private:
  friend class TListItem;
  friend class TListItems;
  friend class TListColumn;
  friend class TListColumns;
  friend class ListModel;
  class Editor;
  class IconView;
  class ReportView;

  void ItemChanged(TListItem* item);
  void SortIfText();
  void SortIfData();
  void ColumnsChanged();
  void ApplyStyle();
  void ApplyPalette();
  void CommitEdit(int row, const QString& text);
  void ShowEditor(int row, QLineEdit* line);
  QModelIndex IndexOf(const TListItem* item) const;

  TListItems items_;
  TListColumns columns_;
  ListModel* model_;
  QItemSelectionModel* selection_;
  IconView* icon_view_ = nullptr;
  ReportView* report_view_ = nullptr;
  QStackedLayout* stack_;
  TViewStyle view_style_ = vsIcon;
  bool multi_select_ = false;
  bool row_select_ = false;
  bool hide_selection_ = true;
  bool read_only_ = false;
  TSortType sort_type_ = stNone;
  TImageList* small_images_ = nullptr;
  TImageList* large_images_ = nullptr;
  QColor color_;
  QColor font_color_;
};

// ---------------------------------------------------------------------------------------
// Tree view

class TTreeView;
class TTreeNode;

using TTVCompare = int (*)(TTreeNode* Node1, TTreeNode* Node2, intptr_t Data);
using TTVCompareEvent =
    std::function<void(TObject* Sender, TTreeNode* Node1, TTreeNode* Node2, intptr_t Data, int& Compare)>;
using TTVEditedEvent = std::function<void(TObject* Sender, TTreeNode* Node, std::string& S)>;
using TTVEditorShowEvent = std::function<void(TObject* Sender, TTreeNode* Node, std::string& Text, int& MaxLength)>;

class TTreeNode : public QTreeWidgetItem {
 public:
  ~TTreeNode() override;

  TTreeView* TreeView() const { return view_; }
  const std::string& Text() const { return text_; }
  void SetText(const std::string& Text);
  // 0 for a root node.
  int Level() const;
  TTreeNode* Parent() const;
  int Index() const;
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int ImageIndex);
  // The picture shown while the node is selected.
  int SelectedIndex() const { return selected_index_; }
  void SetSelectedIndex(int SelectedIndex);
  void* Data() const { return data_; }
  void SetData(void* Data) { data_ = Data; }

  int Count() const { return childCount(); }
  bool HasChildren() const { return childCount() > 0; }
  TTreeNode* Item(int Index) const;
  TTreeNode* GetFirstChild() const;
  TTreeNode* GetLastChild() const;
  // The next node in tree order (depth-first pre-order), nullptr after the last.
  TTreeNode* GetNext() const;
  TTreeNode* getNextSibling() const;
  TTreeNode* getPrevSibling() const;

  bool Expanded() const { return isExpanded(); }
  void Expand(bool Recurse);
  void Collapse(bool Recurse);
  bool Selected() const;
  bool Focused() const;

  // Starts the in-place edit of the text; false when the tree is read-only.
  bool EditText();
  // The platform's sort of this node's children (Recurse: also below them) with SortProc,
  // or without one the platform's default: OnCompare when assigned, else LocaleCompareStr
  // of the texts.
  bool CustomSort(TTVCompare SortProc, intptr_t Data, bool Recurse = false);
  bool AlphaSort(bool Recurse = false);
  // The node's rectangle in the tree's client coordinates (TextOnly: its label).
  QRect DisplayRect(bool TextOnly) const;
  void MakeVisible();
  // Removes the node with its children and frees it.
  void Delete();

  // QTreeWidgetItem
  QVariant data(int column, int role) const override;
  bool operator<(const QTreeWidgetItem& other) const override;

 private:
  friend class TTreeNodes;
  friend class TTreeView;
  explicit TTreeNode(TTreeView* view);

  TTreeView* view_;
  std::string text_;
  int image_index_ = -1;
  int selected_index_ = -1;
  void* data_ = nullptr;
};

class TTreeNodes {
 public:
  // A new last sibling of Sibling (nullptr: a new last root node).
  TTreeNode* Add(TTreeNode* Sibling, const std::string& S);
  // A new first sibling of Sibling (nullptr: a new first root node).
  TTreeNode* AddFirst(TTreeNode* Sibling, const std::string& S);
  // A new last child of Parent (nullptr: a new last root node).
  TTreeNode* AddChild(TTreeNode* Parent, const std::string& S);
  // A new first child of Parent (nullptr: a new first root node).
  TTreeNode* AddChildFirst(TTreeNode* Parent, const std::string& S);
  void Clear();
  void Delete(TTreeNode* Node);
  // All nodes, in tree order.
  int Count() const;
  TTreeNode* operator[](int Index) const { return Item(Index); }
  TTreeNode* Item(int Index) const;
  TTreeNode* GetFirstNode() const;
  void BeginUpdate();
  void EndUpdate();

 private:
  friend class TTreeView;
  explicit TTreeNodes(TTreeView* view) : view_(view) {}
  TTreeNode* Insert(TTreeNode* parent, int index, const std::string& s);
  TTreeView* view_;
  int updating_ = 0;
};

enum TScrollCode { SB_LINEUP = 0, SB_LINEDOWN = 1 };

// The tree view. Its client coordinates are those of the item area (below any header).
// A right press selects the node under the pointer (the popup acts on the selected node).
class TTreeView : public QTreeWidget, public TControl {
  Q_OBJECT
 public:
  explicit TTreeView(QWidget* parent = nullptr);
  ~TTreeView() override;

  QWidget* ClientWidget() const override;

  TTreeNodes& Items() { return items_; }
  const TTreeNodes& Items() const { return items_; }
  TTreeNode* Selected() const;
  void SetSelected(TTreeNode* Node);
  // The node at a client point, nullptr when none.
  TTreeNode* GetNodeAt(int X, int Y) const;
  // The node in the first visible row.
  TTreeNode* TopItem() const;
  void SetTopItem(TTreeNode* Node);
  bool IsEditing() const;

  // True: the selection shows only while the tree has the focus; false: it stays visible.
  bool HideSelection() const { return hide_selection_; }
  void SetHideSelection(bool HideSelection);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool ReadOnly);
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* Images);
  void SetColor(const QColor& Color);
  void SetFontColor(const QColor& Color);
  void SetHint(const std::string& Hint) override;

  // Whether the tree has its window: once it was shown, or once a node was added (adding
  // nodes needs the window, as it does on the platform).
  bool HandleAllocated() const;
  // The platform's request to sort the children of Parent (nullptr: the root level) with
  // Compare (nullptr: the platform's default, see TTreeNode::CustomSort), Recurse also
  // below them; true on success.
  bool SortChildrenCB(TTreeNode* Parent, TTVCompare Compare, intptr_t Data, bool Recurse = false);
  // Queues a one-line scroll, as a posted WM_VSCROLL with SB_LINEUP or SB_LINEDOWN; it runs
  // when the event loop next handles posted events.
  void PostScroll(TScrollCode Code);

  TTVCompareEvent OnCompare;
  TTVEditedEvent OnEdited;
  TTVEditorShowEvent OnEditorShow;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  friend class TTreeNode;
  friend class TTreeNodes;
  class Editor;

  void HandleNeeded() { handle_needed_ = true; }
  void SelectAtRightPress(QMouseEvent* event);
  void CommitEdit(TTreeNode* node, const QString& text);
  void ShowEditor(TTreeNode* node, QLineEdit* line);
  void ApplyPalette();
  int DefaultCompare(TTreeNode* a, TTreeNode* b, intptr_t data);
  // The order of a sort in progress (the nodes' operator< asks it).
  std::function<bool(const TTreeNode*, const TTreeNode*)> sort_less_;

  TTreeNodes items_;
  bool hide_selection_ = true;
  bool read_only_ = false;
  bool handle_needed_ = false;
  TImageList* images_ = nullptr;
  QColor color_;
  QColor font_color_;
};

// ---------------------------------------------------------------------------------------
// Status bar

class TStatusPanel {
 public:
  const std::string& Text() const { return text_; }
  void SetText(const std::string& Text);
  int Width() const { return width_; }
  void SetWidth(int Width);

 private:
  friend class TStatusPanels;
  explicit TStatusPanel(QLabel* label) : label_(label) {}
  QLabel* label_;
  std::string text_;
  int width_ = 50;
  bool last_ = true;
};

class TStatusPanels {
 public:
  TStatusPanel* Add();
  int Count() const { return static_cast<int>(panels_.size()); }
  TStatusPanel* operator[](int Index) const;

 private:
  friend class TStatusBar;
  explicit TStatusPanels(QStatusBar* bar) : bar_(bar) {}
  QStatusBar* bar_;
  std::vector<std::unique_ptr<TStatusPanel>> panels_;
};

// The status bar: panels of fixed width from the left.
class TStatusBar : public QStatusBar, public TControl {
  Q_OBJECT
 public:
  explicit TStatusBar(QWidget* parent = nullptr);
  ~TStatusBar() override;
  TStatusPanels& Panels() { return panels_; }

 private:
  TStatusPanels panels_;
};

}  // namespace vcl
