#include "syntax/AstFrame.h"

#include "analysis/SymbolParser.h"

#include <algorithm>

thread_local const QByteArray* t_astSourceOverride = nullptr;

const QByteArray& astParseBytes(const QByteArray& utf8)
{
    const QByteArray* override = t_astSourceOverride;
    if (override && override->size() == utf8.size())
        return *override;
    return utf8;
}

AstDocument::AstDocument(const TSLanguage* language, const QByteArray& bytes)
{
    if (!language)
        return;
    m_parser = ts_parser_new();
    if (!m_parser)
        return;
    if (!ts_parser_set_language(m_parser, language))
        return;
    m_tree = ts_parser_parse_string(m_parser, nullptr, bytes.constData(), uint32_t(bytes.size()));
}

AstDocument::~AstDocument()
{
    if (m_tree)
        ts_tree_delete(m_tree);
    if (m_parser)
        ts_parser_delete(m_parser);
}

TSNode AstDocument::root() const
{
    return ts_tree_root_node(m_tree);
}

bool AstDocument::hasError() const
{
    return m_tree && ts_node_has_error(root());
}

QString typeOf(TSNode node)
{
    if (ts_node_is_null(node))
        return QString();
    return QString::fromUtf8(ts_node_type(node));
}

QString textOf(TSNode node, const QByteArray& utf8)
{
    if (ts_node_is_null(node))
        return QString();
    const uint32_t start = ts_node_start_byte(node);
    const uint32_t end = ts_node_end_byte(node);
    if (start >= end || end > uint32_t(utf8.size()))
        return QString();
    return QString::fromUtf8(utf8.constData() + start, int(end - start));
}

QString nodeSnippet(TSNode node, const QByteArray& utf8, int maxLines)
{
    const QString text = textOf(node, utf8);
    const QStringList pieces = text.split(QLatin1Char('\n'));
    if (maxLines < pieces.size())
        return pieces.mid(0, maxLines).join(QLatin1Char('\n')) + QStringLiteral("\n...");
    return text;
}

TSNode firstAncestorOfType(TSNode node, const QList<QByteArray>& types)
{
    const auto listed = [&types](TSNode candidate) {
        const char* type = ts_node_type(candidate);
        return std::any_of(types.cbegin(), types.cend(),
                           [type](const QByteArray& wanted) { return wanted == type; });
    };
    if (ts_node_is_null(node) || listed(node))
        return node;
    // Each ts_node_parent call descends from the root again, so climbing one
    // parent at a time costs the square of the depth. The ancestors are the
    // nodes of that descent: make it once and keep the deepest listed one.
    TSNode found{}; // null until a listed ancestor is passed
    TSNode current = ts_tree_root_node(node.tree);
    while (!ts_node_is_null(current) && !ts_node_eq(current, node)) {
        if (listed(current))
            found = current;
        current = ts_node_child_with_descendant(current, node);
    }
    return found;
}

void attachToOwner(QVariantList& symbols, const QString& ownerName, const QVariantMap& member,
                   const QString& kind, const QString& detail)
{
    for (int i = 0; i < symbols.size(); ++i) {
        QVariantMap owner = symbols.at(i).toMap();
        if (owner.value(QStringLiteral("name")).toString() != ownerName
            || owner.value(QStringLiteral("kind")).toString() == QLatin1String("function"))
            continue;
        QVariantList members = owner.value(QStringLiteral("members")).toList();
        members.append(member);
        owner.insert(QStringLiteral("members"), members);
        symbols[i] = owner;
        return;
    }
    symbols.append(SymbolParser::makeSymbol(kind, ownerName,
                                            member.value(QStringLiteral("line")).toInt(), detail,
                                            QVariantList{member},
                                            member.value(QStringLiteral("snippet")).toString()));
}
