/*
 * Paints a message in the room its layout leaves it, instead of asking for room by the length of
 * the text. Both size hints come from the font and margins alone. Each paint breaks the text anew
 * for the current area, draws the lines that fit and records whether anything was cut, which
 * Elided() and the hint then show.
 */
#include "window/ui/message_label.h"

#include <QPainter>
#include <QTextLayout>

#include "window/ui/widgets.h"

namespace qv {

TMessageLabel::TMessageLabel(QWidget* parent) : QLabel(parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setMinimumWidth(0);
}

QSize TMessageLabel::sizeHint() const { return minimumSizeHint(); }

QSize TMessageLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  return QSize(fontMetrics().averageCharWidth() * 8 + m.left() + m.right(),
               fontMetrics().height() + m.top() + m.bottom());
}

void TMessageLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  drawFrame(&painter);
  const QRect area = contentsRect();
  const QFontMetrics fm = fontMetrics();
  const QString full = text();
  // An area 40 high with a line spacing of 16 gives 2 lines; one too low for a single line still
  // gets 1.
  const int lines = std::max(1, area.height() / fm.lineSpacing());
  // Word-wrapped lines as many as fit; the last one takes the rest of the text, elided.
  QTextLayout layout(full, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList shown;
  int next = 0;
  while (next < full.size() && shown.size() < lines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(area.width());
    if (shown.size() == lines - 1) {
      shown << fm.elidedText(full.mid(next).simplified(), Qt::ElideRight, area.width());
      next = full.size();
      break;
    }
    shown << full.mid(line.textStart(), line.textLength()).trimmed();
    next = line.textStart() + line.textLength();
  }
  layout.endLayout();
  const QString joined = shown.join(' ');
  // Both sides are simplified, so spaces trimmed at the line ends do not count as lost text.
  elided_ = joined.simplified() != full.simplified();
  const QString hint = elided_ ? full : QString();
  // Set only on a change: setToolTip sends the widget an event, and this runs in every paint.
  if (toolTip() != hint) setToolTip(hint);
  const int top = area.top() + (area.height() - static_cast<int>(shown.size()) * fm.lineSpacing()) / 2;
  painter.setPen(palette().color(foregroundRole()));
  for (int i = 0; i < shown.size(); ++i)
    painter.drawText(QRect(area.left(), top + i * fm.lineSpacing(), area.width(), fm.lineSpacing()),
                     Qt::AlignLeft | Qt::AlignVCenter, shown[i]);
}

TMessageLabel* MessageLabel(QWidget* parent, const QString& name) {
  return Named<TMessageLabel>(parent, name);
}

}  // namespace qv
