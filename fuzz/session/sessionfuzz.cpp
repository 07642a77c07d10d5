#include "options/inifile.h"
#include "platform/descfile.h"
#include "queue/controlfile.h"
#include "queue/sessionline.h"
#include "queue/urllist.h"

#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

// The first byte chooses the reader; the rest is its input.
namespace {

// What a loaded line holds must come back the same when it is saved and loaded again.
void SessionLines(const QByteArray &input)
{
    for (QByteArray text : input.split('\n')) {
        if (text.endsWith('\r'))
            text.chop(1);
        const std::optional<TSessionLine> line = TSessionLine::Parse(text);
        if (!line)
            continue;
        line->UploadPath();
        const std::optional<TSessionLine> again = TSessionLine::Parse(line->Format());
        if (!again)
            __builtin_trap();
        TransferParams a = line->Params, b = again->Params;
        a.Reserved1 = a.Reserved2 = b.Reserved1 = b.Reserved2 = 0;   // reals keep 15 digits
        if (a != b || again->Kind != line->Kind || again->FileName != line->FileName
            || again->DestDir != line->DestDir || again->URL != line->URL
            || again->Description != line->Description || again->State != line->State)
            __builtin_trap();
    }
}

// Input: "name\tdescription\turl\n" then the description file. With a description the file
// keeps its lines and gains one at most; without one it stays as it was or loses one line.
void DescriptionFile(const QByteArray &input)
{
    const qsizetype eol = input.indexOf('\n');
    const QList<QByteArray> args = input.left(eol < 0 ? 0 : eol).split('\t');
    const QByteArray content = eol < 0 ? input : input.mid(eol + 1);
    const QString name = QString::fromUtf8(args.value(0));
    QString description = QString::fromUtf8(args.value(1));
    const QByteArray out = TDescFile::Modified(content, name, description, QString::fromUtf8(args.value(2)));
    const qsizetype lines = content.isEmpty() ? 0 : content.count('\n') + (content.endsWith('\n') ? 0 : 1);
    const qsizetype outLines = out.count('\n');
    description.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).replace(QChar(7), QLatin1Char(' '));
    if (description.trimmed().isEmpty()) {
        if (out != content && (outLines != lines - 1 || !(out.isEmpty() || out.endsWith("\r\n"))))
            __builtin_trap();
    } else if (!out.endsWith("\r\n") || outLines < lines || outLines > lines + 1) {
        __builtin_trap();
    }
}

// Every line splits into a URL and, when it names one, an absolute destination after the URL.
void ControlFile(const QByteArray &input)
{
    for (const QByteArray &line : input.split('\n')) {
        const TControlFile::TEntry entry = TControlFile::ParseLine(TControlFile::Downloads, line);
        if (!entry.Value.isEmpty() && !entry.Value.startsWith(QLatin1Char('/')))
            __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Protected passwords need a key: one of its own, in a directory that goes away with the run.
    static QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0: SessionLines(input); break;
    case 1: DescriptionFile(input); break;
    case 2: ControlFile(input); break;
    case 3:
        for (int format = TUrlList::Descriptions; format <= TUrlList::PlainUrls; ++format)
            TUrlList::Parse(input, TUrlList::TFormat(format));
        break;
    }
    return 0;
}
