#pragma once
#include <QList>
#include <QString>

// The columns of one listed entry besides its name.
struct TMFtpFileInfo
{
    QString Attributes;
    QString Date;
    QString Size;
    QString Link;
    QString Description;  // kept and cached, never filled by this program
    QString Extra;        // kept in step, always empty
};

// The other columns of a name list, entry for entry in the same order.
class TMFtpFileInfoList
{
public:
    // Column numbers as callers pass them.
    enum { colExtra = -1, colAttributes = 0, colDate = 1, colSize = 2, colLink = 3, colDescription = 4 };

    void Add(const QString &attributes, const QString &date, const QString &description, const QString &link,
             const QString &size);
    // Empty for an index or column out of range.
    QString Get(qsizetype index, int column) const;
    // Does nothing for an index or column out of range.
    void Put(qsizetype index, int column, const QString &text);
    void Clear();
    qsizetype Count() const { return FEntries.size(); }

private:
    QList<TMFtpFileInfo> FEntries;
};
