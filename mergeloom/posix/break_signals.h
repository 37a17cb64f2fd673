#pragma once

#include <atomic>

namespace mergeloom::break_signals {

// An interrupt, a hangup or a termination sent to the program (SIGINT, SIGHUP, SIGTERM) asks it
// to end as Ctrl-Break does, instead of ending it at once: from catch_them() on, each of them
// sets one flag that the run looks at, at its next step or key wait, and makes wake_fd()
// readable, so that a wait for input polled beside it ends at once. Every signal handler of the
// break lives here; the logic sees only the flag, through its console or its batch request.

// With `restart_calls`, calls cut short by the signal go on by themselves (for a run that looks
// at the flag between its steps and never waits for input); without it a wait returns, so that
// the flag is looked at.
void catch_them(bool restart_calls);

bool requested();
const std::atomic<bool>& flag();
// Readable once a signal came (-1 when no pipe could be had: waits then wake by their timeout or
// by the interrupted call).
int wake_fd();

}  // namespace mergeloom::break_signals
