// Draws the state pictures of the program's toggle buttons, one per state, as the bitmaps the
// window loads from its program folder. Usage: quintavel_make_pictures OUTDIR
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

// The drawings below use fixed coordinates for a 24-pixel square, so another size would crop them
// or leave a margin, not scale them.
constexpr int kSize = 24;
// Doubles as the mark of the up state: the chord drawing compares its colour with this one, so no
// picture's own colour may equal it.
const QColor kOff(0x80, 0x80, 0x80);

using Draw = std::function<void(QPainter&, const QColor&)>;

// The stem rises 10 pixels from the head's right side, as y grows downwards. Brush and pen are
// both set here, so calls can follow one another.
void Note(QPainter& p, const QColor& c, double x, double y) {
  p.setBrush(c);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(x, y), 3.2, 2.4);
  p.setPen(QPen(c, 1.4));
  p.drawLine(QPointF(x + 3, y), QPointF(x + 3, y - 10));
}

// One draw function serves both states and is told them apart by the colour alone. Parts painted
// in a fixed colour, such as the speaker or the white keys, look the same in both.
struct Picture {
  const char* on;   // the button down
  const char* off;  // the button up
  QColor colour;
  Draw draw;
};

const Picture kPictures[] = {
    {"Solo.bmp", "SoloNot.bmp", QColor(0xF0, 0xC0, 0x00),
     [](QPainter& p, const QColor& c) {
       p.setBrush(c);
       p.setPen(QPen(c.darker(160), 1.2));
       p.drawRoundedRect(QRectF(3, 3, 18, 18), 4, 4);
       p.setPen(QPen(Qt::black, 2.2));
       QFont f("DejaVu Sans");
       f.setPixelSize(14);
       f.setBold(true);
       p.setFont(f);
       p.drawText(QRectF(3, 3, 18, 18), Qt::AlignCenter, "S");
     }},
    {"Muted.bmp", "MutedNot.bmp", QColor(0xD0, 0x20, 0x20),
     [](QPainter& p, const QColor& c) {
       QPainterPath speaker;
       speaker.moveTo(3, 9);
       speaker.lineTo(8, 9);
       speaker.lineTo(13, 4);
       speaker.lineTo(13, 20);
       speaker.lineTo(8, 15);
       speaker.lineTo(3, 15);
       speaker.closeSubpath();
       p.setPen(Qt::NoPen);
       p.setBrush(QColor(0x40, 0x40, 0x40));
       p.drawPath(speaker);
       p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap));
       p.drawLine(QPointF(15, 8), QPointF(21, 16));
       p.drawLine(QPointF(21, 8), QPointF(15, 16));
     }},
    {"Chord.bmp", "ChordNot.bmp", QColor(0x20, 0x70, 0xD0),
     [](QPainter& p, const QColor& c) {
       // Three heads on one stem for a chord; the up state shows a single note in grey.
       if (c == kOff) {
         Note(p, c, 9, 17);
         return;
       }
       // All stems stand at x = 12 and overlap: 18 to 8, 14 to 4 and 10 to 0 join into one line
       // from 18 up to 0.
       for (double y : {18.0, 14.0, 10.0}) Note(p, c, 9, y);
     }},
    {"KeyB.bmp", "KeyBNot.bmp", QColor(0x20, 0x90, 0x40),
     [](QPainter& p, const QColor& c) {
       p.setPen(QPen(c.darker(150), 1));
       p.setBrush(Qt::white);
       for (int k = 0; k < 5; ++k) p.drawRect(QRectF(2 + k * 4, 5, 4, 14));
       p.setBrush(c);
       // Each black key is centred on the border of two white ones: k = 0 spans 4.8 to 7.2 around
       // x = 6. Leaving out k = 2 gives the gap between E and F.
       for (int k : {0, 1, 3}) p.drawRect(QRectF(4.8 + k * 4, 5, 2.4, 8));
     }},
    {"Vel.bmp", "VelNot.bmp", QColor(0xE0, 0x70, 0x10),
     [](QPainter& p, const QColor& c) {
       // Bars that rise like a key struck harder and harder.
       p.setPen(Qt::NoPen);
       p.setBrush(c);
       // The height is taken off 20, so the bars share one foot: the first runs from 16.8 to 20,
       // the last from 4 to 20.
       for (int k = 0; k < 5; ++k) p.drawRect(QRectF(3 + k * 4, 20 - (k + 1) * 3.2, 3, (k + 1) * 3.2));
     }},
    {"ChSelect.bmp", "ChSelectNot.bmp", QColor(0x80, 0x30, 0xC0),
     [](QPainter& p, const QColor& c) {
       // The sixteen channel buttons.
       p.setPen(Qt::NoPen);
       for (int k = 0; k < 16; ++k) {
         // Button 5, in the second row and second column, is darker in both states, as it is
         // derived from the colour passed in.
         p.setBrush(k == 5 ? c.darker(170) : c);
         p.drawRect(QRectF(3 + (k % 4) * 4.8, 3 + (k / 4) * 4.8, 3.6, 3.6));
       }
     }},
    {"AudioPanel.bmp", "AudioPanelNot.bmp", QColor(0x10, 0x90, 0x90),
     [](QPainter& p, const QColor& c) {
       QPainterPath wave;
       wave.moveTo(2, 12);
       // A fixed zigzag, the same on each run. The factors reach at most 1.5 * 5 * 1.2 = 9, so y
       // stays within 3 and 21; x = 4 gives 12 - 1.5 * 4 * 1.2 = 4.8.
       for (int x = 2; x <= 22; ++x) wave.lineTo(x, 12 + ((x % 4) - 1.5) * ((x * 7) % 5 + 1) * 1.2);
       p.setPen(QPen(c, 1.6));
       p.setBrush(Qt::NoBrush);
       p.drawPath(wave);
     }},
    {"AdvSet.bmp", "AdvSetNot.bmp", QColor(0x30, 0x50, 0xB0),
     [](QPainter& p, const QColor& c) {
       // Three sliders of the advanced settings.
       p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.2));
       for (int k = 0; k < 3; ++k) p.drawLine(QPointF(6 + k * 6, 3), QPointF(6 + k * 6, 21));
       p.setPen(Qt::NoPen);
       p.setBrush(c);
       const double at[] = {7, 15, 11};
       // Each knob is 6 wide and centred on its rail, 3 to 9 around x = 6, and is drawn after the
       // rails to cover them.
       for (int k = 0; k < 3; ++k) p.drawRect(QRectF(3 + k * 6, at[k], 6, 4));
     }},
};

bool Save(const QString& dir, const char* name, const Draw& draw, const QColor& colour) {
  QImage image(kSize, kSize, QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so the background must be filled before drawing.
  image.fill(QColor(0xF0, 0xF0, 0xF0));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p, colour);
  // The painter must let go of the image before it is saved.
  p.end();
  return image.save(dir + "/" + name, "BMP");
}

}  // namespace

int main(int argc, char** argv) {
  // Needed before any text is drawn, as fonts depend on it. It also takes Qt's own options out of
  // argc, so the count below sees only what is left.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(dir);
  // Stops at the first picture that fails; those already written stay in the folder.
  for (const Picture& picture : kPictures)
    if (!Save(dir, picture.on, picture.draw, picture.colour) || !Save(dir, picture.off, picture.draw, kOff)) {
      std::fprintf(stderr, "cannot write the pictures into %s\n", argv[1]);
      return 1;
    }
  return 0;
}
