#pragma once
#include <QString>

// The working directory for files fetched only to be viewed or run ("veltemp" under the system
// temp directory). It is private to the user (…/veltemp-<uid>, mode 0700) because its files
// are deleted at close: a directory there that someone else made or redirected is never used.
namespace VelWorkDir {

QString Path();
// Creates the directory when missing; false when it cannot be made or is not safely ours.
bool Ensure();
// Deletes every file (not sub-directories) in it; returns how many were deleted.
int Empty();

} // namespace VelWorkDir
