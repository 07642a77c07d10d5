#include "options/altdirs.h"

#include "platform/paths.h"
#include "platform/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

QString TAltDirs::FileName()
{
    return VelPaths::ProgramPath(QStringLiteral(".dirs"));
}

QString TAltDirs::NormalForm(const QString &dir)
{
    const QString trimmed = dir.trimmed();
    if (trimmed.isEmpty())
        return QString();
    return VelPaths::WithSlash(QDir::cleanPath(trimmed));
}

void TAltDirs::Load(const QString &path)
{
    FDirs.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        const QString dir = NormalForm(QString::fromUtf8(file.readLine()));
        if (!dir.isEmpty())
            FDirs << dir;
    }
}

bool TAltDirs::Save(const QString &path) const
{
    QSaveFile file(path);
    if (!PrivateFiles::Open(file))
        return false;
    for (const QString &dir : FDirs)
        file.write(dir.toUtf8() + "\n");
    return file.commit();
}

TAltDirs::TAddResult TAltDirs::Add(const QString &dir)
{
    const QString normal = NormalForm(dir);
    if (normal.isEmpty())
        return TAddResult::Empty;
    if (FDirs.contains(normal))
        return TAddResult::AlreadyListed;
    if (!QDir().mkpath(normal))
        return TAddResult::NotCreated;
    FDirs << normal;
    return TAddResult::Added;
}

void TAltDirs::Replace(const QList<int> &rows, const QString &dir)
{
    const QString normal = NormalForm(dir);
    if (normal.isEmpty())
        return;
    for (int row : rows)
        if (Valid(row))
            FDirs[row] = normal;
}

void TAltDirs::Delete(int row)
{
    if (Valid(row))
        FDirs.removeAt(row);
}

int TAltDirs::MoveUp(int row)
{
    if (!Valid(row) || row == 0)
        return row;
    FDirs.swapItemsAt(row, row - 1);
    return row - 1;
}

int TAltDirs::MoveDown(int row)
{
    if (!Valid(row) || row == FDirs.size() - 1)
        return row;
    FDirs.swapItemsAt(row, row + 1);
    return row + 1;
}

QString TAltDirs::NextDirectory(const QString &currentDir) const
{
    const int at = FDirs.indexOf(NormalForm(currentDir));
    if (at < 0)
        return FDirs.value(0);
    return FDirs.value(at + 1);
}
