#pragma once

// The operating system this process runs on, as the desktop names it to people: the
// distribution's pretty name ("Debian GNU/Linux 12 (bookworm)"), or the kernel's name and
// version where the distribution names none. Any thread.

#include <string>

namespace corvaline::desktop {

std::string operatingSystemVersion();

}  // namespace corvaline::desktop
