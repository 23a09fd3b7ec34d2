#pragma once
// The cell grid of the main window: 12 tracks x 8 boxes x 16 steps painted from the song, with
// the position row above track 1. It only shows the song; clicks leave as signals carrying the
// cell index, and the main window's handlers edit the song and ask for the repaint. The keyboard
// walks a cell cursor with the arrow keys; Space is a click on it and Delete a double-click.
#include <QWidget>
#include <array>
#include <vector>

#include "grid/position_row.h"
#include "song/song_types.h"

namespace qv {

class TCellGridView : public QWidget {
  Q_OBJECT

 public:
  // Geometry in pixels. A box holds four groups of four cells, boxes stand 234 apart.
  static constexpr int kCellW = 14;
  static constexpr int kCellH = 20;
  static constexpr int kGroupGap = 2;
  static constexpr int kBoxPitch = 234;
  static constexpr int kBoxW = kSteps * kCellW + 3 * kGroupGap;  // 230
  static constexpr int kLeft = 4;
  static constexpr int kStripH = 20;  // the position row strip
  static constexpr int kStepTop = 2;
  static constexpr int kStepH = 16;
  static constexpr int kTitleH = 14;  // "Track1 SampleBox1" above the cells of a box
  static constexpr int kRowH = kTitleH + kCellH + 4;

  // Both must outlive the view; the view reads the song under SongLock.
  TCellGridView(const TProject& project, const TPositionRow& positions, QWidget* parent = nullptr);

  QRect cellRect(int masknr) const;            // empty for an index outside 0..1535
  int cellAt(const QPoint& pos) const;         // -1 where there is no cell
  QRect stepRect(int seqnr) const;             // indicator of step item 0..127, empty outside
  QRect boxRect(int track, int box) const;     // the box panel: title and cells
  QString toolTipAt(const QPoint& pos) const;  // the note name of a note cell, else empty
  // The box panel's own surface (its title band, not its cells) under pos: BoxNumber-style
  // (box - 1) x 12 + (track - 1), or -1. A drag starts and drops only there.
  int boxSurfaceAt(const QPoint& pos) const;
  bool dragging() const { return dragging_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static QColor ToQColor(TColor color);  // $00BBGGRR

  const TProject& Project() const { return project_; }
  int CursorCell() const { return cursor_; }
  void MoveCursorTo(int masknr);
  // What a click (twice: a double-click) on the cell does, from the mouse, the keys or a screen
  // reader: the cursor goes there and the signal leaves.
  void ActOnCell(int masknr, bool twice);

  // Places each track's row at its own top (track 1 at [0]) so that the cells stand beside
  // the track's controls; height is the widget's new height.
  void SetRowTops(const std::array<int, kTracks>& tops, int height);

  void UpdateCells(const std::vector<int>& cells);
  void UpdateSteps(const TStepSet& steps);

 public slots:
  // Repaint one cell or one indicator only; safe to post from another thread (queued). Not under
  // SongLock: a screen reader reads the changed cell's name at once, under the lock.
  void UpdateCell(int masknr);
  void UpdateStep(int seqnr);
  void UpdateAll() { update(); }

 signals:
  void CellClicked(int masknr);
  void CellDoubleClicked(int masknr);
  // Box drag-and-drop: a press on a box surface starts a drag at once, every move while
  // dragging reports a drag-over, a release on a box surface drops there.
  void BoxDragStarted(int track, int box);
  void BoxDragOver();
  void BoxDropped(int track, int box);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  int CellX(int box, int step) const;
  void ScrollToCursor();
  int RowTop(int track) const { return rowTops_[track - 1]; }

  const TProject& project_;
  const TPositionRow& positions_;
  std::array<int, kTracks> rowTops_{};
  int height_ = 0;
  int pressedCell_ = -1;
  int cursor_ = 0;  // the keyboard's cell
  bool swallowRelease_ = false;
  bool dragging_ = false;  // the release that ends a double-click is no click
};

}  // namespace qv
