#pragma once

// The host template's side: a stream host that has loaded and set up what
// every stream needs, then forks a new host whenever the console asks. Each
// host so made starts with the template's libraries, plugins and registry
// in place, in pages it shares with the template and its other hosts until
// it writes them, and at the same addresses as theirs: many hosts decoding
// on few cores then run the same code at the same addresses, as the threads
// of one process do, instead of each warming the processor's caches and
// predictors for its own copy. A host's sandbox is its own: it puts it up
// once its stream's start record came, as a host started by itself does.
//
// The template only forks while it runs one thread (it never starts one): a
// fork copies the calling thread alone, and a lock another thread held would
// stay locked in the new host for good.
//
// Thread contract: the template's main thread, the only one it has.

#include <sys/types.h>

namespace host {

struct TemplateOutcome {
    // True in a host just forked: its socket is descriptor `socketFd` and
    // its counters page descriptor `countersFd` now, and nothing else of the
    // template's requests or children is open in it. False in the template
    // once it is done (`status` is then its exit status).
    bool forked = false;
    int status = 0;
};

// Serves the console over `socketFd` (a SOCK_SEQPACKET end, blocking): says
// the template is ready, forks a host per request and reports how each
// ended. Returns in every forked host, and in the template once the console
// has gone (0) or sent something that is no request (2).
TemplateOutcome ServeAsTemplate(int socketFd, int countersFd);

// The threads this process runs now; 0 when that cannot be read.
int ThreadsRunning();

} // namespace host
