// Rust: top-level functions, structs, enums with their variants, traits, impl
// blocks and inline modules with their items at any depth, `use` and body-less
// `mod` declarations as dependencies, and calls from the tree and snippets.

#include "analysis/AnalysisRecords.h"
#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolParser.h"
#include "analysis/TestSymbols.h"
#include "links/LinkRecords.h"
#include "links/TextDependencies.h"
#include "relations/AstCallLinkers.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"

#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// Modules nested deeper than this keep their symbol but list no members; real
// sources nest a few levels, damaged ones can nest thousands.
constexpr int kMaxModuleNesting = 64;

// pub, pub(crate), pub(super), pub(in path): any visibility counts.
bool hasRustVisibility(TSNode item)
{
    for (const TSNode child : astChildren(item, true)) {
        if (isNodeType(child, "visibility_modifier"))
            return true;
    }
    return false;
}

class RustExtraction {
public:
    RustExtraction(const QString& path, const QByteArray& utf8)
        : m_path(path), m_utf8(utf8), m_folder(QFileInfo(path).dir())
    {}

    // Items of inline module bodies are read as the modules' members; items
    // inside functions and blocks are not visited.
    void walkRoot(TSNode root)
    {
        bool testAttribute = false;
        for (const TSNode child : astChildren(root, true)) {
            const bool markedTest = testAttribute;
            testAttribute = readTestAttribute(child, testAttribute);
            if (isNodeType(child, "use_declaration")) {
                addDependency(useTarget(child), QStringLiteral("use"), child);
                continue;
            }
            if (isNodeType(child, "mod_item") && ts_node_is_null(fieldOf(child, "body")))
                addDependency(textOf(fieldOf(child, "name"), m_utf8), QStringLiteral("module"),
                              child);
            const QVariantMap symbol = itemSymbolOf(child, markedTest, 0);
            if (!symbol.isEmpty())
                pushSymbol(symbol);
        }
    }

    // The symbols, handed over: the caller's list is then their one holder.
    QVariantList takeSymbols() { return std::exchange(m_symbols, QVariantList()); }
    const QVariantList& dependencies() const { return m_dependencies; }

private:
    // Whether the attributes read so far, up to `node`, mark the next item as
    // a test: attributes stack above their item, anything else ends them.
    bool readTestAttribute(TSNode node, bool marked) const
    {
        if (isNodeType(node, "attribute_item"))
            return marked || isRustTestAttribute(textOf(node, m_utf8));
        return isNodeType(node, "line_comment") || isNodeType(node, "block_comment") ? marked
                                                                                     : false;
    }

    // A `const` or a `static` is a constant; a `static mut` is a variable.
    static QString valueKind(TSNode item)
    {
        for (const TSNode child : astChildren(item, true)) {
            if (isNodeType(child, "mutable_specifier"))
                return QStringLiteral("variable");
        }
        return QStringLiteral("constant");
    }

    QString visibility(TSNode item) const
    {
        return hasRustVisibility(item) ? QStringLiteral("public") : QString();
    }

    QVariantMap itemSymbol(const QString& kind, TSNode item, const QString& detail,
                           const QVariantList& members) const
    {
        return withEndLine(SymbolParser::makeSymbol(kind, textOf(fieldOf(item, "name"), m_utf8),
                                                    lineOf(item), detail, members,
                                                    nodeSnippet(item, m_utf8, 10)),
                           item);
    }

    // The symbol of a file or module item: a function, struct, enum, trait,
    // impl, module or constant; an empty map for any other item. Modules
    // nested deeper than kMaxModuleNesting keep their symbol without members.
    QVariantMap itemSymbolOf(TSNode item, bool markedTest, int depth)
    {
        const char* type = ts_node_type(item);
        if (qstrcmp(type, "function_item") == 0) {
            QVariantMap symbol =
                itemSymbol(QStringLiteral("function"), item, visibility(item), QVariantList());
            if (markedTest)
                markAsTest(symbol);
            return symbol;
        }
        if (qstrcmp(type, "struct_item") == 0)
            return itemSymbol(QStringLiteral("struct"), item, visibility(item), QVariantList());
        if (qstrcmp(type, "enum_item") == 0)
            return itemSymbol(QStringLiteral("enum"), item, visibility(item), enumVariants(item));
        if (qstrcmp(type, "trait_item") == 0)
            return itemSymbol(QStringLiteral("trait"), item, visibility(item),
                              bodyMembers(fieldOf(item, "body")));
        if (qstrcmp(type, "impl_item") == 0)
            return implSymbol(item);
        if (qstrcmp(type, "mod_item") == 0)
            return itemSymbol(QStringLiteral("module"), item, visibility(item),
                              depth < kMaxModuleNesting
                                  ? moduleMembers(fieldOf(item, "body"), depth + 1)
                                  : QVariantList());
        // A `const` or a `static`, at the top of a file or in a module.
        if (qstrcmp(type, "const_item") == 0 || qstrcmp(type, "static_item") == 0)
            return itemSymbol(valueKind(item), item, visibility(item), QVariantList());
        return QVariantMap();
    }

    // The items of an inline module body (none for a module declared without
    // one), listed as at the top of a file.
    QVariantList moduleMembers(TSNode body, int depth)
    {
        QVariantList members;
        bool testAttribute = false;
        for (const TSNode child : astChildren(body, true)) {
            const bool markedTest = testAttribute;
            testAttribute = readTestAttribute(child, testAttribute);
            const QVariantMap member = itemSymbolOf(child, markedTest, depth);
            if (!member.value(QStringLiteral("name")).toString().isEmpty())
                members.append(member);
        }
        return members;
    }

