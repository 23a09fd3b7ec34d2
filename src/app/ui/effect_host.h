#pragma once
// The window's side of the effect's commands. GUI thread only.
#include <memory>

namespace qv {

class TFormMain;
class IEffectPartHost;

std::unique_ptr<IEffectPartHost> MakeEffectHost(TFormMain& form);

}  // namespace qv
