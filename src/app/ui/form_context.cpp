// The main window as the context every part is given.
#include <QLabel>

#include "app/ui/form_main.h"
#include "window/ui/main_bracket.h"
#include "window/ui/window_context.h"

namespace qv {
namespace {

// Each accessor reads the window's member at the call, so the silent dialogs that SignalShutdown
// puts in reach the parts too.
class TFormContext final : public IWindowContext {
 public:
  explicit TFormContext(TFormMain& form) : f_(form) {}
  TProject& Song() override { return f_.Song; }
  TAppState& App() override { return f_.App; }
  IDialogs& Dialogs() override { return f_.Dialogs(); }
  // The window sets Bracket after making its first parts, so their constructors must not ask for
  // it.
  IEditBracket& Bracket() override { return *f_.Bracket; }
  QWidget& Window() override { return f_; }
  bool Playing() const override { return f_.Playing(); }
  void ShowStatus(const std::string& text) override {
    // A status sent while the window has no label is dropped.
    if (auto* mess = f_.StatusLine()) mess->setText(QString::fromStdString(text));
  }

 private:
  TFormMain& f_;
};

}  // namespace

std::unique_ptr<IWindowContext> MakeFormContext(TFormMain& form) { return std::make_unique<TFormContext>(form); }

}  // namespace qv
