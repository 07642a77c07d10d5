#pragma once
#include "shell/logurls.h"

#include <QWidget>
#include <functional>

class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;

// "Log View": the log of one transfer, with the strings in it that look like addresses, which
// the user can copy. A window of its own (own task bar button), hidden while it shows no job;
// while it shows one, that job's new log lines are appended as they come.
class TLogForm : public QWidget
{
    Q_OBJECT
public:
    explicit TLogForm(QWidget *parent = nullptr);
    ~TLogForm() override;

    // The transfer tag of the job shown; 0 while hidden.
    int Tag() const { return FTag; }
    // Shows the log of the job with tag, scrolled to its end.
    void ShowLog(int tag, const QStringList &lines);
    // A new log line of the job with tag; kept only while that job is shown.
    void AddLine(int tag, const QString &line);

    // The lines shown, one per line of the view.
    QStringList Lines() const;
    QStringList Strings() const { return FUrls.Strings(); }

    // "Copy to clipboard": the clipboard monitor is told what to take the copy for.
    std::function<void(const QString &text)> OnLastClipboardText;
    void CopyClick();

protected:
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void Append(const QString &text);
    void SavePlacement();

    int FTag = 0;
    bool FPlaced = false;
    TLogUrls FUrls;
    QPlainTextEdit *LogView;
    QListWidget *ListBox1;
    QPushButton *CloseButton;
    QMenu *ListMenu;
};
