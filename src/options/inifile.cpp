/*
 * Keeps one ini file as ordered sections of ordered entries, each with a hash from case-folded
 * name to position, and answers every read from that parsed copy. Each change is applied to the
 * copy at once and also logged as an operation. UpdateFile reads the file again as it is on disk,
 * replays the log onto that fresh parse, and replaces the file through a synced temp file and a
 * rename. Only after that succeeds does the merged content become the copy and the log get
 * cleared. Names are trimmed of ASCII blanks and compared case-folded, and values are kept on one
 * line.
 */
#include "options/inifile.h"

#include "options/protectedvalue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Anything larger is not a settings file: read no further than this, and skip longer lines
// instead of holding them (a cut value would be a wrong value).
constexpr qsizetype MaxFileBytes = 64 * 1024 * 1024;
constexpr qsizetype MaxLineBytes = 1024 * 1024;

// Key keeps the spelling first seen, Folded is the lookup form used in the section's Index, and
// Value is the trimmed text after the first "=".
struct TEntry
{
    QString Key;
    QString Folded;
    QString Value;
};

struct TSection
{
    QString Name;
    std::vector<TEntry> Entries;
    QHash<QString, int> Index;   // folded key -> position in Entries

    // Needed after every erase, because positions shift: erasing entry 1 of 3 moves the old entry
    // 2 to position 1, and the old index would then point past the end.
    void Reindex()
    {
        Index.clear();
        for (int i = 0; i < int(Entries.size()); ++i)
            Index.insert(Entries[i].Folded, i);
    }
    // The pointer aims into Entries and is only good until Entries next grows or shrinks.
    const TEntry *Find(const QString &folded) const
    {
        const auto it = Index.constFind(folded);
        return it == Index.constEnd() ? nullptr : &Entries[*it];
    }
};

// The parsed contents of one ini file.
struct TContent
{
    std::vector<TSection> Sections;
    QHash<QString, int> Index;   // folded section name -> position in Sections

    const TSection *Find(const QString &folded) const
    {
        const auto it = Index.constFind(folded);
        return it == Index.constEnd() ? nullptr : &Sections[*it];
    }
    // Gives back the existing section under either spelling, or appends a new one that keeps this
    // spelling; an append may move every section, so older references from here must not be kept.
    TSection &Obtain(const QString &name, const QString &folded)
    {
        if (const auto it = Index.constFind(folded); it != Index.constEnd())
            return Sections[*it];
        Index.insert(folded, int(Sections.size()));
        Sections.push_back(TSection{name, {}, {}});
        return Sections.back();
    }

    // First spelling and first value win, as with the system's own ini reader.
    void Add(TSection &section, const QString &key, const QString &value)
    {
        const QString folded = key.toCaseFolded();
        if (section.Index.contains(folded))
            return;
        section.Index.insert(folded, int(section.Entries.size()));
        section.Entries.push_back(TEntry{key, folded, value});
    }

    // A known key keeps its first spelling and its place and only gets the new value; an unknown
    // key goes at the end of its section, and an unknown section goes at the end of the file.
    void Write(const QString &section, const QString &key, const QString &value)
    {
        TSection &s = Obtain(section, section.toCaseFolded());
        const QString folded = key.toCaseFolded();
        if (const auto it = s.Index.constFind(folded); it != s.Index.constEnd())
            s.Entries[*it].Value = value;
        else
            Add(s, key, value);
    }
    // A missing section or key does nothing, so replaying a delete onto a file that no longer has
    // the key is harmless.
    void Delete(const QString &section, const QString &key)
    {
        const auto it = Index.constFind(section.toCaseFolded());
        if (it == Index.constEnd())
            return;
        TSection &s = Sections[*it];
        const auto k = s.Index.constFind(key.toCaseFolded());
        if (k == s.Index.constEnd())
            return;
        s.Entries.erase(s.Entries.begin() + *k);
        s.Reindex();
    }
    void Erase(const QString &section)
    {
        const auto it = Index.constFind(section.toCaseFolded());
        if (it == Index.constEnd())
            return;
        // Sections after the erased one move down by one, so the whole index is rebuilt from the
        // stored names.
        Sections.erase(Sections.begin() + *it);
        Index.clear();
        for (int i = 0; i < int(Sections.size()); ++i)
            Index.insert(Sections[i].Name.toCaseFolded(), i);
    }

