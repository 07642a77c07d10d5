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

// The queue log: every Addline of the program becomes a line with date, time and description,
// shown or not by the "Log settings" check boxes as they read at that moment. Lines of kinds
// 4..7 name a job by its URL and carry its row, so a double click can select it.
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

    // Every line, shown or not, goes to the plug-ins (notice 32778: text and kind) through this.
    std::function<void(int kind, const QString &text)> OnLineAdded;

    void Addline(int kind, const QString &text) override;
    void Clear();
    // Tells the views about every line held back so far.
    void Flush();
    static int Colour(int kind);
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
        int Kind = 0;
        bool Clickable = false;
    };

    bool Shown(int kind) const;
    // "URL,message" of a job line: its URL and its message.
    std::pair<QString, QString> SplitJobText(const QString &text) const;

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
