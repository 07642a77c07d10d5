#include "ftp/ftpreplyassembler.h"

void TFtpReplyAssembler::Clear()
{
    FLines.Clear();
    FMultiLine = false;
    FCode.clear();
}

bool TFtpReplyAssembler::NextReply(QByteArray *line)
{
    QByteArray l;
    while (FLines.NextLine(&l)) {
        if (FMultiLine && !(l.size() >= 4 && l.startsWith(FCode) && l.at(3) == ' '))
            continue;
        if (l.size() >= 4 && l.at(3) == '-') {
            FMultiLine = true;
            FCode = l.left(3);
            continue;
        }
        FMultiLine = false;
        *line = l;
        return true;
    }
    return false;
}