    void Parse(const QByteArray &bytes);
    QByteArray Serialize() const;
};

// '\n' is left out because lines are split on it before trimming; a '\r' before it is trimmed as a
// blank, so CRLF files read like LF files.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Only ASCII blanks, like the parser: a name must find itself whatever Unicode it holds.
QString TrimName(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() < 128 && IsBlank(char(text[b].unicode())))
        ++b;
    while (e > b && text[e - 1].unicode() < 128 && IsBlank(char(text[e - 1].unicode())))
        --e;
    return text.sliced(b, e - b);
}

QByteArrayView Trim(QByteArrayView v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && IsBlank(v[b]))
        ++b;
    while (e > b && IsBlank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

// Adds to whatever the content already holds, so a section or key that is already there keeps its
// first value; the callers always start from an empty TContent.
void TContent::Parse(const QByteArray &bytes)
{
    const QByteArrayView all = QByteArrayView(bytes).first(std::min(bytes.size(), MaxFileBytes));
    TSection *current = nullptr;
    qsizetype pos = 0;
    while (pos < all.size()) {
        qsizetype end = all.indexOf('\n', pos);
        // The last line may lack a newline; pos then lands past the end and the loop stops.
        if (end < 0)
            end = all.size();
        const QByteArrayView raw = all.sliced(pos, end - pos);
        pos = end + 1;
        // The whole line is dropped, so a skipped section header leaves current unchanged.
        if (raw.size() > MaxLineBytes)
            continue;
        const QByteArrayView line = Trim(raw);
        // Only ';' starts a comment, and only as the first non-blank character.
        if (line.isEmpty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // The name runs to the last "]", so names holding "]" come back as written.
            qsizetype close = line.lastIndexOf(']');
            // lastIndexOf gives -1 when there is no "]", so "[abc" reads as section "abc", and
            // "[a]b]" reads as "a]b".
            if (close < 1)
                close = line.size();
            const QString name = QString::fromUtf8(Trim(line.sliced(1, close - 1)));
            current = &Obtain(name, name.toCaseFolded());
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // eq is -1 when there is no "=" and 0 for a line such as "=x", which has no key.
        if (!current || eq <= 0)
            continue;   // outside any section, or no key: not a setting
        const QByteArrayView key = Trim(line.first(eq));
        if (key.isEmpty())
            continue;
        // The value is trimmed too, so blanks around a value never survive a round trip.
        Add(*current, QString::fromUtf8(key), QString::fromUtf8(Trim(line.sliced(eq + 1))));
    }
}

// Writes sections and keys in stored order with a blank line between sections; a section with no
// entries still gets its header line, and every line ends in '\n' alone.
QByteArray TContent::Serialize() const
{
    QByteArray out;
    for (const TSection &s : Sections) {
        if (!out.isEmpty())
            out += '\n';
        out += '[' + s.Name.toUtf8() + "]\n";
        for (const TEntry &e : s.Entries)
            out += e.Key.toUtf8() + '=' + e.Value.toUtf8() + '\n';
    }
    return out;
}

// Names are trimmed like the reader trims them; a name that the file format cannot hold
// (line breaks, a key with "=" or one that would read as a section or comment) is refused.
bool ValidSection(const QString &name)
{
    // An empty name passes, and is written as "[]".
    return !name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r'));
}

bool ValidKey(const QString &key)
{
    return !key.isEmpty() && ValidSection(key) && !key.contains(QLatin1Char('='))
        && !key.startsWith(QLatin1Char('[')) && !key.startsWith(QLatin1Char(';'));
}

QString OneLine(QString value)
{
    // "a\r\nb" becomes "a  b", with two spaces; the trim then drops edge blanks just as Parse
    // would drop them.
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return TrimName(value);
}

// Missing and Failed are kept apart so that UpdateFile can start an absent file from nothing but
// refuses to overwrite one it could not read.
enum class TReadResult { Ok, Missing, Failed };

TReadResult ReadBytes(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.exists() ? TReadResult::Failed : TReadResult::Missing;
    *bytes = file.read(MaxFileBytes);
    return file.error() == QFileDevice::NoError ? TReadResult::Ok : TReadResult::Failed;
}

// Loops over short writes and retries when interrupted; a write that returns 0 counts as failure
// so the loop cannot spin forever.
bool WriteAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// A temp file in the same directory, synced, then renamed over the old one: a crash leaves
// either the old file or the new one, never half of one.
bool WriteAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    QDir().mkpath(dir);
    // The template lies beside the target so the rename stays on one filesystem; mkstemp rewrites
    // the XXXXXX in tmpl, so tmpl then names the real temp file for the rename and the unlink.
    QByteArray tmpl = QFile::encodeName(info.absoluteFilePath()) + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    struct stat old {};
    // An existing file keeps its permission bits; a new file gets 0600.
    const mode_t mode = ::stat(QFile::encodeName(path).constData(), &old) == 0 ? (old.st_mode & 07777) : 0600;
    // If fchmod fails the data is never written, and the file descriptor is still closed on the
    // next line.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close is called before ok is tested, so the descriptor is closed even after a failed write.
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(tmpl.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) == 0;
    if (!ok) {
        ::unlink(tmpl.constData());
        return false;
    }
    // Syncing the directory makes the rename itself last; a failure here is not reported, because
    // the new file is already in place.
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace

// What this object changed since it was loaded; replayed onto the file as it is on disk when
// writing, so two holders of the same file that change different keys keep both changes.
struct TIniFile::TData
{
    enum class TOpKind { Write, Delete, Erase };
    struct TOp
    {
        TOpKind Kind;
        QString Section, Key, Value;
    };

    QString Path;
    TContent Content;
    std::vector<TOp> Ops;

    // Takes the target content as a parameter so the same log can be replayed onto the in-memory
    // copy or onto a fresh parse of the disk file.
    void Apply(TContent &c, const TOp &op) const
    {
        switch (op.Kind) {
        case TOpKind::Write: c.Write(op.Section, op.Key, op.Value); break;
        case TOpKind::Delete: c.Delete(op.Section, op.Key); break;
        case TOpKind::Erase: c.Erase(op.Section); break;
        }
    }
    // Applying to Content first lets reads see this object's own changes before any UpdateFile.
    void Do(TOp op)
    {
        Apply(Content, op);
        Ops.push_back(std::move(op));
    }
    const TEntry *Find(const QString &section, const QString &key) const
    {
        // Both names are trimmed and folded, so " Main " and "MAIN" find the same entry.
        const TSection *s = Content.Find(TrimName(section).toCaseFolded());
        return s ? s->Find(TrimName(key).toCaseFolded()) : nullptr;
    }
};

TIniFile::TIniFile(const QString &path) : d(std::make_unique<TData>())
{
    d->Path = path;
    QByteArray bytes;
    // A missing or unreadable file both give empty content here; only UpdateFile tells them apart.
    if (ReadBytes(path, &bytes) == TReadResult::Ok)
        d->Content.Parse(bytes);
}

TIniFile::~TIniFile()
{
    UpdateFile();
}

QString TIniFile::FileName() const
{
    return d->Path;
}

void TIniFile::LoadBytes(const QByteArray &bytes)
{
    // The log is cleared too, so the loaded bytes themselves never reach the disk; only changes
    // made after this are replayed there.
    d->Content = TContent();
    d->Ops.clear();
    d->Content.Parse(bytes);
}

QByteArray TIniFile::ToBytes() const
{
    // Gives the in-memory copy, with changes not yet written.
    return d->Content.Serialize();
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const TEntry *e = d->Find(section, key);
    return e ? e->Value : def;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const TEntry *e = d->Find(section, key);
    if (!e)
        return def;
    bool ok = false;
    // "42" parses in base 10; "0x1F" fails there and reads as 31 in base 16. "-0x1" and values
    // outside int give def.
    int value = e->Value.toInt(&ok, 10);
    if (!ok && e->Value.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = e->Value.mid(2).toInt(&ok, 16);
    return ok ? value : def;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    const TEntry *e = d->Find(section, key);
    if (!e)
        return def;
    // "TRUE" reads true, "2" reads true, "0" reads false, and "yes" gives def.
    if (e->Value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (e->Value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // Check lists and older writers store numbers: 1 checked, 0 not.
    bool ok = false;
    const int n = e->Value.toInt(&ok);
    return ok ? n != 0 : def;
}

double TIniFile::ReadFloat(const QString &section, const QString &key, double def) const
{
    const TEntry *e = d->Find(section, key);
    if (!e)
        return def;
    bool ok = false;
    const double value = e->Value.toDouble(&ok);
    return ok ? value : def;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QString s = TrimName(section), k = TrimName(key), v = OneLine(value);
    // An unusable name is dropped without a report.
    if (!ValidSection(s) || !ValidKey(k))
        return;
    // Storing the same value again logs nothing, so an unchanged save never rewrites the file.
    if (const TEntry *e = d->Find(s, k); e && e->Value == v)
        return;
    d->Do({TData::TOpKind::Write, s, k, v});
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void TIniFile::WriteFloat(const QString &section, const QString &key, double value)
{
    // The shortest text that reads back as the same double.
    WriteString(section, key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

bool TIniFile::SectionExists(const QString &section) const
{
    return d->Content.Find(TrimName(section).toCaseFolded()) != nullptr;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    return d->Find(section, key) != nullptr;
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    // Only a key present in the in-memory copy is deleted, so a key that another holder wrote to
    // the file after this one loaded it stays there.
    if (ValueExists(section, key))
        d->Do({TData::TOpKind::Delete, TrimName(section), TrimName(key), {}});
}

void TIniFile::EraseSection(const QString &section)
{
    if (SectionExists(section))
        d->Do({TData::TOpKind::Erase, TrimName(section), {}, {}});
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (const TSection &s : d->Content.Sections)
        names << s.Name;
    return names;
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    if (const TSection *s = d->Content.Find(TrimName(section).toCaseFolded()))
        for (const TEntry &e : s->Entries)
            keys << e.Key;
    return keys;
}

QStringList TIniFile::ReadList(const QString &section) const
{
    QStringList lines;
    const TSection *s = d->Content.Find(TrimName(section).toCaseFolded());
    if (!s)
        return lines;
    // s->Find takes folded names as given, which is why the literals here are lower case.
    auto item = [s](int i) { return s->Find(QStringLiteral("item%1").arg(i)); };
    if (s->Find(QStringLiteral("count"))) {
        // A count larger than the section can hold is a damaged file, not a reason to loop.
        const int count = std::clamp(ReadInteger(section, QStringLiteral("Count")), 0, int(s->Entries.size()));
        for (int i = 0; i < count; ++i) {
            const TEntry *e = item(i);
            lines << (e ? e->Value : QString());
        }
        return lines;
    }
    // Check-list sections have no count: the items run until the first gap.
    for (int i = 0; const TEntry *e = item(i); ++i)
        lines << e->Value;
    return lines;
}

void TIniFile::WriteList(const QString &section, const QStringList &lines)
{
    // Erasing first keeps old items beyond the new count from staying; the log holds the erase
    // before the writes, so the disk file loses them too.
    EraseSection(section);
    WriteInteger(section, QStringLiteral("Count"), int(lines.size()));
    for (int i = 0; i < lines.size(); ++i)
        WriteString(section, QStringLiteral("Item%1").arg(i), lines[i]);
}

QString TIniFile::ReadProtected(const QString &section, const QString &key, const QString &def) const
{
    const TEntry *e = d->Find(section, key);
    // The default is used only when the key is missing, not when unprotecting it gives an empty
    // string.
    return e ? TProtectedValue::Unprotect(e->Value) : def;
}

void TIniFile::WriteProtected(const QString &section, const QString &key, const QString &value)
{
    // The same password must not cost a rewrite on every save (each protection differs).
    if (const TEntry *e = d->Find(section, key); e && TProtectedValue::Unprotect(e->Value) == OneLine(value)
        && TProtectedValue::IsProtected(e->Value))
        return;
    WriteString(section, key, TProtectedValue::Protect(OneLine(value)));
}

bool TIniFile::UpdateFile()
{
    // Nothing logged means nothing to write, even when the file on disk differs from the copy.
    if (d->Ops.empty())
        return true;
    if (d->Path.isEmpty())
        return false;
    QByteArray bytes;
    TContent merged;
    switch (ReadBytes(d->Path, &bytes)) {
    case TReadResult::Ok: merged.Parse(bytes); break;
    case TReadResult::Missing: break;
    case TReadResult::Failed: return false;   // rewriting would drop what could not be read
    }
    for (const TData::TOp &op : d->Ops)
        d->Apply(merged, op);
    if (!WriteAtomically(d->Path, merged.Serialize()))
        return false;
    // The copy now also holds what other holders wrote to the file; on any failure above, the log
    // stays, so a later call tries again.
    d->Content = std::move(merged);
    d->Ops.clear();
    return true;
}
