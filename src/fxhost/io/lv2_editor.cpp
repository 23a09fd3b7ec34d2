/*
 * Finds an editor whose required features the helper can give, loads its binary, instantiates it
 * and drives it until it closes. Open tries the X11 kind first and the external kind if that one
 * is absent or fails, and Instantiate sets the handle that PortEvent, Idle and the destructor work
 * on. Values reach the editor through PortEvent and come back through Written to the target's
 * Write callback. The callbacks given to the editor just record sizes and the closed flag, which
 * Open, TakeResize and Idle pick up later.
 */
#include "fxhost/io/lv2_editor.h"

#include <dlfcn.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fxhost/io/lv2_external_ui.h"

namespace qv {
namespace {

// Features an editor may require that the host gives; the rest of its wishes it does without.
bool EditorFeatureGiven(const std::string& uri) {
  // A feature newly added to Instantiate's list has to be named here too, or editors that require
  // it stay refused.
  static const char* const kGiven[] = {LV2_UI__parent,       LV2_UI__resize,    LV2_UI__idleInterface,
                                       LV2_UI__noUserResize, LV2_UI__fixedSize, LV2_INSTANCE_ACCESS_URI,
                                       LV2_DATA_ACCESS_URI,  kLv2ExternalHost,  kLv2ExternalOld};
  for (const char* g : kGiven)
    if (uri == g) return true;
  return TLv2Features::Supports(uri);
}

bool EditorUsable(TLv2World& w, const LilvUI* ui) {
  const LilvNode* uri = lilv_ui_get_uri(ui);
  // The UI's own data files may hold its required features, so they are loaded before the search;
  // without this an editor could pass with its needs unseen. One that requires nothing is usable.
  lilv_world_load_resource(w.world, uri);
  const TLv2Node required(w.Uri(LV2_CORE__requiredFeature));
  LilvNodes* features = lilv_world_find_nodes(w.world, uri, required.node, nullptr);
  bool usable = true;
  LILV_FOREACH(nodes, i, features) {
    const LilvNode* f = lilv_nodes_get(features, i);
    if (lilv_node_is_uri(f) && !EditorFeatureGiven(lilv_node_as_uri(f))) usable = false;
  }
  lilv_nodes_free(features);
  return usable;
}

// An editor of both classes counts as X11. Toolkit classes other than these give None, which
// FindEditor is not asked for.
ELv2EditorKind KindOf(TLv2World& w, const LilvUI* ui) {
  const TLv2Node x11(w.Uri(LV2_UI__X11UI)), external(w.Uri(kLv2ExternalWidget)), old(w.Uri(kLv2ExternalOld));
  if (lilv_ui_is_a(ui, x11.node)) return ELv2EditorKind::X11;
  if (lilv_ui_is_a(ui, external.node) || lilv_ui_is_a(ui, old.node)) return ELv2EditorKind::External;
  return ELv2EditorKind::None;
}

// The usable editor of the kind wanted, or null.
const LilvUI* FindEditor(TLv2World& w, const LilvUIs* uis, ELv2EditorKind kind) {
  // The result belongs to uis, so the caller must be done with it before freeing the collection.
  LILV_FOREACH(uis, i, uis) {
    const LilvUI* ui = lilv_uis_get(uis, i);
    if (KindOf(w, ui) == kind && EditorUsable(w, ui)) return ui;
  }
  return nullptr;
}

// The window's size as the X server has it, for an editor that does not say it.
bool WindowSize(unsigned long window, int& width, int& height) {
  // A connection of its own, to the default display, for this one question. It has to be
  // disconnected even when connecting failed.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  // The null error argument drops the error: a window the server does not know gives a null reply,
  // and width and height stay as they were.
  xcb_get_geometry_reply_t* g =
      xcb_get_geometry_reply(c, xcb_get_geometry(c, static_cast<xcb_window_t>(window)), nullptr);
  if (g) {
    width = g->width;
    height = g->height;
  }
  free(g);
  xcb_disconnect(c);
  return g != nullptr;
}

}  // namespace

// The editor may keep these pointers for as long as it lives, so they sit on the heap until after
// the destructor's cleanup call. The external host points into humanId, which must not change once
// set.
struct TLv2Editor::TParts {
  LV2UI_Resize resize{};
  LV2_Extension_Data_Feature dataAccess{};
  TLv2ExternalHost externalHost{};
  std::string humanId;
  LV2_Feature parentF{}, resizeF{}, idleF{}, instanceF{}, dataF{}, externalF{}, externalOldF{};
  std::vector<const LV2_Feature*> list;
};

// Judged from the plug-in's data alone, with no binary loaded, so Open may still fail for a kind
// reported here.
ELv2EditorKind Lv2EditorKind(TLv2World& w, const LilvPlugin* plugin) {
  LilvUIs* uis = lilv_plugin_get_uis(plugin);
  ELv2EditorKind kind = ELv2EditorKind::None;
  if (uis) {
    if (FindEditor(w, uis, ELv2EditorKind::X11))
      kind = ELv2EditorKind::X11;
    else if (FindEditor(w, uis, ELv2EditorKind::External))
      kind = ELv2EditorKind::External;
    lilv_uis_free(uis);
  }
  return kind;
}

std::unique_ptr<TLv2Editor> TLv2Editor::Open(TLv2World& w, TLv2EditorTarget target, unsigned long parent,
                                             int& width, int& height) {
  LilvUIs* uis = lilv_plugin_get_uis(target.Plugin);
  if (!uis) return nullptr;
  std::unique_ptr<TLv2Editor> editor(new TLv2Editor);
  // Moved in before any attempt, since Instantiate reads the plug-in, instance and features from
  // target_.
  editor->target_ = std::move(target);
  bool open = false;
  for (ELv2EditorKind kind : {ELv2EditorKind::X11, ELv2EditorKind::External}) {
    const LilvUI* ui = FindEditor(w, uis, kind);
    // An X11 editor needs a window to sit in, so parent 0 goes straight to the external kind.
    if (ui && (kind == ELv2EditorKind::External || parent != 0) && editor->Instantiate(ui, kind, parent)) {
      open = true;
      break;
    }
  }
  lilv_uis_free(uis);
  if (!open) return nullptr;
  width = editor->External() ? 0 : editor->width_;
  height = editor->External() ? 0 : editor->height_;
  return editor;
}

// On each false return handle_ is null, which leaves the destructor nothing to do and lets Open
// try the next kind on the same object.
bool TLv2Editor::Instantiate(const LilvUI* ui, ELv2EditorKind kind, unsigned long parent) {
  char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
  char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
  const std::string binaryPath = binary ? binary : "", bundlePath = bundle ? bundle : "";
  lilv_free(binary);
  lilv_free(bundle);
  // Kept loaded to the helper's end: editors leave threads and handlers of theirs behind.
  void* library =
      binaryPath.empty() ? nullptr : dlopen(binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) return false;
  const auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
  const std::string uri = lilv_node_as_uri(lilv_ui_get_uri(ui));
  const LV2UI_Descriptor* d = nullptr;
  // One binary may describe several editors. If the wanted one is second, entry(0) fails the match
  // and entry(1) ends the loop with d set; running out of descriptors ends it with d null.
  for (uint32_t i = 0; entry && (d = entry(i)) != nullptr; ++i)
    if (d->URI && uri == d->URI) break;
  if (!d || !d->instantiate) {
    dlclose(library);
    return false;
  }
  library_ = library;
  ui_ = d;
  kind_ = kind;
  parts_ = std::make_unique<TParts>();
  TParts& p = *parts_;
  // The editor may call this from inside instantiate, before handle_ is set, so it just stores the
  // size: width_ for Open, resizeW_ for TakeResize.
  p.resize = {this, [](LV2UI_Feature_Handle self, int width, int height) {
                auto* e = static_cast<TLv2Editor*>(self);
                e->width_ = e->resizeW_ = width;
                e->height_ = e->resizeH_ = height;
                return 0;
              }};
  p.dataAccess.data_access = target_.Descriptor ? target_.Descriptor->extension_data : nullptr;
  // Sets a flag and destroys nothing, because the call can come from within the widget's own run.
  p.externalHost = {[](LV2UI_Controller self) { static_cast<TLv2Editor*>(self)->closed_ = true; }, nullptr};
  LilvNode* name = lilv_plugin_get_name(target_.Plugin);
  p.humanId = name ? lilv_node_as_string(name) : uri;
  lilv_node_free(name);
  p.externalHost.plugin_human_id = p.humanId.c_str();
  p.parentF = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))};
  p.resizeF = {LV2_UI__resize, &p.resize};
  p.idleF = {LV2_UI__idleInterface, nullptr};
  p.instanceF = {LV2_INSTANCE_ACCESS_URI, target_.Instance};
  p.dataF = {LV2_DATA_ACCESS_URI, &p.dataAccess};
  p.externalF = {kLv2ExternalHost, &p.externalHost};
  p.externalOldF = {kLv2ExternalOld, &p.externalHost};
  // Null entries are left out: the editor stops at the first null, and the features added below
  // would be lost behind it.
  for (const LV2_Feature* f : target_.Features->Features())
    if (f) p.list.push_back(f);
  if (kind == ELv2EditorKind::X11) p.list.push_back(&p.parentF);
  p.list.push_back(&p.resizeF);
  p.list.push_back(&p.idleF);
  if (target_.Instance) p.list.push_back(&p.instanceF);
  if (p.dataAccess.data_access) p.list.push_back(&p.dataF);
  if (kind == ELv2EditorKind::External) {
    p.list.push_back(&p.externalF);
    p.list.push_back(&p.externalOldF);
  }
  // The terminator goes last, and the list must not grow afterwards, as the editor is handed its
  // data pointer.
  p.list.push_back(nullptr);
  const std::string pluginUri = lilv_node_as_uri(lilv_plugin_get_uri(target_.Plugin));
  // The controller passed is this, the pointer that Written and the closed callback cast back.
  handle_ = d->instantiate(d, pluginUri.c_str(), bundlePath.c_str(), Written, this, &widget_, p.list.data());
  if (!handle_ || !widget_) {
    if (handle_ && d->cleanup) d->cleanup(handle_);
    handle_ = nullptr;
    return false;
  }
  if (d->extension_data)
    idle_ = static_cast<const LV2UI_Idle_Interface*>(d->extension_data(LV2_UI__idleInterface));
  if (kind == ELv2EditorKind::X11) {
    // No size came through the resize feature during instantiate, so the X server is asked.
    if (width_ <= 0 || height_ <= 0) WindowSize(reinterpret_cast<uintptr_t>(widget_), width_, height_);
    resizeW_ = resizeH_ = 0;  // the size it opened at is the answer, not a request
  } else {
    auto* widget = static_cast<TLv2ExternalWidget*>(widget_);
    if (widget->show) widget->show(widget);
  }
  return true;
}

