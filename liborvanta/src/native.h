// Internals of native.cpp that its tests reach below the handle-level calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvanta {

// The most bytes a native response may bring: the sample count is a 32-bit
// signed number, and an odd trailing byte is kept but not counted.
inline constexpr size_t native_max_bytes = size_t{INT32_MAX} * 2 + 1;

// native_receive with the byte limit as a parameter: reads fd to its end,
// closes it, and fails with EOVERFLOW's text once more than max_bytes came.
int16_t *receive_samples(int fd, size_t max_bytes, int32_t *count, char **error);

}  // namespace orvanta
