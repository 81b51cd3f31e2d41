#include "analysis/AnalysisRecords.h"
#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolParser.h"
#include "extractors/PythonSignatures.h"
#include "relations/AstCallLinkers.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"
#include "syntax/FunctionSpans.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

// The top-level symbols of one run, with the keys already listed so that the
// duplicate test stays linear.
struct PythonExtraction {
    QByteArray utf8;
    QVariantList symbols;
    QSet<QString> listedKeys;
    // Module constants already listed: a later assignment of the same name
    // rebinds it and declares nothing new.
    QSet<QString> constantNames;
    // Off when only the symbols are counted.
    bool signatures = true;
};

// The decorators of a decorated definition, each trimmed, joined by ", ".
QString pythonDecoratorText(TSNode decorated, const QByteArray& utf8)
{
    QStringList decorators;
    for (const TSNode child : astChildren(decorated, true))
        if (isNodeType(child, "decorator"))
            decorators.append(trimmedTextOf(child, utf8));
    return decorators.isEmpty() ? QStringLiteral("decorated")
                                : decorators.join(QStringLiteral(", "));
}

// Classes nested deeper than this in classes give no members of their own.
constexpr int kMaxClassNesting = 8;
// Definitions under more nested module-level compound statements than this are not read.
constexpr int kMaxStatementNesting = 4;

// A constant's name: upper-case letters, digits and underscores, with at
// least one letter (MAX_RETRIES, _DEFAULT_TIMEOUT, HTTP2).
bool isPythonConstantName(const QString& name)
{
    static const QRegularExpression constant(QStringLiteral("^_*[A-Z][A-Z0-9_]*$"));
    return constant.match(name).hasMatch();
}

// The names an assignment statement binds to plain identifiers, with the
// assignment that gives each its value: `A = B = 1` binds A and B. Chains are
// walked with a loop, so a long one costs no stack.
struct PythonAssignedName {
    TSNode target;
    TSNode assignment;
};

QVector<PythonAssignedName> pythonAssignedNames(TSNode statement)
{
    QVector<PythonAssignedName> names;
    if (!isNodeType(statement, "expression_statement"))
        return names;
    TSNode assignment = firstNamedChild(statement);
    while (isNodeType(assignment, "assignment")) {
        const TSNode left = fieldOf(assignment, "left");
        if (isNodeType(left, "identifier"))
            names.append(PythonAssignedName{left, assignment});
        assignment = fieldOf(assignment, "right");
    }
    return names;
}

// An enumeration: a class whose bases name one of the standard library's
// enum types, a type whose name ends in Enum, or Django's choices.
bool isPythonEnumClass(TSNode definition, const QByteArray& utf8)
{
    static const QSet<QString> enumBases = {
        QStringLiteral("Flag"), QStringLiteral("IntFlag"), QStringLiteral("TextChoices"),
        QStringLiteral("IntegerChoices"), QStringLiteral("Choices")};
    for (const TSNode base : astChildren(fieldOf(definition, "superclasses"), true)) {
        if (!isNodeType(base, "identifier") && !isNodeType(base, "attribute"))
            continue;
        const QString name = trimmedTextOf(base, utf8).section(QLatin1Char('.'), -1);
        if (name.endsWith(QLatin1String("Enum")) || enumBases.contains(name))
            return true;
    }
    return false;
}

// The members of an enumeration body: each name assigned in it, but for the
// private and special names (_ignore_, __doc__) the enum machinery keeps out.
void appendPythonEnumMembers(TSNode statement, const QByteArray& utf8, QVariantList& members)
{
    for (const PythonAssignedName& assigned : pythonAssignedNames(statement)) {
        const QString name = textOf(assigned.target, utf8);
        if (name.isEmpty() || name.startsWith(QLatin1Char('_')))
            continue;
        members.append(withEndLine(
            SymbolParser::makeSymbol(QStringLiteral("enum member"), name, lineOf(statement),
                                     QString(), QVariantList(), nodeSnippet(statement, utf8, 2)),
            statement));
    }
}

