/*
 * Asks the system for the working directory on each call, doubling the buffer until the path fits.
 */
#include "base/WorkingDirectory.h"

#include <cerrno>
#include <vector>

#include <unistd.h>

std::string WorkingDirectoryPath(std::string_view name)
{
    std::vector<char> buffer(256);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return std::string(name);
        buffer.resize(buffer.size() * 2);
    }
    std::string path = buffer.data();
    // The root directory, "/", already ends in a slash.
    if (path.empty() || path.back() != '/')
        path += '/';
    return path += name;
}
