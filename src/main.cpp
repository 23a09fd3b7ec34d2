#include <QApplication>
#include <QStyleFactory>

#include "app/ui/form_main.h"
#include "platform/folders.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  qv::TFormServices services;
  for (int i = 0; i < argc; ++i) services.Args.emplace_back(argv[i]);
  services.Executable = qv::ExecutablePath(argv[0]);
  services.AudioOutputs = [] { return std::vector<std::string>{"Default"}; };
  services.AudioInputs = [] { return std::vector<std::string>{"Default"}; };
  int result = 0;
  {
    qv::TFormMain window(std::move(services));
    window.show();
    result = app.exec();
  }
  qv::RemovePrivateTempDir();
  return result;
}
