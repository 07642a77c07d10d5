/*
 * Builds a throwaway certificate authority and server certificates by running openssl in the
 * temporary directory, so the relative file names in the arguments land there. Make must succeed
 * before Issue, which signs with ca.pem and ca.key.
 */
#include "peers/testca.h"

#include <QFile>
#include <QProcess>

bool TTestCa::Run(const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(FDir.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    // A time-out, a crash or a non-zero exit code all count as failure.
    if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    // Error() then holds the command line and openssl's merged output, ready for a test's failure
    // message.
    FError = QStringLiteral("openssl ") + args.join(QLatin1Char(' ')) + QStringLiteral(": ") + QString::fromUtf8(p.readAll());
    return false;
}

bool TTestCa::Make()
{
    // EC keys: made in milliseconds.
    return Run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Velmora Test CA",
                "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

bool TTestCa::Issue(const QString &name, const QString &altNames)
{
    QFile ext(Path(name + QStringLiteral(".ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" + altNames.toUtf8() + "\n");
    ext.close();
    // A key and request are made first, then signed by the CA with the extensions from the .ext
    // file. The signing step runs only if the first step succeeded.
    return Run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", name + ".key",
                "-out", name + ".csr", "-subj", "/CN=" + name})
        && Run({"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", name + ".pem", "-days", "2", "-extfile", name + ".ext"});
}
