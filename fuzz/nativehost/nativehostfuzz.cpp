#include "browserhost/nativehost.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

// The input is what a browser writes to the host's stdin, fed in two pieces cut where its first
// byte says. Every answer is a framed JSON object with "ok"; every line handed to velmdi reads
// back into a request with only http, https and ftp URLs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const qsizetype cut = qMin<qsizetype>(data[0], bytes.size());
    TNativeHost::TSeams seams;
    seams.Send = [](const QString &line) {
        if (line == QLatin1String("VEL_BROWSER_PING"))
            return false;
        QStringList words = QString::fromUtf8(line.toUtf8().trimmed()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString name = words.takeFirst();
        const auto request = TBrowserRequest::FromMessage(name, words);
        if (!request || request->Urls.isEmpty())
            __builtin_trap();
        for (const QString &url : request->Urls)
            if (!TBrowserRequest::DownloadUrl(url) || url.contains(QLatin1Char(' ')))
                __builtin_trap();
        if (request->FileName.contains(QLatin1Char('/')) || request->FileName.startsWith(QLatin1Char('.')))
            __builtin_trap();
        return true;
    };
    seams.StartVelmdi = [] { return false; };
    seams.MaxLine = 1 << 20;
    TNativeHost host(seams, true, QStringLiteral("1"));
    QByteArray out = host.Feed(bytes.left(cut));
    out += host.Feed(bytes.mid(cut));
    out += host.Finish();

    TNativeFrameReader reader;
    reader.Feed(out);
    for (auto frame = reader.Next(); frame.Status != TNativeFrameReader::TStatus::NeedMore; frame = reader.Next()) {
        const QJsonDocument answer = QJsonDocument::fromJson(frame.Body);
        if (frame.Status != TNativeFrameReader::TStatus::Message || !answer.isObject()
            || !answer.object().value(QStringLiteral("ok")).isBool())
            __builtin_trap();
    }
    if (reader.Pending())
        __builtin_trap();
    return 0;
}
