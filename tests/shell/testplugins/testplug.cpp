// One test plug-in, built in several variants: PLUG is its name, and HAS_... choose its entries.
#include "recorder.h"
#include "velmora/velplug.h"

#include <stdexcept>
#include <string>

namespace {
// Each record begins with the variant's name and a space, so lines from several plug-ins in one
// list can be told apart.
void Record(const std::string &what)
{
    TestPlugRecord((std::string(PLUG) + ' ' + what).c_str());
}
} // namespace

extern "C" {

#ifdef HAS_VIS
const char *RunVelVis(void *application)
{
    // The application pointer is read as a C string, so callers must pass text.
    Record(std::string("vis ") + static_cast<const char *>(application));
    return PLUG " window";
}
#endif

#ifdef HAS_NONVIS
const char *RunVelNonVis(VelWindowId mainWindow)
{
    Record("nonvis " + std::to_string(mainWindow));
    return PLUG;
}
#endif

#ifdef HAS_NOTIFY
void VELNotify(uint32_t code, VelNotice notice)
{
#ifdef THROWS
    // Throws before anything is recorded, so a throwing variant leaves no notice line.
    throw std::runtime_error("notice refused by " PLUG);
#endif
    // Records the code, the URL slot as text and the number slot cast back to an integer.
    Record("notice " + std::to_string(code) + ' ' + reinterpret_cast<const char *>(notice.Slot[VEL_SLOT_URL]) + ' '
           + std::to_string(intptr_t(notice.Slot[VEL_SLOT_NUMBER])));
}
#endif

#ifdef HAS_UNLOAD
void VELUnload()
{
    Record("unload");
}
#endif

void CmdOne()
{
    Record("one");
}

void CmdTwo()
{
    Record("two");
}
}
