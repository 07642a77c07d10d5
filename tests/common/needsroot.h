#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

// vsftpd and squid start only as root (they switch to their own users, and the fixtures make a
// system account and hand folders to it). Without root the test is skipped and says why; use it
// in a test's body or a fixture's SetUp, before the peer starts.
#define VEL_NEEDS_ROOT(peer)                                                                        \
    if (geteuid() == 0) {                                                                           \
    } else                                                                                          \
        GTEST_SKIP() << peer << " starts only as root"
