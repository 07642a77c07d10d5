/*
 * Needed asks only when all three conditions hold; Text uses singular wording for one download,
 * e.g. 3 gives "3 downloads are running".
 */
#include "shell/quitquestion.h"

bool TQuitQuestion::Needed(int running, TCloser closer, bool askOption)
{
    return running > 0 && closer == TCloser::User && askOption;
}

QString TQuitQuestion::Text(int running)
{
    return running == 1 ? QStringLiteral("1 download is running. Quit and resume it next time?")
                        : QStringLiteral("%1 downloads are running. Quit and resume them next time?").arg(running);
}