    QVariantMap implSymbol(TSNode item)
    {
        const QString type = textOf(fieldOf(item, "type"), m_utf8);
        const TSNode trait = fieldOf(item, "trait");
        const QString name = ts_node_is_null(trait)
                                 ? type
                                 : QStringLiteral("%1 for %2").arg(textOf(trait, m_utf8), type);
        return withEndLine(SymbolParser::makeSymbol(QStringLiteral("impl"), name, lineOf(item),
                                                    QString(), bodyMembers(fieldOf(item, "body")),
                                                    nodeSnippet(item, m_utf8, 10)),
                           item);
    }

    QVariantList enumVariants(TSNode item) const
    {
        QVariantList variants;
        for (const TSNode variant : astChildren(fieldOf(item, "body"), true)) {
            if (isNodeType(variant, "enum_variant"))
                variants.append(
                    itemSymbol(QStringLiteral("variant"), variant, QString(), QVariantList()));
        }
        return variants;
    }

    // The functions and constants of a trait or impl body.
    QVariantList bodyMembers(TSNode body)
    {
        QVariantList members;
        bool testAttribute = false;
        for (const TSNode child : astChildren(body, true)) {
            const bool markedTest = testAttribute;
            testAttribute = readTestAttribute(child, testAttribute);
            if (isNodeType(child, "function_item")
                || isNodeType(child, "function_signature_item")) {
                QVariantMap member =
                    itemSymbol(QStringLiteral("method"), child, visibility(child), QVariantList());
                if (markedTest)
                    markAsTest(member);
                members.append(member);
            } else if (isNodeType(child, "const_item"))
                members.append(
                    itemSymbol(QStringLiteral("constant"), child, QString(), QVariantList()));
        }
        return members;
    }

    // The path a use declaration names, without its visibility, keyword and
    // semicolon, so that `pub use a::b;` is a::b like `use a::b;`.
    QString useTarget(TSNode declaration) const
    {
        QString target = textOf(declaration, m_utf8);
        for (const TSNode child : astChildren(declaration, true)) {
            if (isNodeType(child, "visibility_modifier")) {
                target = QString::fromUtf8(
                    m_utf8.mid(int(ts_node_end_byte(child)),
                               int(ts_node_end_byte(declaration) - ts_node_end_byte(child))));
                break;
            }
        }
        target = target.trimmed();
        if (target.startsWith(QLatin1String("use ")))
            target.remove(0, 4);
        if (target.endsWith(QLatin1Char(';')))
            target.chop(1);
        return target;
    }

    void pushSymbol(const QVariantMap& symbol)
    {
        if (symbol.value(QStringLiteral("name")).toString().isEmpty())
            return;
        const QString key = symbolKey(symbol);
        if (m_seenSymbols.contains(key))
            return;
        m_seenSymbols.insert(key);
        m_symbols.append(symbol);
    }

    // A `use` path, labelled by its crate or alias, or a body-less module
    // resolved to name.rs or name/mod.rs beside the file.
    void addDependency(const QString& targetText, const QString& type, TSNode declaration)
    {
        const QString target = targetText.trimmed();
        if (target.isEmpty())
            return;
        const QString key = type + QLatin1Char('|') + target;
        if (m_seenDependencies.contains(key))
            return;
        m_seenDependencies.insert(key);

        QString label = target;
        QString path;
        bool exists = true;
        if (type == QLatin1String("use")) {
            label = rustDependencyLabel(target);
        } else {
            exists = false;
            for (const QString& candidate :
                 {target + QStringLiteral(".rs"), target + QStringLiteral("/mod.rs")}) {
                const QFileInfo file(m_folder.filePath(candidate));
                if (file.isFile()) {
                    path = QDir::cleanPath(file.absoluteFilePath());
                    label = file.fileName();
                    exists = true;
                    break;
                }
            }
        }
        const QVariantMap context = makeSourceContextItem(
            m_path, QStringLiteral("rust"), lineOf(declaration),
            nodeSnippet(declaration, m_utf8, 3), QStringLiteral("%1 dependency").arg(type),
            QStringLiteral("line_excerpt"), QStringLiteral("none"));
        m_dependencies.append(makeDependencyItem(context, target, type, label, path, exists));
    }

    QString m_path;
    const QByteArray& m_utf8;
    QDir m_folder;
    QVariantList m_symbols;
    QSet<QString> m_seenSymbols;
    QVariantList m_dependencies;
    QSet<QString> m_seenDependencies;
};

} // namespace

QVariantMap SymbolParser::parseRustTreeSitter(const QString& path, const QString& text) const
{
    const QString language = QStringLiteral("rust");
    const QByteArray utf8 = text.toUtf8();
    QVariantMap result = makeResultSkeleton(path, QFileInfo(path).fileName(), language);
    QVariantList symbols;
    QVariantList dependencies;
    {
        AstDocument document(languageForName(language), astParseBytes(utf8));
        if (!document.ok())
            return result;
        RustExtraction extraction(path, utf8);
        extraction.walkRoot(document.root());
        symbols = extraction.takeSymbols();
        if (countOnlyExtraction(document))
            return countedSymbolsResult(result, symbols);
        dependencies = extraction.dependencies();
        symbols = linkTreeThenSnippetCalls(std::move(symbols), document, utf8, linkRustCalls);
        result.insert(QStringLiteral("analysisHasAstErrors"), document.hasError());
    }
    // `use` lines inside functions or a tree too damaged to show any.
    if (dependencies.isEmpty())
        dependencies = extractRustDependencies(text);
    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("dependencies"), dependencies);
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 top-level symbols").arg(symbols.size()));
    return result;
}
