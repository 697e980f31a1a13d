#pragma once
// Any baud rate the driver takes, standard or not, through the kernel's termios2 interface.
#include <cstdint>

// Both return 0 or an errno value.
int setLineSpeed(int fd, std::uint32_t baud);
int getLineSpeed(int fd, std::uint32_t* baud);
