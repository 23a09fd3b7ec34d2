#include "window/ui/glyph.h"

#include <QIcon>
#include <QToolButton>
#include <filesystem>

namespace qv {

void SetGlyph(QToolButton* button, const std::string& appDir, const char* file) {
  button->setProperty("Glyph", QString(file));
  const std::filesystem::path path = std::filesystem::path(appDir) / file;
  std::error_code ec;
  button->setIcon(std::filesystem::is_regular_file(path, ec) ? QIcon(QString::fromStdString(path.string()))
                                                             : QIcon());
  // The picture shows the state at a glance; the caption still says what the button is.
  button->setIconSize(QSize(16, 16));
  button->setToolButtonStyle(button->text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

}  // namespace qv
