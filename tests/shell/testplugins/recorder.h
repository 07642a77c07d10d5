#pragma once
// A shared library that the test and its test plug-ins both link: what the plug-ins do is
// recorded in one list the test reads.
#ifdef __cplusplus
extern "C" {
#endif
void TestPlugRecord(const char *line);
// The lines recorded so far, each ended by '\n'; cleared by TestPlugClear.
const char *TestPlugLines(void);
void TestPlugClear(void);
#ifdef __cplusplus
}
#endif
