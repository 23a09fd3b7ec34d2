#pragma once
// Ending a plug-in helper together with every process it started. The helper leads a process
// group of its own and is a child subreaper, so the orphans of its children come back to it:
// while it lives, all it started are its descendants, also one that left the group.
namespace qv {

// Threads: any
// The program's side: the helper (the leader of its group) and all its descendants, first
// stopped so that none forks away while they are gathered, then killed. The helper is left a
// zombie for whoever waits for it.
void KillHelperFamily(int pid);
// The helper's side, as it ends: every process it started, and theirs, killed and reaped.
void EndOwnFamily();

}  // namespace qv
