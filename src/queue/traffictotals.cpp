/*
 * Reads and writes the two lifetime byte counters as one 16-byte little-endian file. Load zeroes
 * both first, so a file that is missing, unreadable or short leaves 0 and 0. Save writes through
 * QSaveFile and reports success only when all 16 bytes were written and committed.
 */
#include "queue/traffictotals.h"

#include "platform/paths.h"
#include "platform/privatefiles.h"
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

QString TTrafficTotals::DefaultPath()
{
    return VelPaths::ProgramPath(QStringLiteral(".rtr"));
}

void TTrafficTotals::Load(const QString &path)
{
    TotalReceived = TotalSent = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.read(16);
    if (data.size() < 16)
        return;
    TotalReceived = qFromLittleEndian<quint64>(data.constData());
    TotalSent = qFromLittleEndian<quint64>(data.constData() + 8);
}

bool TTrafficTotals::Save(const QString &path) const
{
    char data[16];
    qToLittleEndian(TotalReceived, data);
    qToLittleEndian(TotalSent, data + 8);
    QSaveFile file(path);
    return PrivateFiles::Open(file) && file.write(data, 16) == 16 && file.commit();
}
