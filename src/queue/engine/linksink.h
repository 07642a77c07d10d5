#pragma once
#include <QString>

// Where completed downloads that asked for it go for link extraction (the extracted-links window).
class TLinkSink
{
public:
    virtual ~TLinkSink() = default;
    virtual void ExtractLinks(const QString &url, const QString &localPath) = 0;
};
