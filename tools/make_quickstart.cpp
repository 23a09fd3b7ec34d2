// Builds the quick-start guide: its HTML source laid out by Qt's own text engine into a PDF, with
// the pictures taken of the window at build time. A picture the source names but the folder
// lacks fails the build, so the guide never ships with a hole.
// Usage: quintavel_make_quickstart SOURCE.html PICTURES OUT.pdf
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SOURCE.html PICTURES OUT.pdf\n", argv[0]);
    return 2;
  }
  QFile source(QString::fromLocal8Bit(argv[1]));
  if (!source.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const QString html = QString::fromUtf8(source.readAll());
  const QString pictures = QString::fromLocal8Bit(argv[2]) + "/";
  static const QRegularExpression img(R"re(<img\s+src="([^"]+)")re");
  for (auto it = img.globalMatch(html); it.hasNext();) {
    const QString name = it.next().captured(1);
    if (!QFileInfo(pictures + name).isFile()) {
      std::fprintf(stderr, "the guide's picture %s is missing from %s\n", qPrintable(name), argv[2]);
      return 1;
    }
  }
  QTextDocument doc;
  doc.setBaseUrl(QUrl::fromLocalFile(pictures));
  doc.setHtml(html);

  QPdfWriter writer(QString::fromLocal8Bit(argv[3]));
  writer.setTitle("Quintavel quick start");
  writer.setCreator("Quintavel");
  writer.setResolution(96);  // the document's own pixels: pictures and fonts keep their sizes
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
  const QRect page = writer.pageLayout().paintRectPixels(writer.resolution());
  doc.setPageSize(page.size());
  QPainter painter;
  if (!painter.begin(&writer)) {
    std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return 1;
  }
  for (int n = 0; n < doc.pageCount(); ++n) {
    if (n > 0) writer.newPage();
    painter.save();
    painter.translate(0, -n * page.height());
    doc.drawContents(&painter, QRectF(0, n * page.height(), page.width(), page.height()));
    painter.restore();
  }
  painter.end();
  return QFileInfo(QString::fromLocal8Bit(argv[3])).size() > 0 ? 0 : 1;
}
