/*
 * Holds the non-name columns of a listing, one entry per listed name in the same order, and lets
 * callers read or write a single column by its number; Column turns that number into a pointer to
 * the matching field, and an out-of-range index or unknown column gives an empty string on read
 * and no change on write.
 */
#include "ftp/mftpfileinfolist.h"

namespace {
// Works for a const and a mutable entry alike.
template <typename Info>
auto Column(Info &info, int column) -> decltype(&info.Extra)
{
    switch (column) {
    case TMFtpFileInfoList::colExtra: return &info.Extra;
    case TMFtpFileInfoList::colAttributes: return &info.Attributes;
    case TMFtpFileInfoList::colDate: return &info.Date;
    case TMFtpFileInfoList::colSize: return &info.Size;
    case TMFtpFileInfoList::colLink: return &info.Link;
    case TMFtpFileInfoList::colDescription: return &info.Description;
    default: return nullptr;
    }
}
} // namespace

void TMFtpFileInfoList::Add(const QString &attributes, const QString &date, const QString &description,
                            const QString &link, const QString &size)
{
    // The braces follow the struct's field order, not the parameter order, so size and description
    // trade places here; Extra starts empty.
    FEntries.append({attributes, date, size, link, description, QString()});
}

QString TMFtpFileInfoList::Get(qsizetype index, int column) const
{
    if (index < 0 || index >= FEntries.size())
        return QString();
    // Column gives nullptr for a number outside colExtra..colDescription (for example 5), which
    // reads as empty.
    const QString *text = Column(FEntries[index], column);
    return text ? *text : QString();
}

void TMFtpFileInfoList::Put(qsizetype index, int column, const QString &text)
{
    if (index < 0 || index >= FEntries.size())
        return;
    if (QString *target = Column(FEntries[index], column))
        *target = text;
}

void TMFtpFileInfoList::Clear()
{
    FEntries.clear();
}
