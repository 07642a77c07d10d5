#pragma once
#include "queue/queuesinks.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <functional>
#include <utility>
#include <vector>

class QTimer;
class TIniFile;
class TQueue;

// The queue log: every line of the program becomes a line with date, time and description,
// shown or not by the "Log settings" check boxes as they read at that moment. A job's line
// carries its row, so a double click can select it.
// Lines reach the views at a human rate: a line after a quiet spell at once, a stream of them
// in batches at most every RefreshMs.
class TQueueLogModel : public QAbstractTableModel, public TQueueLog
{
public:
    // Colours by kind: an RGB value, or WindowText for the platform's window text colour.
    static constexpr int WindowText = -1;
    enum TRole { KindRole = Qt::UserRole, ColourRole, ClickableRole };
    static constexpr int RefreshMs = 100;

    // settings: velmdi.ini, [Options\ToptionsWndLogChecks]; may be null (every kind shown).
    TQueueLogModel(const TQueue *queue, const TIniFile *settings, QObject *parent = nullptr);

    // Every line, shown or not, goes to the plug-ins (notice 32778: text and kind) through this;
    // a job's line as its URL, a comma and the message.
    std::function<void(TLogKind kind, const QString &text)> OnLineAdded;

    void Addline(TLogKind kind, const QString &text) override;
    void JobLine(TLogKind kind, int row, const QString &url, const QString &message) override;
    void Clear();
    // Tells the views about every line held back so far.
    void Flush();
    static int Colour(TLogKind kind);
    // The job a line names: its row, or -1 when the line names none or the row is gone.
    int JobRow(int line) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct TLine
    {
        QString Date, Time, Description;
        TLogKind Kind = TLogKind::Error;
        bool Clickable = false;
    };

    bool Shown(TLogKind kind) const;
    void Append(TLogKind kind, const QString &description, bool clickable);

    const TQueue *FQueue;
    const TIniFile *FSettings;
    std::vector<TLine> FLines;
    int FShown = 0;   // the lines the views were told of; the rest wait for the next batch
    QTimer *FRefresh;
    QElapsedTimer FLastRefresh;
    // The date and time texts of the second the last line came in: lines of one second share
    // them, as reading the local time costs more than the rest of a line.
    qint64 FStampSecond = -1;
    QString FStampDate, FStampTime;
};
