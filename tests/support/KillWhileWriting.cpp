#include "support/KillWhileWriting.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace pxwtest {

void KillWhileWriting(int attempts, const std::function<void(int i)>& writeInTurn,
                      const std::function<void(int attempt)>& afterKill)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const pid_t child = ::fork();
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            return;
        }
        if (child == 0) {
            for (int i = 0; i < 100000; ++i)
                writeInTurn(i);
            ::_exit(0);
        }
        // Moments from 0.2 to 4.2 ms, spread over the attempts.
        ::usleep(static_cast<useconds_t>(200 + attempt * 397 % 4000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        afterKill(attempt);
    }
}

} // namespace pxwtest
