#include "app/ui/desktop_identity.h"

#include <QApplication>
#include <QIcon>

#include "app/program_version.h"

namespace qv {

void SetDesktopIdentity(const std::filesystem::path& programDir) {
  QApplication::setApplicationDisplayName(QUINTAVEL_NAME);
  QApplication::setApplicationVersion(QUINTAVEL_VERSION);
  QGuiApplication::setDesktopFileName(kDesktopEntryId);
  // The icon theme's, else the pictures the program ships: beside the data in the build tree,
  // in <prefix>/share/icons when installed (a prefix outside the desktop's data folders).
  QIcon shipped;
  for (const std::filesystem::path& root : {programDir / "icons", programDir.parent_path() / "icons"})
    for (int size : {16, 32, 48, 64, 128, 256}) {
      const std::string dim = std::to_string(size);
      const std::filesystem::path file =
          root / "hicolor" / (dim + "x" + dim) / "apps" / (std::string(kIconName) + ".png");
      std::error_code ec;
      if (std::filesystem::is_regular_file(file, ec)) shipped.addFile(QString::fromStdString(file.string()));
    }
  QApplication::setWindowIcon(QIcon::fromTheme(kIconName, shipped));
}

}  // namespace qv
