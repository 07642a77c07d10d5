#pragma once
#include <QString>

// The working folder for files fetched only to be viewed or run. Each process makes its own
// under $XDG_RUNTIME_DIR when that is private to the user, else under the system's temporary
// folder, with an unpredictable name and mode 0700. Its files are deleted at close, so a
// folder that has become a link or someone else's is never used: a new one is made instead.
namespace VelWorkDir {

// The folder, made on first use; empty when none can be made.
QString Path();
// Makes the folder when missing; false when none can be made.
bool Ensure();
// Deletes every file (not sub-folders) in it, and the folder itself when that leaves it empty;
// returns how many files were deleted.
int Empty();

} // namespace VelWorkDir
