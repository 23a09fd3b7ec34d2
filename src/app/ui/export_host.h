#pragma once
// The window's side of the export commands. GUI thread only.
#include <memory>

namespace qv {

class TFormMain;
class IExportHost;

std::unique_ptr<IExportHost> MakeExportHost(TFormMain& form);

}  // namespace qv
