#pragma once
#include <QString>

// Whether closing the program asks first: only while downloads run, only when the user closes
// it (a stop request from the system or the session's end never waits for an answer), and not
// once the user said "Do not ask again".
class TQuitQuestion
{
public:
    enum class TCloser { User, StopRequest };

    static bool Needed(int running, TCloser closer, bool askOption);
    static QString Text(int running);
    // Where "Do not ask again" is kept (velmdi.ini).
    static QString Section() { return QStringLiteral("setup"); }
    static QString Key() { return QStringLiteral("ask_quit_while_running"); }
};
