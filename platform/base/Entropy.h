// Random bytes from the kernel's generator.
#pragma once

#include <cstddef>

// Fills the buffer; 1 on success, 0 when the kernel gave no random bytes
// (the buffer is then zeroed).
int collectEntropyBytes(void* buffer, size_t length);
