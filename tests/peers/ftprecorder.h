/*
 * Hooks the callbacks of a TMFtp to lambdas that append to the recorder's public lists. A test
 * drives the client and then checks Events, Infos, Asked and Readies. Events keeps one short text
 * per notification, in arrival order. Infos keeps every info pair, including the per-line kinds
 * left out of Events. Questions from the client are answered from Answers, so a test must fill it
 * before the question comes.
 */
#pragma once
#include "ftp/mftp.h"

#include <QMap>
#include <QStringList>

// Records what a TMFtp tells its owner, in order, as short texts ("ready", "error:26",
// "info:1:Disconnected", ...), and answers its questions from a table.
class TFtpRecorder
{
public:
    // The lambdas capture this, so the recorder must stay alive at the same address for as long as
    // ftp may still call them.
    explicit TFtpRecorder(TMFtp &ftp)
    {
        ftp.OnFtpInfo = [this](FtpInfo info, const QString &text) {
            Infos.append({info, text});
            // Replies, commands, data and listing lines go to Infos only. This keeps Events a
            // short sequence that Has and From can match against.
            if (info != infoReply && info != infoCommand && info != infoData && info != infoListingLine)
                Events.append(QStringLiteral("info:%1:%2").arg(int(info)).arg(text));
        };
        ftp.OnFtpError = [this](FtpError error, const QString &) { Events.append(QStringLiteral("error:%1").arg(int(error))); };
        ftp.OnFtpNeedInfo = [this](TMFtpInfoNeeded need, QString &value) {
            Asked.append(need);
            // When Answers has no entry for the question, value keeps what the client already put
            // in it, so an unanswered question leaves the client's default unchanged.
            value = Answers.value(need, value);
        };
        // add(name) returns a callback that appends that fixed text. The pointer is kept, so name
        // must outlive the recorder, as the string literals below do.
        auto add = [this](const char *name) { return [this, name] { Events.append(QLatin1String(name)); }; };
        ftp.OnFtpReady = [this] {
            ++Readies;
            Events.append(QStringLiteral("ready"));
        };
        ftp.OnFtpQuit = add("quit");
        ftp.OnAborted = add("aborted");
        ftp.OnLoggedIn = add("loggedin");
        ftp.OnDirectoryChanged = add("dirchanged");
        ftp.OnDirectoryCreated = add("dircreated");
        ftp.OnDirectoryDeleted = add("dirdeleted");
        ftp.OnFileDeleted = add("filedeleted");
        ftp.OnFileRenamed = add("renamed");
        ftp.OnListingDone = add("listed");
        ftp.OnFileReceived = add("received");
        ftp.OnFileStored = add("stored");
    }

    bool Has(const QString &event) const { return Events.contains(event); }
    // Texts of one kind of info, in order.
    QStringList InfoTexts(FtpInfo kind) const
    {
        QStringList out;
        for (const auto &[info, text] : Infos)
            if (info == kind)
                out.append(text);
        return out;
    }
    // The events from the first occurrence of `from` on.
    QStringList From(const QString &from) const
    {
        const qsizetype i = Events.indexOf(from);
        // For example, Events ["ready", "error:26", "quit"] with from "error:26" gives
        // ["error:26", "quit"]. A text that never occurred gives an empty list.
        return i < 0 ? QStringList() : Events.mid(i);
    }
    void Clear()
    {
        Events.clear();
        Infos.clear();
        Asked.clear();
        Readies = 0;
    }

    QStringList Events;
    QList<QPair<FtpInfo, QString>> Infos;
    QList<TMFtpInfoNeeded> Asked;
    QMap<TMFtpInfoNeeded, QString> Answers;
    int Readies = 0;
};
