/*
 * Measures the width each control's text needs, then widens controls and shifts their neighbours
 * to make room. FitTexts starts at the form, and FitChildren works from the innermost widgets
 * outwards, because a container's own growth depends on its content. At each level it collects the
 * free-placed children, settles their shifts, applies the new geometry and returns the overflow
 * for the caller to add. Tops and heights stay as they were.
 */
#include "platform/vcl/TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QToolButton>

#include <algorithm>
#include <vector>

#include "platform/vcl/Controls.h"

namespace vcl {

namespace {

// Text with an icon beside it, as the buttons draw them.
int ButtonContentWidth(const QAbstractButton* b) {
  // The mnemonic flag keeps the & of a shortcut out of the measured width.
  int w = b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width();
  if (!b->icon().isNull()) w += b->iconSize().width() + 4;
  return w;
}

// Treats what the style takes for frame and indicator at the present size as fixed, and adds the
// content's width. A button 80 wide with 70 of room for contents of 90 needs 80 - 70 + 90 = 100.
int ButtonNeed(const QAbstractButton* b, QStyle::SubElement contents) {
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  opt.icon = b->icon();
  opt.iconSize = b->iconSize();
  if (auto* push = qobject_cast<const QPushButton*>(b)) {
    if (push->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
    if (push->isFlat()) opt.features |= QStyleOptionButton::Flat;
  }
  const QRect room = b->style()->subElementRect(contents, &opt, b);
  return b->width() - room.width() + ButtonContentWidth(b);
}

}  // namespace

int TextWidthNeeded(const QWidget* control) {
  if (auto* label = qobject_cast<const QLabel*>(control)) {
    if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull()) return -1;
    // Rich text counts as no text, since measuring its source would include the tags.
    const QString text = label->textFormat() == Qt::RichText ||
                                 (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))
                             ? QString()
                             : label->text();
    if (text.isEmpty()) return -1;
    // A label treats & as a shortcut mark only when it has a buddy; otherwise the character is
    // drawn and must be measured.
    const int flags = label->buddy() ? Qt::TextShowMnemonic : 0;
    // Adds the frame (width less contentsRect) and the margin on both sides. A negative indent,
    // meaning the label chooses its own, counts as 0.
    return label->fontMetrics().size(flags, text).width() + label->width() - label->contentsRect().width() +
           2 * label->margin() + std::max(label->indent(), 0);
  }
  if (auto* check = qobject_cast<const QCheckBox*>(control))
    return check->text().isEmpty() ? -1 : ButtonNeed(check, QStyle::SE_CheckBoxContents);
  if (auto* radio = qobject_cast<const QRadioButton*>(control))
    return radio->text().isEmpty() ? -1 : ButtonNeed(radio, QStyle::SE_RadioButtonContents);
  if (auto* push = qobject_cast<const QPushButton*>(control))
    return push->text().isEmpty() ? -1 : ButtonNeed(push, QStyle::SE_PushButtonContents);
  if (auto* tool = qobject_cast<const QToolButton*>(control)) {
    if (tool->text().isEmpty() || tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return -1;
    return tool->sizeHint().width();
  }
  if (auto* box = qobject_cast<const QGroupBox*>(control)) {
    if (box->title().isEmpty()) return -1;
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    if (box->isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    opt.textAlignment = box->alignment();
    // QRect::right() is the last pixel inside, hence the + 1 below: a title at left 8 and 60 wide
    // ends at 67 and needs 67 + 1 + 8 = 76.
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
    // As much room on the right of the title as on its left.
    return label.right() + 1 + std::max(label.left(), 0);
  }
  return -1;
}

namespace {

constexpr int kSpare = 4;

// Tells whether FitChildren may move this control itself. Under a parent with a layout, that is so
// only when indexOf gives -1, as the layout would undo a change to a widget it manages.
bool PlacedByPosition(const QWidget* w) {
  if (w->isWindow() || !Visible(w)) return false;
  const QWidget* parent = w->parentWidget();
  if (!parent) return false;
  if (QLayout* layout = parent->layout()) return layout->indexOf(const_cast<QWidget*>(w)) < 0;
  return true;
}

// Fits the children of `parent` (their own children first); the parent's width grows by
// the overflow of its children. Returns how much wider the parent must be.
int FitChildren(QWidget* parent) {
  struct Item {
    QWidget* w;
    QRect r;
    int grow = 0;
    int shift = 0;
  };
  std::vector<Item> items;
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;
    const int inner = FitChildren(w);  // a free-placed container grows with its content
    if (!PlacedByPosition(w)) {
      // Widened at once by its content's overflow, but it pushes no sibling and adds nothing to
      // the parent's growth.
      if (inner > 0) w->resize(w->width() + inner, w->height());
      continue;
    }
    // Taken after the widget's own children were fitted and before any sibling moves. The
    // rectangle stays unchanged, so all comparisons below use the original positions.
    Item item{w, w->geometry()};
    // A control that must grow gets a few pixels to spare, so its text does not touch its
    // neighbour.
    const int need = TextWidthNeeded(w);
    item.grow = std::max(inner, need > w->width() ? need + kSpare - w->width() : 0);
    items.push_back(item);
  }
  bool any = false;
  for (const Item& i : items) any = any || i.grow > 0;
  if (!any) return 0;

  // What grows pushes the controls to its right on its rows; a column moves as one.
  auto rows_meet = [](const QRect& a, const QRect& b) { return a.top() <= b.bottom() && b.top() <= a.bottom(); };
  // Shifts only rise, and each pass hands them on from neighbour to neighbour until a pass changes
  // nothing. The number of items bounds the passes.
  for (size_t round = 0; round <= items.size(); ++round) {
    bool changed = false;
    for (const Item& c : items)
      for (Item& n : items) {
        int want = n.shift;
        // The neighbour moves as far as the right edge of c does, which keeps the gap. If A grows
        // by 14 and B beside it by 6, B shifts 14 and C to the right of B shifts 20.
        if (&c != &n && n.r.left() > c.r.right() && rows_meet(c.r, n.r)) want = std::max(want, c.shift + c.grow);
        // Applies on other rows too, so controls sharing a left edge stay aligned at the largest
        // shift among them.
        if (n.r.left() == c.r.left()) want = std::max(want, c.shift);
        if (want != n.shift) {
          n.shift = want;
          changed = true;
        }
      }
    if (!changed) break;
  }
  int old_right = 0, new_right = 0;
  for (const Item& i : items) {
    // Only growth beyond the old rightmost edge counts: edges of 200 before and 214 after widen
    // the parent by 14, while a short control growing to 150 adds nothing.
    old_right = std::max(old_right, i.r.right() + 1);
    new_right = std::max(new_right, i.r.right() + 1 + i.shift + i.grow);
    i.w->setGeometry(i.r.left() + i.shift, i.r.top(), i.r.width() + i.grow, i.r.height());
  }
  return std::max(0, new_right - old_right);
}

}  // namespace

void FitTexts(QWidget* form) {
  const int grow = FitChildren(form);
  if (grow <= 0) return;
  const QSize size(form->width() + grow, form->height());
  // With equal minimum and maximum a plain resize would be held at the old size, so both limits
  // must move.
  if (form->minimumSize() == form->maximumSize())
    form->setFixedSize(size);
  else
    form->resize(size);
}

}  // namespace vcl
