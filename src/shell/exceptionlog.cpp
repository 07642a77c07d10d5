/*
 * Writes failures into the ".err" file. Guard and the process handlers catch an exception, a fatal
 * Qt message or a terminate, FormatEntry turns it into lines with the time and the sender's object
 * tree, and Append adds those lines to the file. The previously installed handlers are kept and
 * still called after the entry is written.
 */
#include "shell/exceptionlog.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/privatefiles.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

namespace {
QtMessageHandler gPreviousHandler = nullptr;
std::terminate_handler gPreviousTerminate = nullptr;

QString Demangle(const char *name)
{
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer and status 0 on success; on failure the raw mangled
    // name is kept, and free accepts the null it may then return.
    char *plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString result = QString::fromLatin1(status == 0 && plain ? plain : name);
    std::free(plain);
    return result;
}

QString ClassOf(const QObject *object)
{
    return QString::fromLatin1(object->metaObject()->className());
}

// Walks parent links up to the object with no parent, which the log reports as the owner.
const QObject *Outermost(const QObject *object)
{
    while (object->parent())
        object = object->parent();
    return object;
}

void LogCurrentException(const QObject *sender)
{
    // Must run while an exception is being handled: the bare throw rethrows it so its type can be
    // caught. A std::exception gives class and message, anything else only its type name.
    try {
        throw;
    } catch (const std::exception &e) {
        TExceptionLog::Append(TExceptionLog::FormatEntry(TClock::Now(), sender, Demangle(typeid(e).name()),
                                                         QString::fromLocal8Bit(e.what()), quintptr(&e)));
    } catch (...) {
        const std::type_info *type = abi::__cxa_current_exception_type();
        TExceptionLog::Append(TExceptionLog::FormatEntry(TClock::Now(), sender,
                                                         type ? Demangle(type->name()) : QStringLiteral("unknown"),
                                                         QString(), 0));
    }
}

void MessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A fatal message is written before chaining on, since the previous handler may end the
    // process.
    if (type == QtFatalMsg)
        TExceptionLog::Append(TExceptionLog::FormatEntry(TClock::Now(), nullptr, QStringLiteral("QtFatalMsg"), message, 0));
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
}

void TerminateHandler()
{
    // Terminate can be reached without an active exception, hence the plain "std::terminate"
    // entry.
    if (std::current_exception())
        LogCurrentException(nullptr);
    else
        TExceptionLog::Append(TExceptionLog::FormatEntry(TClock::Now(), nullptr, QStringLiteral("std::terminate"),
                                                         QString(), 0));
    if (gPreviousTerminate)
        gPreviousTerminate();
    // Reached only if the previous terminate handler returns, which a terminate handler must not
    // do.
    std::abort();
}
} // namespace

QString TExceptionLog::FileName()
{
    return VelPaths::ProgramPath(QStringLiteral(".err"));
}

QStringList TExceptionLog::FormatEntry(const QDateTime &when, const QObject *sender, const QString &exceptionClass,
                                       const QString &message, quintptr address)
{
    const QString stamp = when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QStringList lines;
    if (sender)
        lines << stamp + QStringLiteral("  ") + ClassOf(sender) + QStringLiteral(" caused   ") + exceptionClass
                     + QStringLiteral("  ") + message;
    else
        lines << stamp + QStringLiteral("  ") + exceptionClass + QStringLiteral("  ") + message;
    lines << QStringLiteral("Detailed information:");
    // The address is cut to 32 bits and printed as 8 upper-case hex digits, e.g. 0x1a2b gives
    // "00001A2B".
    lines << QStringLiteral("\tException addr:")
                 + QStringLiteral("%1").arg(quint32(address), 8, 16, QLatin1Char('0')).toUpper();
    if (!sender)
        return lines;
    lines << QStringLiteral("\tComponent name:") + sender->objectName();
    // Owner lines appear only for an object with a parent; the immediate parent's lines are added
    // only for widgets.
    if (sender->parent()) {
        const QObject *owner = Outermost(sender);
        lines << QStringLiteral("\tComponent owner classname:") + ClassOf(owner);
        lines << QStringLiteral("\tComponent owner name:") + owner->objectName();
        if (sender->isWidgetType()) {
            lines << QStringLiteral("\tComponent parent classname:") + ClassOf(sender->parent());
            lines << QStringLiteral("\tComponent parent name:") + sender->parent()->objectName();
        }
    }
    return lines;
}

bool TExceptionLog::Guard(const QObject *sender, const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (...) {
        LogCurrentException(sender);
        return false;
    }
}

void TExceptionLog::Append(const QStringList &lines)
{
    QFile file(FileName());
    // Opened for each entry and closed when file leaves scope; if it cannot be opened the entry is
    // dropped.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, PrivateFiles::FileMode))
        return;
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

void TExceptionLog::InstallProcessHandlers()
{
    gPreviousHandler = qInstallMessageHandler(MessageHandler);
    gPreviousTerminate = std::set_terminate(TerminateHandler);
}
