#pragma once
#include <QFileDevice>
#include <QString>
#include <QStringList>

class QSaveFile;

// The program's own files (its home: sessions, settings, catalogue, site storage) are readable
// by their owner only: directories 0700, files 0600. They hold URLs with passwords.
namespace PrivateFiles {

inline constexpr QFileDevice::Permissions FileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions DirMode = FileMode | QFileDevice::ExeOwner;

// Makes dir and its missing parents, each new one with DirMode. False when dir is not a
// directory afterwards.
bool MakePath(const QString &dir);
// Opens file for writing; what it commits has FileMode, whatever it replaces.
bool Open(QSaveFile &file);
// Takes every group and other permission from dir and all below it (links are not followed):
// what was made before files were private. The paths that changed. Never touches the user's
// home directory or one above it.
QStringList Tighten(const QString &dir);

} // namespace PrivateFiles
