#pragma once
// An LV2 plug-in's own editor in the helper: an X11 one embedded in the program's window
// (ui:X11UI), else one that opens a window of its own (the external-UI widget). The UI's binary
// is loaded here, given the features it asks for that the host has, and driven from the
// helper's main thread: its idle calls, the ports' values it is shown, the moves it writes.
#include <lilv/lilv.h>
#include <lv2/ui/ui.h>

#include <functional>
#include <memory>
#include <string>

#include "effects/io/lv2_features.h"
#include "effects/io/lv2_world.h"

namespace qv {

enum class ELv2EditorKind { None, X11, External };

// What the editor is given of the running plug-in.
struct TLv2EditorTarget {
  const LilvPlugin* Plugin = nullptr;
  LV2_Handle Instance = nullptr;               // instance-access
  const LV2_Descriptor* Descriptor = nullptr;  // data-access
  TLv2Features* Features = nullptr;
  // A control input moved in the editor (a float written to its port).
  std::function<void(uint32_t port, float value)> Write;
};

// The kind of editor the helper shows for the plug-in: X11 first, else external, else none.
ELv2EditorKind Lv2EditorKind(TLv2World& w, const LilvPlugin* plugin);

// Threads: helper's main
class TLv2Editor {
 public:
  // Opens the plug-in's editor: an X11 one as a child of parent (its size in width and height),
  // an external one shown in its own window (width and height 0). Null when there is none or
  // it does not open.
  static std::unique_ptr<TLv2Editor> Open(TLv2World& w, TLv2EditorTarget target, unsigned long parent,
                                          int& width, int& height);
  ~TLv2Editor();
  TLv2Editor(const TLv2Editor&) = delete;
  TLv2Editor& operator=(const TLv2Editor&) = delete;

  bool External() const { return kind_ == ELv2EditorKind::External; }
  // A port's value for the editor to show (control ports only).
  void PortEvent(uint32_t port, float value);
  // The editor's own work; false once it has closed (an external window closed by the user,
  // an idle call that says so).
  bool Idle();
  // A size it asked for since the last call (width 0: none).
  void TakeResize(int& width, int& height);
  // What the editor wrote as if it had moved a control, for the tests: the same path as its
  // own writes.
  void WriteAsEditor(uint32_t port, float value) { Written(this, port, sizeof value, 0, &value); }

 private:
  TLv2Editor() = default;
  bool Instantiate(const LilvUI* ui, ELv2EditorKind kind, unsigned long parent);
  static void Written(LV2UI_Controller self, uint32_t port, uint32_t size, uint32_t protocol,
                      const void* buffer);

  struct TParts;  // the features and their data, at stable addresses
  std::unique_ptr<TParts> parts_;
  ELv2EditorKind kind_ = ELv2EditorKind::None;
  TLv2EditorTarget target_;
  void* library_ = nullptr;
  const LV2UI_Descriptor* ui_ = nullptr;
  LV2UI_Handle handle_ = nullptr;
  LV2UI_Widget widget_ = nullptr;
  const LV2UI_Idle_Interface* idle_ = nullptr;
  bool closed_ = false;
  int resizeW_ = 0, resizeH_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace qv
