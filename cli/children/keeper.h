// The keeper: the process between the program and its tasks (see
// cli/children/runner.h). It speaks with the program on a socket of
// messages, each one whole:
//
//   program -> keeper  Start: key, memory limit, words; the task's channel,
//                      output and (optionally) request descriptors with it
//                      End: end the task now
//   keeper -> program  Started: the task's process id; Refused: errno
//                      (on Windows: the Windows error code)
//                      Ended: the task's wait status, once it and what it
//                      left running have been ended
//
// It runs one task at a time and ends, with its task, when the program
// closes the socket (the program has ended, however it ended).
//
// On Windows the same messages go on two pipes, each message framed with
// its length (cli/children/windows_io.h), handles in place of descriptors:
// the program makes the task's pipes and copies its ends of them into the
// keeper, whose handles the Start message names; Start names the task mode
// too (KeeperPlan::mode), and the keeper starts the program in it
// (cli/children/task_modes.h), in a job object of the task's own.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/children/runner.h"

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace cli::children {

// The word after the program's name that starts the program as a keeper:
// on Linux a pristine one, the words after it the keeper's
// (KeeperPlan::pristine), its socket to the program descriptor 3; on
// Windows every keeper, the words after it its pipes' handles.
constexpr const char *keeperArgument = "--wextools-keeper";

// The messages, for the keeper and the program alike.
enum class KeeperMessage : uint8_t { Start = 'S', End = 'E', Started = 's', Refused = 'r', Ended = 'e' };

#ifdef _WIN32
// The keeper's work in the program started so: the words after keeperArgument.
int keeperMain(std::span<const std::string> words);
#else
constexpr int keeperControlFd = 3;

// A keeper started: its process and its end of the socket.
struct Keeper {
    pid_t pid = -1;
    int control = -1;
};
// Forks the keeper (or starts the program afresh as one, plan.pristine);
// pid -1 with errno set when it cannot.
Keeper startKeeper(const KeeperPlan &plan);

// The pristine keeper's work in the program started so: serves the socket
// on keeperControlFd with plan; the program's exit status.
int keeperMain(const KeeperPlan &plan);

// Sends a message with up to three descriptors; false when the socket is gone.
bool sendMessage(int socket, const std::string &bytes, const std::vector<int> &fds = {});
// The next message, its descriptors appended to fds; empty at the socket's
// end. With wait false, nullopt when none is there yet.
std::optional<std::string> receiveMessage(int socket, std::vector<int> &fds, bool wait);
#endif

}  // namespace cli::children