// Methods, properties and nested classes (Django's `class Meta:`) of a class
// body, and the members of an enumeration; other statements give nothing.
QVariantList pythonClassMembers(TSNode body, const QByteArray& utf8, bool signatures,
                                bool enumeration, int nesting = 0)
{
    QVariantList members;
    for (const TSNode child : astChildren(body, true)) {
        if (enumeration && isNodeType(child, "expression_statement")) {
            appendPythonEnumMembers(child, utf8, members);
            continue;
        }
        QString detail;
        TSNode member = child;
        if (isNodeType(child, "decorated_definition")) {
            detail = pythonDecoratorText(child, utf8);
            member = fieldOf(child, "definition");
        }
        if (isNodeType(member, "class_definition")) {
            const QString name = textOf(fieldOf(member, "name"), utf8);
            if (name.isEmpty())
                continue;
            const QVariantList inner =
                nesting < kMaxClassNesting
                    ? pythonClassMembers(fieldOf(member, "body"), utf8, signatures,
                                         isPythonEnumClass(member, utf8), nesting + 1)
                    : QVariantList();
            members.append(
                withEndLine(SymbolParser::makeSymbol(QStringLiteral("class"), name, lineOf(member),
                                                     detail, inner, nodeSnippet(child, utf8, 10)),
                            member));
            continue;
        }
        if (!isNodeType(member, "function_definition"))
            continue;
        const QString name = textOf(fieldOf(member, "name"), utf8);
        if (name.isEmpty())
            continue;
        const QString kind = detail.contains(QLatin1String("@property"))
                                 ? QStringLiteral("property")
                                 : QStringLiteral("method");
        const QVariantMap symbol =
            withEndLine(SymbolParser::makeSymbol(kind, name, lineOf(member), detail, QVariantList(),
                                                 nodeSnippet(child, utf8, 10)),
                        member);
        members.append(signatures ? withPythonSignature(symbol, member, utf8, true) : symbol);
    }
    return members;
}

// The symbol of a top-level class or function; `outer` is the decorated
// definition when there is one, so the snippet starts at the decorators.
QVariantMap pythonDefinitionSymbol(const PythonExtraction& run, TSNode definition, TSNode outer,
                                   const QString& detail)
{
    const QByteArray& utf8 = run.utf8;
    const QString name = textOf(fieldOf(definition, "name"), utf8);
    const int line = lineOf(definition);
    const QString snippet = nodeSnippet(outer, utf8, 10);
    if (isNodeType(definition, "class_definition"))
        return withEndLine(SymbolParser::makeSymbol(
                               QStringLiteral("class"), name, line, detail,
                               pythonClassMembers(fieldOf(definition, "body"), utf8, run.signatures,
                                                  isPythonEnumClass(definition, utf8)),
                               snippet),
                           definition);
    if (isNodeType(definition, "function_definition")) {
        const QVariantMap symbol =
            withEndLine(SymbolParser::makeSymbol(QStringLiteral("function"), name, line, detail,
                                                 QVariantList(), snippet),
                        definition);
        return run.signatures ? withPythonSignature(symbol, definition, utf8, false) : symbol;
    }
    return QVariantMap();
}

// Appends the symbol unless one of the same kind, name and line is listed.
void pushPythonSymbol(PythonExtraction& run, const QVariantMap& symbol)
{
    if (symbol.isEmpty())
        return;
    const QString key = symbolKey(symbol);
    if (run.listedKeys.contains(key))
        return;
    run.listedKeys.insert(key);
    run.symbols.append(symbol);
}

// Whether an assignment, or the chain it starts, makes a type variable
// (`T = TypeVar("T")`), which names a type, not a value.
bool assignsTypeVariable(TSNode assignment, const QByteArray& utf8)
{
    static const QSet<QString> makers = {QStringLiteral("TypeVar"), QStringLiteral("ParamSpec"),
                                         QStringLiteral("TypeVarTuple")};
    TSNode value = fieldOf(assignment, "right");
    while (isNodeType(value, "assignment"))
        value = fieldOf(value, "right");
    return isNodeType(value, "call")
           && makers.contains(
               trimmedTextOf(fieldOf(value, "function"), utf8).section(QLatin1Char('.'), -1));
}

// The value a chain of assignments gives: `a = b = 1` gives 1.
TSNode assignedValue(TSNode assignment)
{
    TSNode value = fieldOf(assignment, "right");
    while (isNodeType(value, "assignment"))
        value = fieldOf(value, "right");
    return value;
}

