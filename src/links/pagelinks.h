#pragma once
#include <QList>
#include <QStringList>

// What the links window shows for the selected pages: their web links and e-mail addresses,
// each sorted and once.
struct TPageLinks
{
    QStringList Links;
    QStringList Emails;

    // pages: the pages' lists, the page URL first (it is not shown).
    static TPageLinks Of(const QList<QStringList> &pages);
};
