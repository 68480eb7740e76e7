// The tree view that sorts every level of its tree and scrolls while something is dragged
// near its top or bottom edge.
#pragma once

#include <cstdint>

#include "platform/vcl/ComCtrls.h"

// The case-insensitive comparison of the two nodes' texts in the user's locale (negative
// when Node1 sorts first); Data is not used. Has the signature of the tree's sort callback.
int DefaultNodeCompare(vcl::TTreeNode* Node1, vcl::TTreeNode* Node2, intptr_t Data);

class THETreeView : public vcl::TTreeView {
  Q_OBJECT
 public:
  explicit THETreeView(QWidget* Owner);
  ~THETreeView() override;

  // Takes the place of the platform's sort setting, whose own sorting stays off: a change
  // to stText or stBoth, or to stData or stBoth with an OnCompare handler, sorts the tree.
  vcl::TSortType SortType() const { return FSortType; }
  void SetSortType(vcl::TSortType Value);
  // CustomSort with no sort procedure; false without a window.
  bool AlphaSort();
  // Sorts every level: the root with SortProc (or DefaultNodeCompare), each node's children
  // with the platform's per-node sort and SortProc (or the platform's default). False
  // without a window.
  bool CustomSort(vcl::TTVCompare SortProc, intptr_t Data);

  // Accepted drags within 20 pixels of the bottom or top edge scroll one line per event.
  void DragOver(vcl::TObject* Source, int X, int Y, vcl::TDragState State, bool& Accept) override;

 private:
  vcl::TSortType FSortType = vcl::stNone;
};
