#pragma once
// The main window under a session manager: when NSM_URL is set, the program announces itself
// and follows the manager's commands; without it nothing is made. GUI thread.
#include <memory>

#include <QObject>

namespace qv {

class TFormMain;

// The session's link, or nullptr when no manager is named (or its address is not usable); it
// ends before the window.
std::unique_ptr<QObject> StartSessionManagement(TFormMain& window);

}  // namespace qv
