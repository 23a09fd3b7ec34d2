// The module quintavel-pdfview.so: a PDF view of whole pages, fitted to its width.
#include <QPdfDocument>
#include <QPdfView>
#include <type_traits>

#include "app/ui/pdf/pdf_view_api.h"

namespace {

QWidget* Create(QWidget* parent) {
  // The document is the parent's and made first, so it goes first: a document that closes tells
  // its view, which must still be whole then.
  auto* document = new QPdfDocument(parent);
  auto* view = new QPdfView(parent);
  view->setObjectName("PdfViewHelp");
  view->setDocument(document);
  view->setPageMode(QPdfView::PageMode::MultiPage);
  view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  return view;
}

int Load(QWidget* view, const QString& path) {
  QPdfDocument* document = static_cast<QPdfView*>(view)->document();
  if (document->load(path) != QPdfDocument::Error::None) return -1;
  return document->pageCount();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const qv::TPdfViewApi* QvPdfViewApi() {
  static const qv::TPdfViewApi api{&Create, &Load};
  return &api;
}

static_assert(std::is_same_v<decltype(&QvPdfViewApi), qv::TPdfViewApiEntry>);
