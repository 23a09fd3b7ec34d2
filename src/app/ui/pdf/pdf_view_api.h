#pragma once
// The guide's PDF view (Qt's PDF module) lives in a module of its own (quintavel-pdfview.so, see
// platform/modules.h), loaded at the first F1: the module and the libraries it brings no longer
// load at every start.
class QString;
class QWidget;

namespace qv {

inline constexpr const char* kPdfViewModuleName = "quintavel-pdfview.so";
inline constexpr const char* kPdfViewApiSymbol = "QvPdfViewApi";

struct TPdfViewApi {
  QWidget* (*create)(QWidget* parent);                // a view of no document yet
  int (*load)(QWidget* view, const QString& path);  // its page count; -1 when it cannot be read
};

using TPdfViewApiEntry = const TPdfViewApi* (*)();

}  // namespace qv