// A module constant: each upper-case name the statement assigns, the first
// time the module assigns it (`PK_ID = "id"`, `TIMEOUT: float = 2.5`). A name
// given a lambda (`mask = lambda n: (1 << n) - 1`) is a function, whatever its
// case.
void pushPythonConstants(PythonExtraction& run, TSNode statement)
{
    const QVector<PythonAssignedName> names = pythonAssignedNames(statement);
    if (names.isEmpty() || assignsTypeVariable(names.first().assignment, run.utf8))
        return;
    if (isNodeType(assignedValue(names.first().assignment), "lambda")) {
        for (const PythonAssignedName& assigned : names)
            pushPythonSymbol(
                run, withEndLine(SymbolParser::makeSymbol(
                                     QStringLiteral("function"), textOf(assigned.target, run.utf8),
                                     lineOf(statement), QStringLiteral("lambda"), QVariantList(),
                                     nodeSnippet(statement, run.utf8, 2)),
                                 statement));
        return;
    }
    for (const PythonAssignedName& assigned : names) {
        const QString name = textOf(assigned.target, run.utf8);
        if (!isPythonConstantName(name) || run.constantNames.contains(name))
            continue;
        run.constantNames.insert(name);
        pushPythonSymbol(
            run, withEndLine(SymbolParser::makeSymbol(
                                 QStringLiteral("constant"), name, lineOf(statement),
                                 simplifiedTextOf(fieldOf(assigned.assignment, "type"), run.utf8),
                                 QVariantList(), nodeSnippet(statement, run.utf8, 2)),
                             statement));
    }
}

bool isBranchClause(TSNode node)
{
    return isNodeType(node, "elif_clause") || isNodeType(node, "else_clause")
           || isNodeType(node, "except_clause") || isNodeType(node, "except_group_clause")
           || isNodeType(node, "finally_clause") || isNodeType(node, "case_clause");
}

bool isModuleLevelCompound(TSNode node)
{
    return isNodeType(node, "if_statement") || isNodeType(node, "try_statement")
           || isNodeType(node, "with_statement") || isNodeType(node, "for_statement")
           || isNodeType(node, "while_statement") || isNodeType(node, "match_statement");
}

// The root's own definitions, and those in the blocks and branches of
// module-level compound statements: if and try (`try: import x` / `except
// ImportError: def x(): …`), with, for, while and the cases of match (whose
// block holds the case clauses); definitions inside other definitions give
// no symbols.
void walkPythonStatements(PythonExtraction& run, TSNode block, int nesting)
{
    for (const TSNode child : astChildren(block, true)) {
        if (isNodeType(child, "class_definition") || isNodeType(child, "function_definition")) {
            pushPythonSymbol(run, pythonDefinitionSymbol(run, child, child, QString()));
        } else if (isNodeType(child, "decorated_definition")) {
            pushPythonSymbol(run, pythonDefinitionSymbol(run, fieldOf(child, "definition"), child,
                                                         pythonDecoratorText(child, run.utf8)));
        } else if (isBranchClause(child) && nesting < kMaxStatementNesting) {
            // A case clause, the one branch a block holds.
            for (const TSNode inner : astChildren(child, true))
                if (isNodeType(inner, "block"))
                    walkPythonStatements(run, inner, nesting + 1);
        } else if (isNodeType(child, "expression_statement")) {
            pushPythonConstants(run, child);
        } else if (isModuleLevelCompound(child) && nesting < kMaxStatementNesting) {
            for (const TSNode part : astChildren(child, true)) {
                if (isNodeType(part, "block")) {
                    walkPythonStatements(run, part, nesting + 1);
                } else if (isBranchClause(part)) {
                    for (const TSNode inner : astChildren(part, true))
                        if (isNodeType(inner, "block"))
                            walkPythonStatements(run, inner, nesting + 1);
                }
            }
        }
    }
}

} // namespace

QVariantMap SymbolParser::parsePythonTreeSitter(const QString& path, const QString& text) const
{
    const QString language = QStringLiteral("python");
    PythonExtraction run;
    run.utf8 = text.toUtf8();
    QVariantMap result = makeResultSkeleton(path, QFileInfo(path).fileName(), language);
    AstDocument document(languageForName(language), astParseBytes(run.utf8));
    if (!document.ok())
        return result;
    const TSNode root = document.root();
    const bool countOnly = countOnlyExtraction(document);
    run.signatures = !countOnly;
    walkPythonStatements(run, root, 0);
    if (countOnly)
        return countedSymbolsResult(result, run.symbols);
    // Read before the linker lets the tree go.
    const FunctionSpans functions = FunctionSpans::collect(
        root, [](TSNode node) { return isNodeType(node, "function_definition"); });
    const QVariantList symbols =
        linkPythonTreeThenSnippetCalls(std::move(run.symbols), document, run.utf8);
    result.insert(QStringLiteral("analysisHasAstErrors"), document.hasError());
    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("dependencies"),
                  extractPythonDependencies(path, text, &functions));
    result.insert(QStringLiteral("routes"), extractPythonRoutes(path, text));
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 top-level symbols").arg(symbols.size()));
    return result;
}
