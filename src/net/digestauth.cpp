/*
 * Parses HTTP Digest challenges from authenticate header values and builds the matching
 * authorization value. Parse tokenizes each value into schemes with lower-cased parameter names
 * and keeps the Digest challenges it can answer. It puts SHA-256 ones first and otherwise keeps
 * header order. Answer hashes user, realm, password, method and URI according to the algorithm and
 * qop, using a nonce count and client nonce the caller keeps; NewClientNonce supplies random
 * values for the latter.
 */
#include "net/digestauth.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>

namespace {

using TAlgorithm = TDigestChallenge::TAlgorithm;

bool IsTokenChar(char c)
{
    // Excludes controls, space, DEL, high bytes and HTTP separators, so a token stops at '=', ','
    // or a quote.
    return c > ' ' && c < 127 && !QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c);
}

struct TRawChallenge
{
    QByteArray Scheme;
    QList<std::pair<QByteArray, QByteArray>> Params;   // names in lower case
};

void SkipSpace(QByteArrayView text, qsizetype &pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
}

QByteArray ReadToken(QByteArrayView text, qsizetype &pos)
{
    const qsizetype start = pos;
    while (pos < text.size() && IsTokenChar(text[pos]))
        ++pos;
    return text.sliced(start, pos - start).toByteArray();
}

// Splits `Scheme a=b, c="d", Other x=y` into challenges; a token not followed by '=' starts the
// next challenge.
QList<TRawChallenge> Tokenize(QByteArrayView text)
{
    QList<TRawChallenge> list;
    qsizetype pos = 0;
    while (pos < text.size()) {
        SkipSpace(text, pos);
        // Commas separate both parameters and challenges, so they are skipped here; whether a bare
        // token follows decides which it was.
        if (pos < text.size() && text[pos] == ',') {
            ++pos;
            continue;
        }
        const QByteArray token = ReadToken(text, pos);
        // A character that starts no token is skipped one byte at a time, so the loop always
        // advances.
        if (token.isEmpty()) {
            ++pos;   // a stray character
            continue;
        }
        SkipSpace(text, pos);
        if (pos >= text.size() || text[pos] != '=') {
            // A token without '=' is a scheme, such as "Digest" in "Digest realm=x", and opens a
            // new challenge.
            list.append({token.toLower(), {}});
            continue;
        }
        ++pos;
        SkipSpace(text, pos);
        QByteArray value;
        // In a quoted value, a backslash makes the next byte literal; the closing quote is stepped
        // over, or pos just passes the end when there is none.
        if (pos < text.size() && text[pos] == '"') {
            ++pos;
            while (pos < text.size() && text[pos] != '"') {
                if (text[pos] == '\\' && pos + 1 < text.size())
                    ++pos;
                value += text[pos++];
            }
            ++pos;
        } else {
            // An unquoted value ends at a comma or a blank.
            while (pos < text.size() && text[pos] != ',' && text[pos] != ' ' && text[pos] != '\t')
                value += text[pos++];
        }
        // Parameters that come before any scheme have no challenge to join and are dropped.
        if (!list.isEmpty())
            list.last().Params.append({token.toLower(), value});
    }
    return list;
}

std::optional<TAlgorithm> AlgorithmOf(const QByteArray &name)
{
    const QByteArray lower = name.toLower();
    // A challenge with no algorithm parameter counts as MD5.
    if (lower.isEmpty() || lower == "md5")
        return TAlgorithm::Md5;
    if (lower == "md5-sess")
        return TAlgorithm::Md5Sess;
    if (lower == "sha-256")
        return TAlgorithm::Sha256;
    if (lower == "sha-256-sess")
        return TAlgorithm::Sha256Sess;
    return std::nullopt;
}

const char *AlgorithmName(TAlgorithm algorithm)
{
    switch (algorithm) {
    case TAlgorithm::Md5: return "MD5";
    case TAlgorithm::Md5Sess: return "MD5-sess";
    case TAlgorithm::Sha256: return "SHA-256";
    case TAlgorithm::Sha256Sess: return "SHA-256-sess";
    }
    return "MD5";
}

QByteArray Quoted(QByteArrayView value)
{
    // Wraps the value in double quotes and escapes quotes and backslashes inside, so it stays one
    // quoted string.
    QByteArray out = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

}   // namespace

