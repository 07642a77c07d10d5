#pragma once
#include <QString>

// Per-user FTP settings shared by velmdi and velconv.

// The logon name of the current user; when the system reports none, the fallback name from
// the settings (VelSettings::FallbackUser; one not usable as a directory name gives the default).
QString StorageUserName();
// HomeDir()/ftpcache/<StorageUserName()>, created on demand (mode 0700); no trailing "/".
QString StorageRoot();
// The password of anonymous logins, an address in e-mail form (VelSettings::AnonymousPassword).
QString DefaultAnonymousPassword();
