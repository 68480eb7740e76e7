/*
 * Sorts a tree level by level and scrolls it during drags. A sort type that calls for sorting
 * leads through AlphaSort to CustomSort, which sorts the top level and then walks the nodes in
 * tree order, sorting the children of each.
 */
#include "ui/HETreeView.h"

using namespace vcl;

int DefaultNodeCompare(TTreeNode* Node1, TTreeNode* Node2, intptr_t /*Data*/) {
  return LocaleCompareText(Node1->Text(), Node2->Text());
}

THETreeView::THETreeView(QWidget* Owner) : TTreeView(Owner) { FSortType = stNone; }

THETreeView::~THETreeView() = default;

void THETreeView::SetSortType(TSortType Value) {
  if (Value == FSortType) return;
  FSortType = Value;
  if (((Value == stData || Value == stBoth) && OnCompare) || Value == stText || Value == stBoth) AlphaSort();
}

bool THETreeView::AlphaSort() {
  if (!HandleAllocated()) return false;
  return CustomSort(nullptr, 0);
}

bool THETreeView::CustomSort(TTVCompare SortProc, intptr_t Data) {
  if (!HandleAllocated()) return false;
  bool result = SortChildrenCB(nullptr, SortProc ? SortProc : DefaultNodeCompare, Data);
  if (Items().Count() > 0) {
    for (TTreeNode* node = Items().GetFirstNode(); node; node = node->GetNext()) {
      // Children are sorted before GetNext steps down to them, so the walk meets them in their new
      // order.
      if (node->HasChildren()) node->CustomSort(SortProc, Data);
    }
  }
  return result;
}

void THETreeView::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  TTreeView::DragOver(Source, X, Y, State, Accept);
  // At a height of 200, Y from 181 to 199 scrolls down.
  if (Accept && Height(this) - 20 < Y && Y < Height(this)) PostScroll(SB_LINEDOWN);
  if (Accept && Y < 20) PostScroll(SB_LINEUP);
}
