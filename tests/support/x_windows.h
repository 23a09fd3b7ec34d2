#pragma once
// What the X server and its window manager say of a program's windows: which window a window
// belongs to, the stacking of the managed windows, which one is active and whether one is
// minimised; and keys pressed as a user presses them (XTest: the server delivers them to the
// window that has the focus, as from a keyboard). Each call opens a connection of its own, so it reads what the server holds now.
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qvtest {

class XWindows {
 public:
  XWindows() : c_(xcb_connect(nullptr, nullptr)) {
    if (!xcb_connection_has_error(c_)) root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~XWindows() { xcb_disconnect(c_); }
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;

  bool Connected() const { return root_ != 0; }

  // Polls what the server says until done() holds, without letting the program process events.
  template <typename Done>
  static bool WaitFor(Done done, int timeoutMs) {
    for (int waited = 0; !done(); waited += 10) {
      if (waited >= timeoutMs) return false;
      usleep(10000);
    }
    return true;
  }

  // WM_TRANSIENT_FOR: the window this one belongs to, 0 for none.
  std::uint32_t TransientFor(std::uint32_t window) {
    const auto v = Property(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    return v.empty() ? 0 : v.front();
  }

  // The managed windows from bottom to top, as the window manager stacks them.
  std::vector<std::uint32_t> Stacking() { return Property(root_, Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW); }

  // Whether upper stands above lower in the stacking (both managed).
  bool Above(std::uint32_t upper, std::uint32_t lower) {
    const auto s = Stacking();
    int u = -1, l = -1;
    for (int i = 0; i < static_cast<int>(s.size()); ++i) {
      if (s[i] == upper) u = i;
      if (s[i] == lower) l = i;
    }
    return u >= 0 && l >= 0 && u > l;
  }

  std::uint32_t Active() {
    const auto v = Property(root_, Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return v.empty() ? 0 : v.front();
  }

  // _NET_WM_USER_TIME of the window (on the window it names for it, if any): the time of the
  // user's action that showed it; 0 asks the window manager not to give it the focus on mapping.
  // -1 when not set.
  long long UserTime(std::uint32_t window) {
    const auto holder = Property(window, Atom("_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW);
    const auto v = Property(holder.empty() ? window : holder.front(), Atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL);
    return v.empty() ? -1 : v.front();
  }

  // WM_STATE 3: the window manager keeps the window minimised (iconic).
  bool Minimised(std::uint32_t window) {
    const auto v = Property(window, Atom("WM_STATE"), Atom("WM_STATE"));
    return !v.empty() && v.front() == 3;
  }

  // Presses and releases the key that carries keysym (X11/keysymdef.h), through the server's
  // input as a keyboard does; false when no key of the keyboard carries it.
  bool PressKey(std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, static_cast<xcb_keycode_t>(first), static_cast<std::uint8_t>(count)), nullptr);
    if (!map) return false;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int per = map->keysyms_per_keycode;
    xcb_keycode_t code = 0;
    for (int k = 0; k < count && !code; ++k)
      for (int i = 0; i < per; ++i)
        if (syms[k * per + i] == keysym) code = static_cast<xcb_keycode_t>(first + k);
    std::free(map);
    if (!code) return false;
    for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
      xcb_test_fake_input(c_, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c_);
    return true;
  }

  // Asks the window manager to activate the window as a task bar or pager does: it raises it
  // and gives it the focus, as a click on the window does.
  void Activate(std::uint32_t window) {
    xcb_client_message_event_t e;
    std::memset(&e, 0, sizeof e);
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = Atom("_NET_ACTIVE_WINDOW");
    e.data.data32[0] = 2;  // from a pager: no focus-stealing rules apply
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(c_);
  }

 private:
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }

  std::vector<std::uint32_t> Property(std::uint32_t window, xcb_atom_t name, xcb_atom_t type) {
    std::vector<std::uint32_t> out;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, name, type, 0, 4096), nullptr);
    if (r && r->format == 32) {
      const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
      out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
  }

  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
};

}  // namespace qvtest
