#pragma once
#include <QFileDevice>
#include <QString>

// The per-user site storage is readable by its owner only: directories 0700, files 0600.
namespace PrivateFiles {

inline constexpr QFileDevice::Permissions FileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions DirMode = FileMode | QFileDevice::ExeOwner;

// Makes dir and its missing parents, each new one with DirMode. False when dir is not a
// directory afterwards.
bool MakePath(const QString &dir);

} // namespace PrivateFiles
