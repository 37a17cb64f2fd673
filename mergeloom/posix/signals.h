#pragma once

#include <atomic>

// Every signal handler of the program: the signals that end the dialog as Break does (and stop a
// batch), and those of the terminal console. The logic sees none of them: a console hands it the
// break as its flag.

namespace mergeloom::break_signals {

// An interrupt, a hangup or a termination sent to the program (SIGINT, SIGHUP, SIGTERM) asks it
// to end as Ctrl-Break does, instead of ending it at once: from catch_them() on, each of them
// sets one flag that the run looks at, at its next step or key wait, and makes wake_fd()
// readable, so that a wait for input polled beside it ends at once. The logic sees only the flag,
// through its console or its batch request.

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

namespace mergeloom::terminal_signals {

// While a terminal console holds the terminal (from catch_them to release): a signal whose
// default action ends the program (but for the break signals above, and the file-size limit's,
// which stays ignored) first calls `give_back`, then ends the program by that default action; a
// stop (SIGTSTP) calls `give_back` and stops, and the program going on (continued, or not
// stopped at all) is noted, so that the console takes the terminal again; so is a change of the
// terminal's size. `give_back` is called in a signal handler: it must be async-signal-safe.
void catch_them(void (*give_back)());
// The handlers as they were before catch_them.
void release();
// Whether the program went on after a stop, or the terminal's size changed, since last asked.
bool take_continued();
bool take_resized();

}  // namespace mergeloom::terminal_signals

namespace mergeloom::ignored_signals {

// A write to a pipe that nobody reads fails (EPIPE) instead of ending the program.
void ignore_broken_pipes();
// Ends the program at once as a write to a pipe that nobody reads ends it by default: killed by
// SIGPIPE, so that the caller (a shell's pipeline) sees it so, without a message.
[[noreturn]] void end_by_broken_pipe();
// A write past the file-size limit fails (EFBIG), as a full disk does, instead of ending the
// program with the file cut short.
void ignore_file_size_limit();

}  // namespace mergeloom::ignored_signals
