/*
 * Paints a piano keyboard from a geometry and one stored colour per note, and turns mouse presses
 * into note signals. Colour changes only mark an area for update; paintEvent later draws from the
 * stored colours. A press remembers its note until the last mouse button is up, and that note
 * decides which key is released.
 */
#include "midi/ui/keyboard_view.h"

#include <QMouseEvent>
#include <QPainter>

#include "window/ui/widgets.h"
#include "grid/ui/cell_grid_view.h"

namespace qv {

// The geometry is kept by reference and must outlive the widget. Its notes must lie within 0 to
// 127, the size of the colour array.
TKeyboardView::TKeyboardView(const TKeyboardGeometry& geometry, const QString& prefix,
                             TColor (*baseColor)(int), int captionPx, QWidget* parent)
    : QWidget(parent), geometry_(geometry), baseColor_(baseColor), captionPx_(captionPx) {
  setCursor(Qt::PointingHandCursor);
  // Qt does not clear the background of an opaque widget, so paintEvent has to fill every pixel
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedSize(sizeHint());
  for (int n = geometry_.First; n <= geometry_.Last; ++n) {
    colors_[n] = baseColor_(n);
    auto* key = new QObject(this);
    key->setObjectName(prefix + QString::number(n));
    SetTag(key, n);
  }
}

QSize TKeyboardView::sizeHint() const { return {geometry_.Width(), geometry_.Height()}; }

QRect TKeyboardView::keyRect(int note) const {
  const TKeyRect r = geometry_.KeyRect(note);
  // Zero width marks a note without a key and becomes an empty rectangle.
  return r.W ? QRect(r.X, r.Y, r.W, r.H) : QRect();
}

void TKeyboardView::SetKeyColor(int note, TColor color) {
  // The range test comes first because it guards the array index.
  if (!HasKey(note) || colors_[note] == color) return;
  colors_[note] = color;
  QRect area = keyRect(note);
  // A white key shows around its black neighbours, which are painted over it.
  if (!IsBlackKey(note)) area = area.adjusted(-geometry_.BlackW, 0, geometry_.BlackW, 0);
  update(area);
}

void TKeyboardView::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setClipRegion(e->region());
  p.fillRect(rect(), QColor(0xD6, 0xE2, 0xDD));
  QFont font("Tahoma");
  font.setPixelSize(captionPx_);
  p.setFont(font);
  // White keys are painted in the first pass and black in the second, so the black ones end up on
  // top.
  for (int pass = 0; pass < 2; ++pass) {
    for (int n = geometry_.First; n <= geometry_.Last; ++n) {
      if (IsBlackKey(n) != (pass == 1)) continue;
      const QRect r = keyRect(n);
      if (!e->region().intersects(r)) continue;
      p.fillRect(r, TCellGridView::ToQColor(colors_[n]));
      p.setPen(QColor(0x40, 0x40, 0x40));
      // drawRect with a one-pixel pen reaches one pixel past the given width and height; the
      // reduction keeps the outline inside the key.
      p.drawRect(r.adjusted(0, 0, -1, -1));
      const QString caption = QString::fromStdString(KeyCaption(n));
      if (!caption.isEmpty())
        p.drawText(r.adjusted(0, 0, 0, -4), Qt::AlignHCenter | Qt::AlignBottom, caption);
    }
  }
}

void TKeyboardView::mousePressEvent(QMouseEvent* e) {
  if (pressed_ >= 0) return;  // another button is already down on a key
  const int note = noteAt(e->position().toPoint());
  if (note < 0) return;
  pressed_ = note;
  emit KeyPressed(note);
}

void TKeyboardView::mouseReleaseEvent(QMouseEvent* e) {
  // With two buttons down, letting go of the first does not end the note.
  if (pressed_ < 0 || e->buttons() != Qt::NoButton) return;
  const int note = pressed_;
  // Cleared before the signal, so a slot already sees no key pressed.
  pressed_ = -1;
  emit KeyReleased(note);
}

}  // namespace qv
