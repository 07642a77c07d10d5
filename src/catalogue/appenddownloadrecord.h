#pragma once
#include <QString>

// The default category of the downloaded-files catalogue: "Downloaded files" in the home directory.
QString DefaultCategoryDir();

// Appends (path, url) to veldl.lst / veldl.url of the default category, first cutting or
// padding the URL lines to the number of path lines. False with errorText set when the files
// could not be written, or when path or url holds a line break (it would shift every later
// record out of line with its URL).
bool AppendDownloadRecord(const QString &path, const QString &url, QString *errorText = nullptr);
