#pragma once

#include <string>
#include <string_view>

// The absolute path of `name` in the working directory, where the program's
// files and resources live. When the working directory cannot be read, `name`
// itself, which the system resolves against the same directory.
std::string WorkingDirectoryPath(std::string_view name);
