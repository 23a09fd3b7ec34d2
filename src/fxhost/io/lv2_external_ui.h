#pragma once
// The external-UI extension of LV2 (an editor that opens a window of its own), as its widget and
// host are laid out; no header of it is packaged.
#include <lv2/ui/ui.h>

namespace qv {

inline constexpr const char* kLv2ExternalWidget = "http://kxstudio.sf.net/ns/lv2ext/external-ui#Widget";
inline constexpr const char* kLv2ExternalHost = "http://kxstudio.sf.net/ns/lv2ext/external-ui#Host";
// The extension's older name, for widget and host alike.
inline constexpr const char* kLv2ExternalOld = "http://lv2plug.in/ns/extensions/ui#external";

struct TLv2ExternalWidget {
  void (*run)(TLv2ExternalWidget*);
  void (*show)(TLv2ExternalWidget*);
  void (*hide)(TLv2ExternalWidget*);
};

struct TLv2ExternalHost {
  void (*ui_closed)(LV2UI_Controller);
  const char* plugin_human_id;
};

}  // namespace qv
