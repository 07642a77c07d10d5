#pragma once
#include <ctime>

// CPU seconds of this process: on a busy machine the wall clock also counts other programs.
inline double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}
