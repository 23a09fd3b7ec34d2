#pragma once
// The large keyboard window: big keys 24..96 that play on the current channel and show the
// note on both keyboards. It enters no note into the song. GUI thread only.
#include <QWidget>

class QScrollArea;

namespace qv {

class IWindowContext;
class TChannelPart;
class TFrameWatch;
class TKeyboardView;

class TFormLargeKeys : public QWidget {
  Q_OBJECT

 public:
  // A window of the context's main window; its keys play through the channel part.
  TFormLargeKeys(IWindowContext& context, TChannelPart& part);
  TKeyboardView* Keys() const { return keys_; }
  QScrollArea* ScrollBox() const { return scroll_; }

 public slots:
  void Key_36MouseDown(int note);
  void Key_36MouseUp(int note);

 protected:
  void showEvent(QShowEvent* e) override;
  bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;

 private:
  void FormCreate();
  void FormShow();

  IWindowContext& context_;
  TChannelPart& part_;
  QWidget* panelBigKeys_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  TKeyboardView* keys_ = nullptr;
  TFrameWatch* frameWatch_;
};

}  // namespace qv
