/*
 * Runs the engine on SQL scripts and checks the JSON it prints: created objects, table members,
 * routine signatures, relations and dependencies. Most tests pass a script through analyseScript,
 * which writes it to a temporary folder and dumps that one file, and then flatten the symbol maps
 * with the describe helpers, so that a table row can state its result as plain text. Other tests
 * bound the time for huge or malformed scripts and search an index of the fixtures. The last one
 * works in process, joining two analyses in a snapshot to see a call site reach its procedure.
 */
#include "analysis/SymbolParser.h"
#include "index/IndexInternals.h"
#include "support/HangGuard.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Returns the parsed dump of one script. The checks in here are EXPECT, not ASSERT, because a
// fatal gtest assertion needs a function that returns void; after a failure the caller goes on
// with whatever JSON there was.
QVariantMap analyseScript(const QByteArray& script,
                          const QString& name = QStringLiteral("script.sql"))
{
    // Deletes nothing too early: the folder lives until the function returns, after the engine has
    // run and its output has been parsed.
    TempDir dir;
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), dir.write(name, script)});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines().size(), 1);
    return run.json();
}

QVariantList symbolsOf(const QVariantMap& analysis)
{
    return analysis.value(QStringLiteral("symbols")).toList();
}

// Returns the first symbol of that name, compared with case, or an empty map. Reading keys from an
// empty map yields empty values, so a missing object shows up as a failed comparison and not as a
// crash.
QVariantMap symbolNamed(const QVariantList& symbols, const QString& name)
{
    for (const QVariant& entry : symbols) {
        if (entry.toMap().value(QStringLiteral("name")).toString() == name)
            return entry.toMap();
    }
    return QVariantMap();
}

