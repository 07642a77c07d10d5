/*
 * Keeps one process-wide text of lines that test plug-ins append to and tests read or clear.
 */
#include "recorder.h"

#include <string>

namespace {
std::string gLines;
}

extern "C" void TestPlugRecord(const char *line)
{
    gLines += line;
    gLines += '\n';
}

extern "C" const char *TestPlugLines(void)
{
    return gLines.c_str();
}

extern "C" void TestPlugClear(void)
{
    gLines.clear();
}
