#pragma once
// The smaller windows; the lyrics, effect and Properties windows have files of their own.
// Each tells the main window it exists through its ready flag.
#include <QDialog>

#include "lyrics/ui/form_add_to_a.h"
#include "lyrics/ui/form_guide.h"
#include "effects/ui/effect_part.h"
#include "app/ui/form_prop.h"
#include "midi/ui/form_large_keys.h"

namespace qv {

class TFormMain;

class TFormAbout : public QDialog {
  Q_OBJECT
public:
  explicit TFormAbout(TFormMain* main);

protected:
  void showEvent(QShowEvent* e) override;
  void done(int result) override;

private:
  TFormMain* main_;
};

}  // namespace qv