TLv2Editor::~TLv2Editor() {
  if (!handle_) return;
  // A window the user has closed is not hidden again, but cleanup still runs below.
  if (kind_ == ELv2EditorKind::External && !closed_) {
    auto* widget = static_cast<TLv2ExternalWidget*>(widget_);
    if (widget->hide) widget->hide(widget);
  }
  if (ui_->cleanup) ui_->cleanup(handle_);
}

void TLv2Editor::PortEvent(uint32_t port, float value) {
  if (handle_ && ui_->port_event && !closed_) ui_->port_event(handle_, port, sizeof value, 0, &value);
}

bool TLv2Editor::Idle() {
  if (!handle_ || closed_) return false;
  if (kind_ == ELv2EditorKind::External) {
    auto* widget = static_cast<TLv2ExternalWidget*>(widget_);
    // run may call the closed callback, so closed_ is read again after it for the result.
    if (widget->run) widget->run(widget);
  } else if (idle_ && idle_->idle(handle_) != 0) {
    closed_ = true;
  }
  return !closed_;
}

void TLv2Editor::TakeResize(int& width, int& height) {
  // The latest request wins: 400x300 then 500x300 gives 500x300 once, then 0x0.
  width = resizeW_;
  height = resizeH_;
  resizeW_ = resizeH_ = 0;
}

// Floats written to a control port are moves; other protocols (atom messages to the plug-in)
// are not passed on.
void TLv2Editor::Written(LV2UI_Controller self, uint32_t port, uint32_t size, uint32_t protocol,
                         const void* buffer) {
  auto* e = static_cast<TLv2Editor*>(self);
  if (protocol != 0 || size != sizeof(float) || !buffer || !e->target_.Write) return;
  float value;
  // Copied out because the buffer comes as untyped bytes with no promise of alignment.
  std::memcpy(&value, buffer, sizeof value);
  e->target_.Write(port, value);
}

}  // namespace qv
