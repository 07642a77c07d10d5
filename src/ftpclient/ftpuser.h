#pragma once
#include <QString>

// Per-user FTP settings shared by velmdi and velconv.

// velmdi.ini keys of those settings.
inline constexpr char FallbackUserSection[] = "sitelist";
inline constexpr char FallbackUserKey[] = "fallback_user";
inline constexpr char FallbackUserDefault[] = "velmora";
inline constexpr char AnonPasswordSection[] = "Options";
inline constexpr char AnonPasswordKey[] = "AnonPassword";
inline constexpr char AnonPasswordDefault[] = "velmora@example.com";

// The logon name of the current user; when the system reports none, the fallback name from
// velmdi.ini (one that is not usable as a directory name gives the default).
QString StorageUserName();
// HomeDir()/ftpcache/<StorageUserName()>, created on demand (mode 0700); no trailing "/".
QString StorageRoot();
// The password of anonymous logins, an address in e-mail form.
QString DefaultAnonymousPassword();
