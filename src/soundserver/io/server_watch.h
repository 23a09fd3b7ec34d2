#pragma once
// Watches the sound server (PulseAudio, or PipeWire's PulseAudio server) on a thread of its own,
// and JACK on another when the sound goes through JACK (jack_watch.h), with the same news.
// A connection of the watch's own tells at once when the server goes away; while it is away (or
// before it ever answered) the watch sleeps until the server's socket folder changes and makes a
// connection when the socket accepts (or every ten seconds), and tells when the server answers
// again. While the server is there the watch wakes only for its news of a new default device,
// which makes the device lists stale. Each server's state is one value (server_state.h).
#include <functional>

#include "soundserver/io/server_state.h"

namespace qv {

// Threads: GUI (the program's start and end; tests)
// Starts the watch once; later calls do nothing.
void StartSoundServerWatch();
// Ends the watch and joins its thread.
void StopSoundServerWatch();

// Threads: any
// Runs on the sound-server watch or the JACK watch at each change: present false when the server went away, true when
// it answers again after that. The device lists are made anew before it runs. One listener at a
// time; once this returns, the listener set before runs no more.
void OnSoundServerChange(std::function<void(bool present)> listener);
// How often the watch has asked the server's client library for a connection (for tests: while
// no server listens, that is seldom).
unsigned long SoundServerWatchTries();
// How often the watch has told of a server that went away.
unsigned long SoundServerLosses();
// PulseAudio's state as the watch sees it, and JACK's (Unknown until the sound went through JACK).
EServerState SoundServerState();
EServerState JackServerState();
// A server that answered before is away now, PulseAudio or JACK (false without a watch): one of
// the states is Stalled or Away. A server that has not answered the watch for two seconds
// (stopped, hung; also one that took the watch's first connection and never answered it) is
// Stalled, so away, until it answers again.
bool SoundServerAway();
// Without waiting (the window asks it): a server is away, or PulseAudio is Connected and the
// watch's last question has waited for an answer for a while (the news may be on its way).
// False without a watch.
bool SoundServerSilent();
// PulseAudio is Stalled: the watch is connected to a server that does not answer: a client of it must not be
// asked anything, not even to end (the client library gives up after half a minute, and the
// audio device library aborts on some of those failures).
bool SoundServerStalled();
// The watch asks its server at once (a stream failed): the answer, or its want, shows in
// SoundServerAway and SoundServerSilent shortly.
void CheckSoundServerNow();
// Threads: any but GUI; it waits on the server
// Asks the server itself, for one who cannot wait for the watch's news: a stream that ends with
// its server may tell of it before the watch does. True when the watch knows the server is away,
// or when a server that answered before answers no new connection now (within a quarter of a
// second: a slow answer counts as none, and the caller asks again at its next check); asked
// only while PulseAudio is Connected.
// Blocks for the question; never true without a watch or on a desktop without the server.
bool SoundServerGoneNow();

}  // namespace qv
