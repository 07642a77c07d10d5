#pragma once
#include <QString>

// Whether a file name matches a mask of "*" (any run of characters) and "?" (any one),
// without regard to case; every other character stands for itself. "*.*" is every file,
// with or without a dot in its name.
bool MatchesFileMask(const QString &name, const QString &mask);
