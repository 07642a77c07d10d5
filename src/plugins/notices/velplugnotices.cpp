// A plug-in that writes every notice it receives as one line to the file named by
// $VELMORA_PLUGIN_LOG: the code, then "slot=value" for each slot the notice sets, strings as
// they are (line breaks become blanks), numbers in decimal. Its one menu command writes "mark".
// Nothing is written while the variable is unset.
#include "velmora/velplug.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

enum TSlotKind { None, Text, Number };

// What each notice sets, slot by slot (window ids and object references are left out: they
// differ from run to run).
struct TNoticeSlots
{
    uint32_t Code;
    TSlotKind Slots[VEL_NOTICE_SLOTS];
};

constexpr TSlotKind N = None, T = Text, I = Number;
const TNoticeSlots kNotices[] = {
    {32750, {N, T, T, I, N, N, N, N, N, N, N, N, N}},
    {32751, {N, T, T, I, N, N, N, N, N, N, N, N, N}},
    {32753, {N, N, N, N, N, N, N, N, N, T, I, N, N}},
    {32754, {N, T, N, N, N, N, N, N, T, N, N, N, N}},
    {32755, {N, N, N, N, N, N, N, T, N, N, N, N, N}},
    {32756, {N, N, N, N, N, T, T, N, N, N, N, N, N}},
    {32761, {N, T, T, I, N, N, N, N, N, N, N, N, N}},
    {32763, {N, T, T, I, N, N, N, N, N, N, N, N, N}},
    {32764, {N, T, T, I, N, N, N, N, N, N, N, N, N}},
    {32765, {N, T, T, I, N, N, N, N, N, N, N, N, N}},
    {32767, {N, N, N, N, N, N, N, N, N, N, N, T, N}},
    {32768, {N, N, N, N, N, N, N, N, N, N, N, T, N}},
    {32769, {N, N, N, N, N, N, N, N, N, N, N, T, N}},
    {32771, {N, N, N, N, N, N, N, N, N, N, N, T, N}},
    {32772, {N, T, T, N, N, N, N, N, N, N, N, N, N}},
    {32778, {N, T, N, N, N, N, N, N, N, N, I, N, N}},
};

void WriteLine(const std::string &line)
{
    const char *path = std::getenv("VELMORA_PLUGIN_LOG");
    if (!path || !*path)
        return;
    // the notices name URLs and files: the log is its user's alone
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (FILE *file = ::fdopen(fd, "a")) {
        std::fputs(line.c_str(), file);
        std::fputc('\n', file);
        std::fclose(file);
    } else {
        ::close(fd);
    }
}

std::string OneLine(const char *text)
{
    std::string line = text ? text : "";
    for (char &c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    return line;
}

} // namespace

extern "C" {

const char *RunVelNonVis(VelWindowId)
{
    return "Notice logger";
}

void VELNotify(uint32_t code, VelNotice notice)
{
    std::string line = std::to_string(code);
    for (const TNoticeSlots &known : kNotices) {
        if (known.Code != code)
            continue;
        for (int slot = 0; slot < VEL_NOTICE_SLOTS; ++slot) {
            if (known.Slots[slot] == Text)
                line += ' ' + std::to_string(slot) + '=' + OneLine(reinterpret_cast<const char *>(notice.Slot[slot]));
            else if (known.Slots[slot] == Number)
                line += ' ' + std::to_string(slot) + '=' + std::to_string(intptr_t(notice.Slot[slot]));
        }
    }
    WriteLine(line);
}

void VelNoticesMark()
{
    WriteLine("mark");
}

void VELUnload()
{
    WriteLine("unload");
}

} // extern "C"