QList<TDigestChallenge> TDigestChallenge::Parse(const QList<QByteArray> &headerValues)
{
    QList<TDigestChallenge> found;
    for (const QByteArray &value : headerValues) {
        for (const TRawChallenge &raw : Tokenize(value)) {
            // Other schemes, such as Basic, are skipped.
            if (raw.Scheme != "digest")
                continue;
            TDigestChallenge challenge;
            bool usable = true, qopGiven = false;
            for (const auto &[name, param] : raw.Params) {
                if (name == "realm")
                    challenge.Realm = param;
                else if (name == "nonce")
                    challenge.Nonce = param;
                else if (name == "opaque")
                    challenge.Opaque = param;
                else if (name == "stale")
                    challenge.Stale = param.toLower() == "true";
                else if (name == "algorithm") {
                    const auto algorithm = AlgorithmOf(param);
                    // One unknown algorithm makes the whole challenge unusable, even when a later
                    // parameter names a known one.
                    usable = usable && algorithm.has_value();
                    challenge.Algorithm = algorithm.value_or(TAlgorithm::Md5);
                } else if (name == "qop") {
                    qopGiven = true;
                    // qop may list options, e.g. "auth,auth-int": auth among them is enough, while
                    // a qop offering only auth-int leaves the challenge out.
                    for (const QByteArray &option : param.split(','))
                        challenge.QopAuth = challenge.QopAuth || option.trimmed().toLower() == "auth";
                }
            }
            if (usable && !challenge.Nonce.isEmpty() && (!qopGiven || challenge.QopAuth))
                found.append(challenge);
        }
    }
    // A stable sort moves the SHA-256 variants ahead and keeps header order within each group.
    std::stable_sort(found.begin(), found.end(), [](const TDigestChallenge &a, const TDigestChallenge &b) {
        const auto strong = [](TAlgorithm x) { return x == TAlgorithm::Sha256 || x == TAlgorithm::Sha256Sess; };
        return strong(a.Algorithm) && !strong(b.Algorithm);
    });
    return found;
}

QByteArray TDigestChallenge::Answer(const QString &user, const QString &password, QByteArrayView method,
                                    QByteArrayView uri, quint32 nonceCount, QByteArrayView cnonce) const
{
    const bool sha = Algorithm == TAlgorithm::Sha256 || Algorithm == TAlgorithm::Sha256Sess;
    const auto hash = [sha](QByteArrayView data) {
        return QCryptographicHash::hash(data, sha ? QCryptographicHash::Sha256 : QCryptographicHash::Md5).toHex();
    };
    const QByteArray userBytes = user.toUtf8();
    // HA1 is H(user:realm:password); the -sess variants hash it again with the nonce and cnonce.
    QByteArray ha1 = hash(userBytes + ':' + Realm + ':' + password.toUtf8());
    if (Algorithm == TAlgorithm::Md5Sess || Algorithm == TAlgorithm::Sha256Sess)
        ha1 = hash(ha1 + ':' + Nonce + ':' + cnonce.toByteArray());
    const QByteArray ha2 = hash(method.toByteArray() + ':' + uri.toByteArray());
    // nc is eight lower-case hex digits: nonceCount 1 gives 00000001, and 26 gives 0000001a.
    const QByteArray nc = QByteArray::number(nonceCount, 16).rightJustified(8, '0');
    // With qop=auth the response also covers nc, cnonce and the literal "auth"; without qop it
    // covers only HA1, the nonce and HA2.
    const QByteArray response = QopAuth
        ? hash(ha1 + ':' + Nonce + ':' + nc + ':' + cnonce.toByteArray() + ":auth:" + ha2)
        : hash(ha1 + ':' + Nonce + ':' + ha2);

    // algorithm goes out unquoted as a token, while the names, URI and hashes are quoted.
    QByteArray out = "Digest username=" + Quoted(userBytes) + ", realm=" + Quoted(Realm) + ", nonce=" + Quoted(Nonce)
        + ", uri=" + Quoted(uri) + ", algorithm=" + AlgorithmName(Algorithm) + ", response=" + Quoted(response);
    if (QopAuth)
        out += ", qop=auth, nc=" + nc + ", cnonce=" + Quoted(cnonce);
    if (!Opaque.isEmpty())
        out += ", opaque=" + Quoted(Opaque);
    return out;
}

QByteArray TDigestChallenge::NewClientNonce()
{
    quint32 words[4];
    // Sixteen bytes from the system generator, hex-encoded to 32 characters.
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}
