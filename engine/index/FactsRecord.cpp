/*
 * Turns one file's facts into a flat byte record and back, and wraps such a record in a line of
 * text. Fields carry no tags, so encodeFacts and FactsDecoder::decode must visit them in the same
 * order and widths; a change to one needs the matching change to the other and to the minimum
 * sizes. The record leaves out path, size and modification time: the helper line carries them
 * beside it, and decode expects the path in the facts. The requested depth decides how much is
 * decoded, and the decoder keeps recurring words between records.
 */
#include "index/IndexInternals.h"

#include "index/RecordCoding.h"

#include <QFile>

#include <cstring>

// The binary record of one file's facts in the cache file. It holds the same
// content as the compact map form but reads without building variant maps:
// strings are length-prefixed UTF-8, numbers fixed-width little-endian. The
// rare route and HTTP lists keep their JSON form inside the record.

namespace ProjectIndex {
namespace detail {

namespace {

// The smallest encoded definition, import and call site.
constexpr qint64 kMinimumDefinition = 4 * 7 + 4 + 1 + 4 + 4 * 2;
constexpr qint64 kMinimumImport = 4 * 5;
constexpr qint64 kMinimumCallSite = 4 * 3 + 4 + 4 + 4 + 4;
constexpr qint64 kMinimumBinding = 4 * 2;

// kind|name|line of the calling definition; a name holding "|" makes the key
// ambiguous, and such a caller stays anonymous.
void splitCallerKey(CallSite& site)
{
    const int first = site.fromKey.indexOf(QLatin1Char('|'));
    const int second = first < 0 ? -1 : site.fromKey.indexOf(QLatin1Char('|'), first + 1);
    if (second < 0 || site.fromKey.indexOf(QLatin1Char('|'), second + 1) >= 0)
        return;
    site.fromKind = site.fromKey.left(first);
    site.fromName = site.fromKey.mid(first + 1, second - first - 1);
    site.fromLine = site.fromKey.midRef(second + 1).toInt();
}

} // namespace

// Kind, name and line joined by bars, the form splitCallerKey takes apart. definitionFromJson
// builds the same text, and the two must agree for keys from either form to match.
QString definitionKeyInFile(const Definition& definition)
{
    // The line in decimal, written backwards from the end of the buffer.
    char digits[16];
    char* first = digits + sizeof digits;
    // Widened before taking the absolute value, since the lowest int has no positive counterpart
    // in 32 bits. Ten digits and a sign fit the buffer.
    qint64 rest = qAbs(qint64(definition.line));
    do {
        *--first = char('0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (definition.line < 0)
        *--first = '-';
    const int length = int(digits + sizeof digits - first);
    QString key;
    key.reserve(definition.kind.size() + definition.name.size() + 2 + length);
    key += definition.kind;
    key += QLatin1Char('|');
    key += definition.name;
    key += QLatin1Char('|');
    key += QLatin1String(first, length);
    return key;
}

// A file-private declaration that is no test gives 1 + 4 = 5. The bit values are part of the
// stored format and must match readDefinitionMarks.
quint8 definitionMarks(const Definition& definition)
{
    return quint8((definition.declaration ? 1 : 0) | (definition.test ? 2 : 0)
                  | (definition.filePrivate ? 4 : 0));
}

void readDefinitionMarks(quint8 marks, Definition* definition)
{
    definition->declaration = marks & 1;
    definition->test = marks & 2;
    definition->filePrivate = marks & 4;
}

QByteArray encodeFacts(const FileFacts& facts)
{
    QByteArray out;
    RecordWriter writer(out);
    writer.string(facts.language);
    writer.u8(facts.failed ? 1 : 0);
    writer.u32(quint32(facts.definitions.size()));
    // Path, language and key of a definition are not written, as decode fills them from the facts
    // and the other members.
    for (const Definition& definition : facts.definitions) {
        writer.string(definition.name);
        writer.string(definition.kind);
        writer.u32(quint32(definition.line));
        writer.u8(definitionMarks(definition));
        writer.string(definition.scope);
        writer.string(definition.signature);
        writer.string(definition.owner);
        writer.u32(quint32(qMax(0, definition.typeParameters)));
        writer.string(definition.bases);
        writer.string(definition.fields);
        writer.u32(quint32(qMax(0, definition.minArguments)));
        // One more than the limit, so that "no limit" is 0.
        writer.u32(quint32(qMax(-1, definition.maxArguments) + 1));
    }
    writer.u32(quint32(facts.imports.size()));
    for (const Import& import : facts.imports) {
        writer.string(import.target);
        writer.string(import.path);
        // Sorted, so that equal facts always encode to equal bytes.
        QStringList locals = import.bindings.keys();
        locals.sort();
        writer.u32(quint32(locals.size()));
        for (const QString& local : qAsConst(locals)) {
            writer.string(local);
            writer.string(import.bindings.value(local));
        }
        writer.u32(quint32(import.scopeFrom));
        writer.u32(quint32(import.scopeTo));
    }
    writer.u32(quint32(facts.callSites.size()));
    for (const CallSite& site : facts.callSites) {
        writer.string(site.name);
        writer.u32(quint32(site.line));
        writer.string(site.fromKey);
        writer.string(site.qualifier);
        // One more than the count, so that "no list" is 0.
        writer.u32(quint32(qMax(-1, site.typeArguments) + 1));
        writer.u32(quint32(qMax(-1, site.arguments) + 1));
        writer.string(site.labels);
    }
    writer.variants(facts.routes);
    writer.variants(facts.http);
    return out;
}

// Base64 keeps the payload free of line breaks and zero bytes, so the whole record fits on one
// line behind its R mark.
QByteArray helperRecordLine(const FileFacts& facts)
{
    QByteArray payload;
    RecordWriter writer(payload);
    writer.bytes(QFile::encodeName(facts.path));
    writer.i64(facts.size);
    writer.i64(facts.modified);
    writer.bytes(encodeFacts(facts));
    return 'R' + payload.toBase64();
}

bool readHelperRecordLine(const QByteArray& line, FactsDecoder& decoder, FileFacts* facts,
                          QByteArray* record)
{
    if (!line.startsWith('R'))
        return false;
    // A stray character, a trailing line break included, fails the whole line instead of being
    // skipped, so the caller must hand over the line without its ending.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(line.mid(1), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    RecordReader reader(decoded.decoded.constData(), decoded.decoded.size());
    const QByteArray path = reader.bytes();
    const qint64 size = reader.i64();
    const qint64 modified = reader.i64();
    const QByteArray bytes = reader.bytes();
    if (!reader.ok() || !reader.atEnd() || path.isEmpty())
        return false;
    // Its own copy: the bytes read lie in the decoded line, which goes.
    QByteArray kept(bytes.constData(), bytes.size());
    // Set before decoding, because decode copies the path into each definition. After a later
    // failure facts may thus be partly filled, while record is untouched.
    facts->path = QFile::decodeName(path);
    if (!decoder.decode(kept, FactsDepth::Everything, facts))
        return false;
    facts->size = size;
    facts->modified = modified;
    *record = std::move(kept);
    return true;
}

// Compares the raw bytes with the words seen so far, so a known word needs no UTF-8 conversion and
// shares one string. The search is linear, hence the cap on the list; past it, new words are still
// decoded but not remembered.
QString FactsDecoder::word(RecordReader& reader)
{
    int length = 0;
    const char* data = reader.rawString(&length);
    if (length == 0)
        return QString();
    for (const Word& known : qAsConst(m_words)) {
        if (known.bytes.size() == length
            && std::memcmp(known.bytes.constData(), data, size_t(length)) == 0)
            return known.text;
    }
    const QString fresh = QString::fromUtf8(data, length);
    if (m_words.size() < kMaximumWords)
        m_words.append(Word{QByteArray(data, length), fresh});
    return fresh;
}

// Search reads only part of each definition and stops there, Tables reads all but the call sites,
// and Everything includes them. The caller sets facts->path first and passes otherwise empty
// facts, as resizing keeps existing elements. A false result can leave facts half filled.
bool FactsDecoder::decode(const QByteArray& record, FactsDepth depth, FileFacts* facts)
{
    RecordReader reader(record.constData(), record.size());
    facts->language = word(reader);
    facts->failed = reader.u8() == 1;

    const int definitions = reader.count(kMinimumDefinition);
    // Filled in place: a copy would touch every string's reference count twice.
    facts->definitions.resize(definitions);
    for (Definition& definition : facts->definitions) {
        definition.path = facts->path;
        definition.language = facts->language;
        definition.name = reader.string();
        definition.kind = word(reader);
        definition.line = int(reader.u32());
        readDefinitionMarks(reader.u8(), &definition);
        // Skips scope and signature, then bases and fields, then the eight bytes of both argument
        // limits. The key is left unset at this depth.
        if (depth == FactsDepth::Search) {
            reader.skipString();
            reader.skipString();
            definition.owner = reader.string();
            definition.typeParameters = int(reader.u32());
            reader.skipString();
            reader.skipString();
            reader.skip(8);
            continue;
        }
        definition.scope = reader.string();
        definition.signature = reader.string();
        definition.owner = reader.string();
        definition.typeParameters = int(reader.u32());
        definition.bases = reader.string();
        definition.fields = reader.string();
        definition.minArguments = int(reader.u32());
        definition.maxArguments = int(reader.u32()) - 1;
        definition.key = definitionKeyInFile(definition);
    }
    if (depth == FactsDepth::Search)
        return reader.ok();

    const int imports = reader.count(kMinimumImport);
    facts->imports.resize(imports);
    for (Import& import : facts->imports) {
        import.target = reader.string();
        import.path = reader.string();
        const int bindings = reader.count(kMinimumBinding);
        for (int b = 0; b < bindings; ++b) {
            const QString local = reader.string();
            import.bindings.insert(local, reader.string());
        }
        import.scopeFrom = int(reader.u32());
        import.scopeTo = int(reader.u32());
    }

    const int sites = reader.count(kMinimumCallSite);
    // The sites must be walked even when unwanted, because the route and HTTP lists lie behind
    // them. The skip of 8 covers both argument counts.
    if (depth == FactsDepth::Tables) {
        for (int i = 0; i < sites; ++i) {
            reader.skipString();
            reader.skip(4);
            reader.skipString();
            reader.skipString();
            reader.skip(8);
            reader.skipString();
        }
        facts->routes = reader.variants();
        facts->http = reader.variants();
        return reader.ok() && reader.atEnd();
    }
    facts->callSites.resize(sites);
    // The sites of one caller follow each other and share its key.
    const char* lastKey = nullptr;
    int lastKeyLength = 0;
    // Points into callSites, which is why the list gets its full size before the loop and must not
    // grow inside it.
    const CallSite* lastCaller = nullptr;
    for (CallSite& site : facts->callSites) {
        site.name = reader.string();
        site.line = int(reader.u32());
        int keyLength = 0;
        const char* key = reader.rawString(&keyLength);
        // A repeated key copies the caller's fields, sparing another conversion and split. An
        // anonymous site, with key length 0, takes neither branch and leaves lastCaller alone, so
        // a following site can still share the earlier key.
        if (lastCaller && keyLength == lastKeyLength
            && std::memcmp(key, lastKey, size_t(keyLength)) == 0) {
            site.fromKey = lastCaller->fromKey;
            site.fromKind = lastCaller->fromKind;
            site.fromName = lastCaller->fromName;
            site.fromLine = lastCaller->fromLine;
        } else if (keyLength > 0) {
            site.fromKey = QString::fromUtf8(key, keyLength);
            splitCallerKey(site);
            lastKey = key;
            lastKeyLength = keyLength;
            lastCaller = &site;
        }
        site.qualifier = reader.string();
        // Undoes the shift made when encoding: a stored 0 becomes -1, no list, and a stored 3
        // becomes 2.
        site.typeArguments = int(reader.u32()) - 1;
        site.arguments = int(reader.u32()) - 1;
        site.labels = reader.string();
    }

    facts->routes = reader.variants();
    facts->http = reader.variants();
    // Bytes left over mean the record does not have this layout, so it is refused.
    return reader.ok() && reader.atEnd();
}

} // namespace detail
} // namespace ProjectIndex
