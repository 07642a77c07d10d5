#pragma once
#include <QFile>
#include <QString>

// Opens file as mode asks. A file written is never reached through a link at its name, which
// would send a download into a file elsewhere (one planted there by another user, say).
// False with the reason in *error.
bool OpenLocalFile(QFile &file, QIODevice::OpenMode mode, QString *error);
