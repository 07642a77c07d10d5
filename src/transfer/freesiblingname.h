#pragma once
#include <QString>

// The first name "name (n).ext" (n = 1, 2, ...) that is free in the directory of path, for a
// download that must not write over a different file already there. A name without an
// extension gets the number at its end; a leading dot is part of the name, not an extension.
QString FreeSiblingName(const QString &path);
