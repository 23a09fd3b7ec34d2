// The X11 editor of the test gain, one way per build (TEST_LV2_UI_MODE): a 320 x 200 window
// inside the host's that shows the gain it is told in its name ("gain 0.25") and, clicked,
// writes the gain its place across the window gives (a click at three quarters: 0.75); or one
// that crashes, or hangs, at the click. Or an external editor, with no window at all: it
// writes the gains it is told to the file QV_TEST_UI_LOG names, one line each, and closes by
// itself (as its user would) once told a gain of 0.
#include <lv2/ui/ui.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "fxhost/io/lv2_external_ui.h"

namespace {

enum { kWorks, kCrashes, kHangs, kExternal };
constexpr int kMode = TEST_LV2_UI_MODE;
constexpr int kWidth = 320, kHeight = 200;
constexpr uint32_t kGainPort = 4;

using qv::TLv2ExternalHost;
using qv::TLv2ExternalWidget;

struct TEditor {
  TLv2ExternalWidget widget{};  // first: the widget's address is the editor's
  const TLv2ExternalHost* host = nullptr;
  bool closing = false, closed = false;
  xcb_connection_t* c = nullptr;
  xcb_window_t window = 0;
  LV2UI_Write_Function write = nullptr;
  LV2UI_Controller controller = nullptr;
};

const void* Feature(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features && features[i]; ++i)
    if (std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
  return nullptr;
}

LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
  if (kMode == kExternal) {
    auto* e = new TEditor;
    e->write = write;
    e->controller = controller;
    e->host = static_cast<const TLv2ExternalHost*>(Feature(features, qv::kLv2ExternalHost));
    if (!e->host) {
      delete e;
      return nullptr;
    }
    e->widget.run = [](TLv2ExternalWidget* w) {
      auto* self = reinterpret_cast<TEditor*>(w);
      if (self->closing && !self->closed) {
        self->closed = true;
        self->host->ui_closed(self->controller);
      }
    };
    e->widget.show = e->widget.hide = [](TLv2ExternalWidget*) {};
    *widget = &e->widget;
    return e;
  }
  const void* parent = Feature(features, LV2_UI__parent);
  if (!parent) return nullptr;
  auto* e = new TEditor;
  e->c = xcb_connect(nullptr, nullptr);
  e->write = write;
  e->controller = controller;
  if (xcb_connection_has_error(e->c)) {
    xcb_disconnect(e->c);
    delete e;
    return nullptr;
  }
  e->window = xcb_generate_id(e->c);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(e->c)).data;
  const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(e->c, XCB_COPY_FROM_PARENT, e->window,
                    static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(parent)), 0, 0, kWidth, kHeight, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                    values);
  xcb_map_window(e->c, e->window);
  xcb_flush(e->c);
  if (const auto* resize = static_cast<const LV2UI_Resize*>(Feature(features, LV2_UI__resize)))
    resize->ui_resize(resize->handle, kWidth, kHeight);
  *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(e->window));
  return e;
}

void Cleanup(LV2UI_Handle handle) {
  auto* e = static_cast<TEditor*>(handle);
  if (e->c) {
    xcb_destroy_window(e->c, e->window);
    xcb_disconnect(e->c);
  }
  delete e;
}

void PortEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  auto* e = static_cast<TEditor*>(handle);
  if (port != kGainPort || format != 0 || size != sizeof(float)) return;
  float gain;
  std::memcpy(&gain, buffer, sizeof gain);
  char name[32];
  const int n = std::snprintf(name, sizeof name, "gain %.2f", gain);
  if (kMode == kExternal) {
    if (const char* log = std::getenv("QV_TEST_UI_LOG"))
      if (FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "%s\n", name);
        std::fclose(f);
      }
    e->closing = gain == 0;
    return;
  }
  xcb_change_property(e->c, XCB_PROP_MODE_REPLACE, e->window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(n), name);
  xcb_flush(e->c);
}

int Idle(LV2UI_Handle handle) {
  auto* e = static_cast<TEditor*>(handle);
  while (xcb_generic_event_t* event = xcb_poll_for_event(e->c)) {
    if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
      if (kMode == kCrashes) std::abort();
      if (kMode == kHangs)
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
      const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
      const float gain = static_cast<float>(press->event_x) / kWidth;
      e->write(e->controller, kGainPort, sizeof gain, 0, &gain);
    }
    free(event);
  }
  return 0;
}

const void* ExtensionData(const char* uri) {
  static const LV2UI_Idle_Interface idle{Idle};
  return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idle : nullptr;
}

const LV2UI_Descriptor kDescriptor{TEST_LV2_UI_PLUGIN "#ui", Instantiate, Cleanup, PortEvent, ExtensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}