// "kind name line-endLine detail" per object, one line each.
QString describeObjects(const QVariantList& symbols)
{
    QStringList lines;
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        // Only some kinds, such as indexes and triggers, have a detail. For the others the pattern
        // ends in a blank, which trimmed() takes off, so that "view v 1-1" matches exactly.
        lines << QStringLiteral("%1 %2 %3-%4 %5")
                     .arg(symbol.value(QStringLiteral("kind")).toString(),
                          symbol.value(QStringLiteral("name")).toString())
                     .arg(symbol.value(QStringLiteral("line")).toInt())
                     .arg(symbol.value(QStringLiteral("endLine")).toInt())
                     .arg(symbol.value(QStringLiteral("detail")).toString())
                     .trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

// "kind name line detail [-> references]" per member.
QString describeMembers(const QVariantMap& table)
{
    QStringList lines;
    for (const QVariant& entry : table.value(QStringLiteral("members")).toList()) {
        const QVariantMap member = entry.toMap();
        // Unlike the object line this one is not trimmed, so blanks at the end of a detail stay
        // visible. The row for definitions cut at 80 characters depends on that.
        QString line = QStringLiteral("%1 %2 %3 %4")
                           .arg(member.value(QStringLiteral("kind")).toString(),
                                member.value(QStringLiteral("name")).toString())
                           .arg(member.value(QStringLiteral("line")).toInt())
                           .arg(member.value(QStringLiteral("detail")).toString());
        // Tests for the key itself, so a reference with an empty name would still show its arrow.
        if (member.contains(QStringLiteral("references")))
            line += QStringLiteral(" -> ") + member.value(QStringLiteral("references")).toString();
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// "name: type [= default] [direction]" per parameter, then "-> return".
QString describeSignature(const QVariantMap& routine)
{
    // A procedure with one defaulted input reads "@CustomerId: INT = NULL | -> result sets / OUT
    // parameters". The return part is always appended last, even when the list of returns is
    // empty.
    QStringList parts;
    for (const QVariant& entry : routine.value(QStringLiteral("parameters")).toList()) {
        const QVariantMap parameter = entry.toMap();
        QString text = parameter.value(QStringLiteral("name")).toString() + QStringLiteral(": ")
                       + parameter.value(QStringLiteral("type")).toString();
        // Default and direction are optional keys. Asking whether they are present, not whether
        // they are empty, makes a wrongly written empty value visible.
        if (parameter.contains(QStringLiteral("default")))
            text += QStringLiteral(" = ") + parameter.value(QStringLiteral("default")).toString();
        if (parameter.contains(QStringLiteral("direction")))
            text += QLatin1Char(' ') + parameter.value(QStringLiteral("direction")).toString();
        parts << text;
    }
    const QVariantList returns = routine.value(QStringLiteral("returns")).toList();
    parts << QStringLiteral("-> ")
                 + (returns.isEmpty()
                        ? QString()
                        : returns.first().toMap().value(QStringLiteral("text")).toString());
    return parts.join(QStringLiteral(" | "));
}

// "source verb target" for every calls entry of every object.
QString describeRelations(const QVariantList& symbols)
{
    // Walks the forward direction only, in symbol order and then in the order of each symbol's
    // calls, so the expected text also pins that order. The backward entries under "calledBy" are
    // checked separately.
    QStringList lines;
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        for (const QVariant& call : symbol.value(QStringLiteral("calls")).toList())
            lines << QStringLiteral("%1 %2 %3")
                         .arg(symbol.value(QStringLiteral("name")).toString(),
                              call.toMap().value(QStringLiteral("detail")).toString(),
                              call.toMap().value(QStringLiteral("name")).toString());
    }
    return lines.join(QLatin1Char('\n'));
}

// Shared by the catalogue, table, signature, relation and dependency tables; the format of the
// expected text is that of the helper or loop the suite uses. Titles hold blanks and commas, which
// gtest does not accept in test names, so each suite gets its names through NamedBy.
struct ScriptCase {
    const char* title;
    const char* script;
    const char* expected;
};

void PrintTo(const ScriptCase& c, std::ostream* out)
{
    *out << c.title;
}

TEST(SqlParserTest, SchemaScriptListsObjectsMembersSignaturesRelationsAndDependencies)
{
    // Made absolute because the include path at the end of the test is compared as a full path
    // below this folder.
    const QString folder = QDir(fixturePath(QStringLiteral("sql"))).absolutePath();
    const EngineRun run =
        runEngine({QStringLiteral("--dump-file"), folder + QStringLiteral("/schema.sql")});
    ASSERT_EQ(run.exitCode, 0);
    const QVariantMap analysis = run.json();
    // Five objects but only four in the brackets: the view counts towards the total and has no
    // figure of its own.
    EXPECT_EQ(analysis.value(QStringLiteral("summary")).toString(),
              QStringLiteral("5 objects (2 tables, 2 routines)"));
    EXPECT_EQ(analysis.value(QStringLiteral("analysisSourceMode")).toString(),
              QStringLiteral("heuristic"));

    const QVariantList symbols = symbolsOf(analysis);
    EXPECT_EQ(describeObjects(symbols), QStringLiteral("table dbo.Orders 4-9\n"
                                                       "table Customers 11-11\n"
                                                       "view v_orders 13-13\n"
                                                       "procedure dbo.GetOrders 15-16\n"
                                                       "function dbo.fn_total 18-18"));
    // The contents of string literals are blanked in a column's detail, which is why the default
    // reads ' '. A REFERENCES clause stays in the detail and also yields the target after the
    // arrow.
    EXPECT_EQ(describeMembers(symbolNamed(symbols, QStringLiteral("dbo.Orders"))),
              QStringLiteral("column Id 5 INT NOT NULL\n"
                             "column CustomerId 6 INT REFERENCES Customers(Id) -> Customers\n"
                             "column Status 7 VARCHAR(10) DEFAULT ' '\n"
                             "key CONSTRAINT pk_orders PRIMARY KEY (Id) 8 primary key"));
    // A procedure declares no return type, so its return text is a fixed phrase. OUT is the
    // direction of @Total, not part of its type.
    EXPECT_EQ(describeSignature(symbolNamed(symbols, QStringLiteral("dbo.GetOrders"))),
              QStringLiteral(
                  "@CustomerId: INT = NULL | @Total: MONEY OUT | -> result sets / OUT parameters"));
    EXPECT_EQ(describeSignature(symbolNamed(symbols, QStringLiteral("dbo.fn_total"))),
              QStringLiteral("@id: INT | -> DECIMAL(10,2)"));
    EXPECT_EQ(symbolNamed(symbols, QStringLiteral("dbo.fn_total"))
                  .value(QStringLiteral("signatureSource"))
                  .toString(),
              QStringLiteral("parser"));
    // Targets appear under the name they were created with. The key from Orders to Customers
    // counts as a relation just as the reads of the view and the procedure do.
    EXPECT_EQ(describeRelations(symbols), QStringLiteral("dbo.Orders references Customers\n"
                                                         "v_orders reads dbo.Orders\n"
                                                         "v_orders reads Customers\n"
                                                         "dbo.GetOrders reads dbo.Orders"));
    // The other side of the same relations: what v_orders lists as "reads" must appear on the
    // table as "read by", with the readers in script order.
    QStringList readers;
    for (const QVariant& entry : symbolNamed(symbols, QStringLiteral("dbo.Orders"))
                                     .value(QStringLiteral("calledBy"))
                                     .toList())
        readers << entry.toMap().value(QStringLiteral("name")).toString() + QLatin1Char(' ')
                       + entry.toMap().value(QStringLiteral("detail")).toString();
    EXPECT_EQ(readers, (QStringList{QStringLiteral("v_orders read by"),
                                    QStringLiteral("dbo.GetOrders read by")}));

    const QVariantList dependencies = analysis.value(QStringLiteral("dependencies")).toList();
    ASSERT_EQ(dependencies.size(), 2);
    const QVariantMap use = dependencies.at(0).toMap();
    EXPECT_EQ(use.value(QStringLiteral("target")).toString(), QStringLiteral("Sales"));
    EXPECT_EQ(use.value(QStringLiteral("type")).toString(), QStringLiteral("use"));
    EXPECT_EQ(use.value(QStringLiteral("detail")).toString(), QStringLiteral("database"));
    // A USE line names a database and not a file, so it has no path and still counts as existing.
    EXPECT_EQ(use.value(QStringLiteral("path")).toString(), QString());
    EXPECT_TRUE(use.value(QStringLiteral("exists")).toBool());
    const QVariantMap include = dependencies.at(1).toMap();
    EXPECT_EQ(include.value(QStringLiteral("target")).toString(), QStringLiteral("setup/seed.sql"));
    EXPECT_EQ(include.value(QStringLiteral("type")).toString(), QStringLiteral("include"));
    EXPECT_EQ(include.value(QStringLiteral("detail")).toString(),
              QStringLiteral("script dependency"));
    // The include is resolved against the folder of the script that names it, here
    // sql/setup/seed.sql among the fixtures.
    EXPECT_EQ(include.value(QStringLiteral("path")).toString(),
              folder + QStringLiteral("/setup/seed.sql"));
    EXPECT_TRUE(include.value(QStringLiteral("exists")).toBool());
    EXPECT_EQ(include.value(QStringLiteral("line")).toInt(), 2);
}

// The object catalogue: kinds, names, ranges, trigger and index details.
const ScriptCase kCatalogueCases[] = {
    {"bracketed procedure", "CREATE PROC [dbo].[usp_Get] AS SELECT 1\n",
     "procedure dbo.usp_Get 1-1"},
    {"keywords in any case", "create or replace view v as select 1\n", "view v 1-1"},
    {"second create on the same line", "CREATE TABLE a (id INT); CREATE TABLE b (id INT);\n",
     "table a 1-1"},
    {"go lines end statements",
     "CREATE VIEW a AS SELECT 1\nGO\nCREATE VIEW b AS SELECT 2\n\n\nGO\n",
     "view a 1-1\nview b 3-3"},
    {"go inside a block comment", "CREATE VIEW a AS SELECT 1\n/*\nGO\n*/\nSELECT 2\n",
     "view a 1-5"},
    {"go ends an open string", "CREATE VIEW a AS SELECT 'open\nGO\nCREATE VIEW b AS SELECT 1\n",
     "view a 1-1\nview b 3-3"},
    {"create line inside a body",
     "CREATE PROCEDURE p AS\nBEGIN\nSELECT 1;\nCREATE TABLE t (id INT);\nEND\n",
     "procedure p 1-3\ntable t 4-5"},
    {"backslash inside a string",
     "CREATE VIEW a AS SELECT 'C:\\' AS x\nCREATE VIEW b AS SELECT 1 -- '\n", "view a 1-2"},
    {"name on the next line", "CREATE TABLE\n  orders (id INT)\n", "table orders 1-2"},
    {"same object twice", "CREATE VIEW v AS SELECT 1\nCREATE VIEW v AS SELECT 2\n",
     "view v 1-1\nview v 2-2"},
    {"index", "CREATE UNIQUE CLUSTERED INDEX ix ON dbo.Orders (Id)\n",
     "index ix 1-1 on dbo.Orders"},
    {"trigger before", "CREATE TRIGGER trg BEFORE insert ON orders FOR EACH ROW SET x = 1;\n",
     "trigger trg 1-1 BEFORE INSERT on orders"},
    {"trigger after a table list",
     "CREATE TRIGGER trg ON dbo.Orders AFTER insert,  update AS SELECT 1\n",
     "trigger trg 1-1 INSERT, UPDATE on dbo.Orders"},
    {"trigger without its table", "CREATE TRIGGER trg AS SELECT 1\n", "trigger trg 1-1"},
    {"schema, sequence, type and database",
     "CREATE SCHEMA s\nCREATE SEQUENCE s.seq\nCREATE TYPE dbo.IdList AS TABLE (id INT)\nCREATE DATABASE shop\n",
     "schema s 1-1\nsequence s.seq 2-2\ntype dbo.IdList 3-3\ndatabase shop 4-4"},
    {"if not exists and temporary", "CREATE TEMPORARY TABLE IF NOT EXISTS `audit` (id INT)\n",
     "table audit 1-1"},
    // A temporary table's name is blanked as a comment: it defines nothing,
    // and neither the next line's first word nor a CREATE there becomes its name.
    {"temporary table before an insert",
     "CREATE PROCEDURE p AS\nCREATE TABLE #t (id INT)\nINSERT INTO #t VALUES (1)\n",
     "procedure p 1-1"},
    {"temporary table before a view", "CREATE TABLE #t (id INT)\nCREATE VIEW v AS SELECT 1\n",
     "view v 2-2"},
    {"temporary table after if not exists",
     "CREATE TABLE IF NOT EXISTS #t (id INT)\nINSERT INTO x VALUES (1)\n", ""},
    {"unclosed block comment", "/* CREATE TABLE t (id INT)\n", ""},
    {"kind word without a name", "CREATE TABLE (\n", ""},
};

class SqlCatalogueTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(SqlCatalogueTest, ListsTheCreatedObjects)
{
    const ScriptCase& c = GetParam();
    // Converted to std::string so that gtest compares and prints plain text; comparing with a
    // const char* is then by content.
    EXPECT_EQ(describeObjects(symbolsOf(analyseScript(c.script))).toStdString(), c.expected);
}

// Trigger details are normalised: "insert,  update" becomes "INSERT, UPDATE", BEFORE is kept and
// AFTER is left out. A trigger without a table has no detail at all. Brackets and backticks around
// names are removed, and a name may stand on the line after its CREATE.
INSTANTIATE_TEST_SUITE_P(CreateStatements, SqlCatalogueTest, ::testing::ValuesIn(kCatalogueCases),
                         NamedBy<&ScriptCase::title>());

TEST(SqlParserTest, LongStatementSnippetShowsTenLinesAndCountsOnlyTablesAndRoutines)
{
    QByteArray script = "CREATE PROCEDURE p AS\n";
    for (int i = 2; i <= 12; ++i)
        script += "SELECT " + QByteArray::number(i) + ";\n";
    script += "\n\nCREATE VIEW v AS SELECT 1\nCREATE INDEX ix ON v (id)\nCREATE TABLE t (id INT)\n";
    const QVariantMap analysis = analyseScript(script);
    const QVariantMap routine = symbolNamed(symbolsOf(analysis), QStringLiteral("p"));
    EXPECT_EQ(routine.value(QStringLiteral("endLine")).toInt(), 12);
    const QStringList snippet =
        routine.value(QStringLiteral("snippet")).toString().split(QLatin1Char('\n'));
    // Ten lines of the statement plus the "..." that marks the cut. Index 9 is the tenth line,
    // hence SELECT 10.
    ASSERT_EQ(snippet.size(), 11);
    EXPECT_EQ(snippet.at(9), QStringLiteral("SELECT 10;"));
    EXPECT_EQ(snippet.last(), QStringLiteral("..."));
    // p, v, ix and t make four objects; the view and the index have no figure of their own.
    EXPECT_EQ(analysis.value(QStringLiteral("summary")).toString(),
              QStringLiteral("4 objects (1 tables, 1 routines)"));
}

// Table bodies: one member per column or key.
const ScriptCase kTableCases[] = {
    {"columns and a key",
     "CREATE TABLE orders (id INT NOT NULL, customer_id INT REFERENCES customers(id), CONSTRAINT pk_orders PRIMARY KEY (id))",
     "column id 1 INT NOT NULL\n"
     "column customer_id 1 INT REFERENCES customers(id) -> customers\n"
     "key CONSTRAINT pk_orders PRIMARY KEY (id) 1 primary key"},
    {"foreign keys",
     "CREATE TABLE t (\n  FOREIGN KEY (customer_id) REFERENCES [dbo].[Customers] ([Id]),\n  FOREIGN KEY (x)\n)",
     "foreign key FOREIGN KEY (customer_id) REFERENCES [dbo].[Customers] ([Id]) 2 references dbo.Customers -> dbo.Customers\n"
     "foreign key FOREIGN KEY (x) 3 foreign key"},
    {"other constraint words",
     "CREATE TABLE t (UNIQUE KEY uk_email (email), INDEX ix_name (name), CHECK (qty > 0), key_id INT)",
     "key UNIQUE KEY uk_email (email) 1 unique key\nkey INDEX ix_name (name) 1 index\n"
     "key CHECK (qty > 0) 1 check\ncolumn key_id 1 INT"},
    {"comments and a multi-line column",
     "CREATE TABLE t (\n  a INT, -- first, of two\n  b\n    VARCHAR(5)\n    NOT NULL /* (, */\n)",
     "column a 2 INT\ncolumn b 3 VARCHAR(5) NOT NULL"},
    {"long definitions cut at 80",
     "CREATE TABLE t (c VARCHAR(10) DEFAULT 'x' CHECK (c IN (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14)) REFERENCES other (id))",
     "column c 1 VARCHAR(10) DEFAULT ' ' CHECK (c IN (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,  -> other"},
    {"empty elements and single words", "CREATE TABLE t (a INT, , b, )", "column a 1 INT"},
    {"no body", "CREATE TABLE t AS SELECT 1", ""},
    {"unclosed body", "CREATE TABLE t (a INT, b INT, c INT", "column a 1 INT\ncolumn b 1 INT"},
};

// An element is read when a comma or the closing parenthesis ends it, so in "(a INT, b INT, c INT"
// without a closer c is lost. A lone word such as b is no column, and key_id is one, because only
// the whole word KEY starts a constraint. An element has the line of its first word, and its
// blanks and line breaks shrink to one blank. Details are cut at 80 characters, which leaves the
// blank after "13," in place, but the reference is taken from the full definition, so "other"
// beyond the cut is still found.
class SqlTableTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(SqlTableTest, ReadsColumnsAndKeys)
{
    const ScriptCase& c = GetParam();
    const QVariantList symbols = symbolsOf(analyseScript(c.script));
    // Fatal, because first() on an empty list is not allowed.
    ASSERT_FALSE(symbols.isEmpty());
    EXPECT_EQ(describeMembers(symbols.first().toMap()).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(TableBodies, SqlTableTest, ::testing::ValuesIn(kTableCases),
                         NamedBy<&ScriptCase::title>());

// Routine signatures.
const ScriptCase kSignatureCases[] = {
    {"bare list",
     "CREATE PROCEDURE dbo.GetOrders @CustomerId INT = NULL, @Total MONEY OUTPUT AS SELECT 1",
     "@CustomerId: INT = NULL | @Total: MONEY OUT | -> result sets / OUT parameters"},
    {"directions and sizes",
     "CREATE PROCEDURE p (IN p_id INT, INOUT p_total DECIMAL(10,2)) BEGIN END",
     "p_id: INT IN | p_total: DECIMAL(10,2) INOUT | -> result sets / OUT parameters"},
    {"readonly and as", "CREATE PROCEDURE p (@Ids dbo.IdList READONLY, @p AS INT) AS SELECT 1",
     "@Ids: dbo.IdList OUT | @p: INT | -> result sets / OUT parameters"},
    {"function returns", "CREATE FUNCTION dbo.f() RETURNS INT AS BEGIN RETURN 1 END", "-> INT"},
    {"table variable", "CREATE FUNCTION f() RETURNS @t TABLE (id INT) AS BEGIN RETURN END",
     "-> TABLE"},
    {"spaced size", "CREATE FUNCTION f(@a INT) RETURNS varchar (50) AS BEGIN RETURN 'x' END",
     "@a: INT | -> varchar (50)"},
    {"no returns", "CREATE FUNCTION f(@a INT)\nAS BEGIN RETURN 1 END", "@a: INT | -> value"},
    {"empty list", "CREATE PROCEDURE p AS SELECT 1", "-> result sets / OUT parameters"},
    {"unclosed list", "CREATE FUNCTION f(@a INT RETURNS INT", "-> INT"},
    {"word without a type", "CREATE PROCEDURE p @a, @b INT AS SELECT 1",
     "@b: INT | -> result sets / OUT parameters"},
    // The comment stays in the type, but its apostrophe hides no comma.
    {"comment with an apostrophe",
     "CREATE PROCEDURE p @id INT -- don't\n, @name VARCHAR(50) AS SELECT 1",
     "@id: INT -- don't | @name: VARCHAR(50) | -> result sets / OUT parameters"},
    {"string default", "CREATE PROCEDURE p @s VARCHAR(9) = 'a, b' AS SELECT 1",
     "@s: VARCHAR(9) = 'a, b' | -> result sets / OUT parameters"},
};

// Parameters may stand in parentheses or follow the name bare up to AS. An AS between name and
// type is dropped, and a word without a type, like @a in "@a, @b INT", gives no parameter. If the
// list never closes, no parameter is read, but RETURNS still is. A function without RETURNS
// reports "value", and one that returns a table variable reports TABLE without the variable's name
// or columns. A comma inside a string or a size such as DECIMAL(10,2) does not split.
class SqlSignatureTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(SqlSignatureTest, ReadsParametersAndReturns)
{
    const ScriptCase& c = GetParam();
    const QVariantList symbols = symbolsOf(analyseScript(c.script));
    // Each row creates one routine, so a second symbol would mean that part of the header or body
    // was taken for an object.
    ASSERT_EQ(symbols.size(), 1);
    EXPECT_EQ(describeSignature(symbols.first().toMap()).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(RoutineHeaders, SqlSignatureTest, ::testing::ValuesIn(kSignatureCases),
                         NamedBy<&ScriptCase::title>());

// Relations between the objects of one script.
const ScriptCase kRelationCases[] = {
    {"names match by their last part",
     "CREATE TABLE Orders (id INT)\nCREATE VIEW v AS SELECT * FROM [sales].[ORDERS]\n",
     "v reads Orders"},
    {"targets created later",
     "CREATE PROCEDURE p AS INSERT INTO t VALUES (1)\nCREATE TABLE t (id INT)\n", "p writes t"},
    {"execute, never itself",
     "CREATE PROCEDURE usp_Load AS EXEC usp_Load\nCREATE PROCEDURE p AS EXEC @rc = dbo.usp_Load\n",
     "p executes usp_Load"},
    {"function calls only",
     "CREATE FUNCTION fn_total(@n INT) RETURNS INT AS BEGIN RETURN 1 END\n"
     "CREATE PROCEDURE q AS SELECT 1\n"
     "CREATE PROCEDURE p (IN n INT) BEGIN SELECT fn_total(n), q(n); END\n",
     "p calls fn_total"},
    {"the first parenthesis is skipped",
     "CREATE FUNCTION fn_total(@n INT) RETURNS INT AS BEGIN RETURN 1 END\n"
     "CREATE TABLE t (id INT)\nCREATE VIEW v AS SELECT fn_total(id) FROM t\n",
     "v reads t"},
    {"comments and strings hide names",
     "CREATE TABLE t (id INT)\nCREATE VIEW v AS SELECT 'FROM t' AS x -- JOIN t\n", ""},
    {"first relation wins",
     "CREATE TABLE t (id INT)\nCREATE TRIGGER trg AFTER INSERT ON t FOR EACH ROW UPDATE t SET id = 1;\n"
     "CREATE PROCEDURE p AS DELETE FROM t\n",
     "trg fires on t\np writes t"},
    {"keys to itself and to a view",
     "CREATE VIEW w AS SELECT 1\nCREATE TABLE t (id INT REFERENCES t(id), w_id INT, FOREIGN KEY (w_id) REFERENCES w (id))\n",
     "t references w"},
    {"index", "CREATE TABLE t (id INT)\nCREATE INDEX ix ON dbo.t (id)\n", "ix indexes t"},
};

// Names match by their last part without regard to case, so [sales].[ORDERS] reaches Orders. The
// target may be created later in the script. A pair is linked once, by the first relation found:
// trg fires on t, and its UPDATE t adds nothing. An object is never linked to itself. Calls count
// for functions only, so q(n) does not link to procedure q. The search for calls passes over the
// first parenthesis: in p that is the parameter list, but in v it is the one of fn_total(id),
// leaving only "reads t".
class SqlRelationTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(SqlRelationTest, LinksObjects)
{
    const ScriptCase& c = GetParam();
    EXPECT_EQ(describeRelations(symbolsOf(analyseScript(c.script))).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(ObjectRelations, SqlRelationTest, ::testing::ValuesIn(kRelationCases),
                         NamedBy<&ScriptCase::title>());

TEST(SqlParserTest, RelationsHaveTheirBackwardVerbs)
{
    // One object for each verb under test: w writes t, e executes w, and g fires on t.
    const QVariantList symbols = symbolsOf(analyseScript(
        "CREATE TABLE t (id INT)\nCREATE PROCEDURE w AS UPDATE t SET id = 1\n"
        "CREATE PROCEDURE e AS EXEC w\nCREATE TRIGGER g AFTER DELETE ON t FOR EACH ROW SET @a = 1;\n"));
    // Grouped by the object that is used, since the outer loop runs over the targets in script
    // order: both users of t come before the one of w.
    QStringList backward;
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        for (const QVariant& caller : symbol.value(QStringLiteral("calledBy")).toList())
            backward << symbol.value(QStringLiteral("name")).toString() + QLatin1Char(' ')
                            + caller.toMap().value(QStringLiteral("detail")).toString()
                            + QLatin1Char(' ')
                            + caller.toMap().value(QStringLiteral("name")).toString();
    }
    // The trigger has the plain word "trigger" where the others have a passive verb. The lists for
    // e and g are empty and add no lines.
    EXPECT_EQ(backward,
              (QStringList{QStringLiteral("t written by w"), QStringLiteral("t trigger g"),
                           QStringLiteral("w executed by e")}));
}

// "type target label path exists" per dependency, the path relative to the
// script's folder.
const ScriptCase kDependencyCases[] = {
    {"use", "USE [Sales];\n", "use Sales Sales  exists"},
    {"source", "SOURCE 'setup/schema.sql';\n",
     "include setup/schema.sql setup/schema.sql setup/schema.sql exists"},
    {"other include commands", "\\. missing.sql\n:r \"present.sql\"\n",
     "include missing.sql missing.sql missing.sql missing\ninclude present.sql present.sql present.sql exists"},
    {"inside a block comment", "/*\nUSE shop;\n*/\n", ""},
    {"file name on the next line", "SOURCE\n  x.sql;\n", "include    exists"},
};

// The five fields are joined by single blanks even when empty, so "use Sales Sales  exists" has a
// gap where the path would be. A file that is not there keeps its path and is only marked missing.
class SqlDependencyTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(SqlDependencyTest, ListsUseAndIncludeLines)
{
    const ScriptCase& c = GetParam();
    TempDir dir;
    // Gives two rows a file to find; missing.sql is deliberately not written. The script itself
    // goes into the same folder, since includes resolve from there.
    dir.write(QStringLiteral("setup/schema.sql"), "SELECT 1;\n");
    dir.write(QStringLiteral("present.sql"), "SELECT 1;\n");
    const EngineRun run =
        runEngine({QStringLiteral("--dump-file"), dir.write(QStringLiteral("main.sql"), c.script)});
    QStringList lines;
    for (const QVariant& entry : run.json().value(QStringLiteral("dependencies")).toList()) {
        const QVariantMap item = entry.toMap();
        QString path = item.value(QStringLiteral("path")).toString();
        // Takes the random name of the temporary folder out of the text, so that a row can state
        // "setup/schema.sql". An empty path is left as it is.
        if (!path.isEmpty())
            path = QDir(dir.path()).relativeFilePath(path);
        // The folder relative to itself is ".", which would otherwise show up for an include line
        // that names no file. Cleared, the row has only blanks between "include" and "exists".
        if (path == QLatin1String("."))
            path.clear();
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(item.value(QStringLiteral("type")).toString(),
                          item.value(QStringLiteral("target")).toString(),
                          item.value(QStringLiteral("label")).toString(), path,
                          item.value(QStringLiteral("exists")).toBool()
                              ? QStringLiteral("exists")
                              : QStringLiteral("missing"));
    }
    EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(UseAndIncludeLines, SqlDependencyTest,
                         ::testing::ValuesIn(kDependencyCases), NamedBy<&ScriptCase::title>());

TEST(SqlParserTest, EmptyAndUnclosedScriptsCountNothing)
{
    // In the second script the comment never closes, so it hides the CREATE, and the GO line
    // inside it does not end it. analyseScript also checks that both scripts still exit with 0 and
    // print one line.
    for (const QByteArray& script :
         {QByteArray(), QByteArray("/* CREATE TABLE t (id INT);\nGO\n")}) {
        const QVariantMap analysis = analyseScript(script);
        EXPECT_EQ(analysis.value(QStringLiteral("summary")).toString(),
                  QStringLiteral("0 objects (0 tables, 0 routines)"));
        EXPECT_TRUE(symbolsOf(analysis).isEmpty());
    }
}

TEST(SqlParserTest, FiftyThousandTablesGiveOneLine)
{
    QByteArray script;
    for (int i = 0; i < 50000; ++i)
        script += "CREATE TABLE t" + QByteArray::number(i) + " (id INT);\n";
    // Started after the script is built, so the limit covers writing the file, the engine run and
    // parsing its JSON, but not the loop above.
    QElapsedTimer timer;
    timer.start();
    const QVariantMap analysis = analyseScript(script);
    EXPECT_LT(timer.elapsed(), kHangGuardMs);
    // The exact count shows that the speed is not bought by dropping objects.
    EXPECT_EQ(analysis.value(QStringLiteral("summary")).toString(),
              QStringLiteral("50000 objects (50000 tables, 0 routines)"));
}

// Scripts that once took minutes or all memory.
struct HostileScript {
    const char* title;
    // A function and not the bytes themselves, so that a script of up to a megabyte is built only
    // when its test runs. Lambdas without captures convert to this pointer type.
    QByteArray (*content)();
};

void PrintTo(const HostileScript& c, std::ostream* out)
{
    *out << c.title;
}

// Each script repeats one construct so often that rescanning the rest of the text for every hit
// would be far too slow. The trigger rows have no AS to end the header, one with a million blanks
// and one with 100000 repeats of "ON x FOR ". The dotted name is 600000 characters long, and the
// (1) before it uses up the first parenthesis, which the search for calls skips, so that b (x) is
// really looked at.
const HostileScript kHostileScripts[] = {
    {"trigger events without AS",
     [] { return "CREATE TRIGGER t ON x AFTER INSERT" + QByteArray(1000000, ' ') + "\n"; }},
    {"trigger heads without AS",
     [] { return "CREATE TRIGGER t " + QByteArray("ON x FOR ").repeated(100000); }},
    {"long dotted name before a call",
     [] { return "CREATE VIEW v AS SELECT (1) " + QByteArray("a.").repeated(300000) + "b (x)\n"; }},
    {"temporary tables", [] { return QByteArray("CREATE TABLE #t (id INT)\n").repeated(50000); }},
    {"one-line table of many columns",
     [] { return "CREATE TABLE t (" + QByteArray("a INT,").repeated(20000) + ")\n"; }},
    {"open strings", [] { return QByteArray("CREATE VIEW v AS SELECT 'x\n").repeated(50000); }},
};

class SqlHostileTest : public ::testing::TestWithParam<HostileScript> {};

TEST_P(SqlHostileTest, GivesOneLineQuickly)
{
    TempDir dir;
    // Built and written before the timer starts, so that only the engine run is measured.
    const QString path = dir.write(QStringLiteral("hostile.sql"), GetParam().content());
    QElapsedTimer timer;
    timer.start();
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    // Not fatal, so a slow run still has its exit code and output checked.
    EXPECT_LT(timer.elapsed(), kHangGuardMs);
    ASSERT_EQ(run.exitCode, 0);
    // Checked before json() is read below, so that extra output is reported as such and not as a
    // wrong language.
    ASSERT_EQ(run.lines().size(), 1);
    EXPECT_EQ(run.json().value(QStringLiteral("language")).toString(), QStringLiteral("sql"));
}

INSTANTIATE_TEST_SUITE_P(HostileScripts, SqlHostileTest, ::testing::ValuesIn(kHostileScripts),
                         NamedBy<&HostileScript::title>());

TEST(SqlParserTest, LongLinesAreCutInSnippets)
{
    // One column of 305 characters, which pushes the first line well beyond the snippet limit.
    const QByteArray column = "c" + QByteArray(300, 'x') + " INT";
    const QVariantList symbols =
        symbolsOf(analyseScript("CREATE TABLE t (" + column + ", d INT)\r\n"));
    ASSERT_EQ(symbols.size(), 1);
    const QString snippet = symbols.first().toMap().value(QStringLiteral("snippet")).toString();
    // 220 characters of the line plus the four of " ...". The 16 characters of "CREATE TABLE t ("
    // and the c leave room for 203 of the 300 x, so the cut falls inside the name.
    EXPECT_EQ(snippet.size(), 224);
    EXPECT_TRUE(snippet.endsWith(QStringLiteral("xxx ...")));
    const QVariantList members = symbols.first().toMap().value(QStringLiteral("members")).toList();
    // The cut affects the snippet only: column d lies beyond it and is still read.
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members.at(1).toMap().value(QStringLiteral("snippet")).toString(), snippet);
}

TEST(SqlParserTest, IndexedProceduresAreFoundBySearch)
{
    // The index goes to a fresh temporary folder, so the fixtures stay unchanged and no index from
    // an earlier run is picked up.
    TempDir cache;
    const EngineRun run = runEngine(
        {QStringLiteral("--root"), fixturePath(QStringLiteral("sql")), QStringLiteral("--cache"),
         cache.filePath(QStringLiteral("index.json")), QStringLiteral("--search"),
         QStringLiteral("usp_GetOrders"), QStringLiteral("--kind"), QStringLiteral("procedure")});
    ASSERT_EQ(run.exitCode, 0);
    const QVariantList results = run.json().value(QStringLiteral("results")).toList();
    // Prints the raw output on failure, since an empty result list alone would not tell what the
    // search answered.
    ASSERT_FALSE(results.isEmpty()) << run.out.constData();
    // The query has no schema, yet it must find the procedure under its qualified name.
    EXPECT_EQ(results.first().toMap().value(QStringLiteral("name")).toString(),
              QStringLiteral("dbo.usp_GetOrders"));
    // Search results give the path relative to --root, not the absolute one.
    EXPECT_EQ(results.first().toMap().value(QStringLiteral("path")).toString(),
              QStringLiteral("db/procs.sql"));
}

// A stored-procedure call site of a C# method reaches the procedure that a
// script of the project creates.
TEST(SqlParserTest, StoredProcedureCallSitesResolveToScriptProcedures)
{
    const QString script = QDir(fixturePath(QStringLiteral("sql/db/procs.sql"))).absolutePath();
    // The SQL side is a real engine result, while the C# side below is built by hand, so the test
    // does not depend on how call sites are found in C# code.
    const QVariantMap sql = runEngine({QStringLiteral("--dump-file"), script}).json();

    QVariantMap site;
    site.insert(QStringLiteral("name"), QStringLiteral("dbo.usp_GetOrders"));
    site.insert(QStringLiteral("line"), 4);
    QVariantMap method = SymbolParser::makeSymbol(QStringLiteral("method"), QStringLiteral("Load"),
                                                  2, QString(), QVariantList(), QString());
    method.insert(QStringLiteral("endLine"), 6);
    method.insert(QStringLiteral("callSites"), QVariantList{site});
    QVariantMap csharp = SymbolParser::makeResultSkeleton(
        QStringLiteral("/p/Data/Repo.cs"), QStringLiteral("Repo.cs"), QStringLiteral("csharp"));
    csharp.insert(QStringLiteral("symbols"), QVariantList{method});
    // Moves the script below the same made-up root /p as the C# file; the path from the dump would
    // lie outside the snapshot's root.
    QVariantMap sqlAtRoot = sql;
    sqlAtRoot.insert(QStringLiteral("path"), QStringLiteral("/p/db/procs.sql"));

    auto snapshot = std::make_shared<ProjectIndex::Snapshot>();
    snapshot->root = QStringLiteral("/p");
    // Both files must be in the snapshot before finishSnapshot runs, because the edge joins a name
    // used in one with a symbol created in the other. The map is keyed by the path taken from the
    // facts.
    for (const QVariantMap& analysis : {csharp, sqlAtRoot}) {
        const ProjectIndex::FileFacts facts = ProjectIndex::factsFromAnalysis(analysis, 1, 1);
        snapshot->files.insert(facts.path, facts);
    }
    // Needed only as an argument of finishSnapshot; this test sets no time limit.
    QElapsedTimer timer;
    timer.start();
    ProjectIndex::detail::finishSnapshot(*snapshot, ProjectIndex::detail::BuildFigures(), timer);
    // Fatal, as first() below needs an element. Exactly one edge also shows that the single call
    // site was not linked twice.
    ASSERT_EQ(snapshot->edges.size(), 1);
    EXPECT_EQ(snapshot->edges.first().fromName, QStringLiteral("Load"));
    EXPECT_EQ(snapshot->edges.first().target.name, QStringLiteral("dbo.usp_GetOrders"));
    // The target's path is the one set above, so the edge leads to the procedure in the script and
    // not just to a matching name.
    EXPECT_EQ(snapshot->edges.first().target.path, QStringLiteral("/p/db/procs.sql"));
}

} // namespace
