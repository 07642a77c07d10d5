#pragma once
#include <QString>
#include <QStringList>
#include <memory>

// velmdi.ini and the other ini files of the program, with Windows ini semantics: section and
// key names compared without regard to case (the first spelling written is kept), a missing
// key gives the reader's default, booleans written "True"/"False" and read without case.
// The file is read whole on construction (unreadable or binary input gives what could be
// read, never a crash) and written atomically by UpdateFile (temp file, fsync, rename).
// Writing replays this object's changes onto the file as it is on disk then, so holders of the
// same file that change different keys do not undo each other; the destructor writes what is
// still pending. Names that the format cannot hold (a key with "=", line breaks) are not stored;
// line breaks inside values become spaces; lines longer than 1 MiB are skipped when reading.
class TIniFile
{
public:
    explicit TIniFile(const QString &path);
    ~TIniFile();
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    QString FileName() const;

    // Replaces the contents by the parsed bytes (nothing is written) / the contents as file text.
    void LoadBytes(const QByteArray &bytes);
    QByteArray ToBytes() const;

    QString ReadString(const QString &section, const QString &key, const QString &def = QString()) const;
    int ReadInteger(const QString &section, const QString &key, int def = 0) const;
    bool ReadBool(const QString &section, const QString &key, bool def = false) const;
    double ReadFloat(const QString &section, const QString &key, double def = 0) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void WriteFloat(const QString &section, const QString &key, double value);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    void DeleteKey(const QString &section, const QString &key);
    void EraseSection(const QString &section);
    QStringList ReadSections() const;
    QStringList ReadSection(const QString &section) const;   // key names in file order

    // A string list kept in a section of its own: Count and Item0, Item1, ...
    QStringList ReadList(const QString &section) const;
    void WriteList(const QString &section, const QStringList &lines);

    // Passwords: written encrypted with the per-user key (see protectedvalue.h); a value that
    // is not in the protected form is returned as it stands (plain text of older files).
    QString ReadProtected(const QString &section, const QString &key, const QString &def = QString()) const;
    void WriteProtected(const QString &section, const QString &key, const QString &value);

    // Writes the file if anything changed. False when it could not be written (the old file stays).
    bool UpdateFile();

private:
    struct TData;
    std::unique_ptr<TData> d;
};

// The stored-property key of a control: control name, "_", property ("DlActive" + "Value").
inline QString StoredKey(const QString &control, const QString &property)
{
    return control + QLatin1Char('_') + property;
}
