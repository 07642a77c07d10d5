/*
 * Gives an object a number on its first request and stores it as a dynamic property, so later
 * calls return the same number.
 */
#include "platform/windowid.h"

#include <QObject>
#include <QVariant>

namespace {
const char *const kProperty = "velWindowId";
quintptr gLastId = 0;
} // namespace

quintptr VelWindowIds::Of(QObject *window)
{
    if (!window)
        return 0;
    const QVariant id = window->property(kProperty);
    if (id.isValid())
        return id.value<quintptr>();
    window->setProperty(kProperty, QVariant::fromValue(++gLastId));
    return gLastId;
}
