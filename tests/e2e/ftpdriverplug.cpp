// A test plug-in that drives one FTP client window through VELPostMessage the way a plug-in
// author would: it opens a window once the plug-ins run, fills in the window whose creation it
// hears of with the server named by $VELMORA_TEST_FTP_SERVER and the folder /pub, connects,
// and closes the window after its first listing.
#include "velmora/velplug.h"

#include <cstdlib>
#include <string>

namespace {
bool gStarted = false;
VelWindowId gWindow = 0;
bool gClosing = false;

void Post(const std::string &line)
{
    VELPostMessage(line.c_str());
}
} // namespace

extern "C" {

const char *RunVelNonVis(VelWindowId)
{
    return "FTP client driver";
}

void VELNotify(uint32_t code, VelNotice notice)
{
    const char *server = std::getenv("VELMORA_TEST_FTP_SERVER");
    if (!server)
        return;
    if (code == 32757 && !gStarted) {
        gStarted = true;
        Post("VEL_START_FTPCLI 1");
    } else if (code == 32766 && !gWindow) {
        gWindow = notice.Slot[VEL_SLOT_WINDOW];
        const std::string id = std::to_string(gWindow);
        // server, user, password (empty: anonymous), tries, pause, local folder (empty: kept), remote folder
        Post("VEL_FTPCLI_SETPARAMS " + id + " =" + server + " = = 3 1 = =%2Fpub");
        Post("VEL_FTPCLI_CONNECT " + id);
    } else if (code == 32771 && notice.Slot[VEL_SLOT_WINDOW] == gWindow && !gClosing) {
        gClosing = true;
        Post("VEL_FTPCLI_CLOSE " + std::to_string(gWindow));
    }
}

void VELUnload()
{
}

} // extern "C"
