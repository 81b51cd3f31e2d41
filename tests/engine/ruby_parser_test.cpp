/*
 * Feeds Ruby sources to the analysis and compares the resulting symbols, call sites, relations,
 * dependencies and routes with short expected texts. Small sources are written to a temporary file
 * and analysed there, while the cart and web fixtures are analysed in place. The nested symbol
 * lists are flattened to one line per symbol, so a single string comparison covers kinds, names,
 * line ranges, parameters and relations. Three tables share one case struct and drive the
 * parameterized tests for declarations, method bodies and the blanking of strings and comments.
 * Two further checks go past the parser: a whole engine run over the web fixture, and the function
 * that writes call sites into finished symbols.
 */
#include "outline_support.h"
#include "analysis/SymbolParser.h"
#include "parsers/CallSiteAttachment.h"
#include "parsers/RubyParsing.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using outline_support::analyse;

// The lookup has to reach nested members, not just the given list: the cart test asks for "add"
// from the top-level symbols, and that method sits two levels down, inside Shop and Cart.
QVariantMap findSymbol(const QVariantList& symbols, const QString& name)
{
    return outline_support::symbolNamed(symbols, name);
}

// The temporary folder is a local, so the file exists until the analysis has returned its map. The
// .rb ending is part of the input, as the analysis gets only a path and no language.
QVariantMap analyseSource(const QByteArray& source)
{
    TempDir dir;
    return analyse(dir.write(QStringLiteral("source.rb"), source));
}

// An entry without the key adds an empty piece rather than being skipped, so a malformed relation
// shows up as a stray comma in the comparison.
QString joined(const QVariantList& entries, const QString& key = QStringLiteral("name"))
{
    QStringList out;
    for (const QVariant& entry : entries)
        out << entry.toMap().value(key).toString();
    return out.join(QLatin1Char(','));
}

// One line per symbol, members indented: "kind name line-endLine detail
// (parameters) calls / calledBy".
void describeInto(const QVariantList& symbols, int depth, QStringList& lines)
{
    // A parent's line is written before its members' lines, and siblings keep the order of the
    // list, so the expected texts also pin the order of the symbols.
    for (const QVariant& entry : symbols) {
        const QVariantMap s = entry.toMap();
        QStringList parameters;
        for (const QVariant& p : s.value(QStringLiteral("parameters")).toList()) {
            QString text = p.toMap().value(QStringLiteral("name")).toString();
            // The default is printed whenever the key exists, even if its text is empty. Ruby's
            // own marks stay in the name: "k:" has no default, while "j: 3" arrives as name j with
            // default 3 and prints as "j=3".
            if (p.toMap().contains(QStringLiteral("default")))
                text += QLatin1Char('=') + p.toMap().value(QStringLiteral("default")).toString();
            parameters << text;
        }
        // A missing endLine reads as 0, which is why properties and constants print ranges such as
        // "4-0" in the expected texts.
        QString line = QString(depth * 2, QLatin1Char(' '))
                       + QStringLiteral("%1 %2 %3-%4 [%5]")
                             .arg(s.value(QStringLiteral("kind")).toString(),
                                  s.value(QStringLiteral("name")).toString())
                             .arg(s.value(QStringLiteral("line")).toInt())
                             .arg(s.value(QStringLiteral("endLine")).toInt())
                             .arg(s.value(QStringLiteral("detail")).toString());
        // Tests for the key and not for a non-empty list: a method without parameters prints "()",
        // whereas a class, which has no such key, prints nothing.
        if (s.contains(QStringLiteral("parameters")))
            line += QStringLiteral(" (%1)").arg(parameters.join(QLatin1Char(',')));
        const QString calls = joined(s.value(QStringLiteral("calls")).toList());
        const QString callers = joined(s.value(QStringLiteral("calledBy")).toList());
        // Both sides are printed as soon as one of them is filled, so the blanks around an empty
        // side count. "validate" calls nothing and is called by add, giving "(item)  / add" with
        // two spaces; "adds" gives "add / " with one at the end.
        if (!calls.isEmpty() || !callers.isEmpty())
            line += QStringLiteral(" %1 / %2").arg(calls, callers);
        lines << line;
        describeInto(s.value(QStringLiteral("members")).toList(), depth + 1, lines);
    }
}

// There is no newline after the last symbol, and an empty list gives an empty string, so expected
// texts must not end in a newline.
QString describe(const QVariantList& symbols)
{
    QStringList lines;
    describeInto(symbols, 0, lines);
    return lines.join(QLatin1Char('\n'));
}

TEST(RubyParserTest, CartListsTypesMembersTestsCallsAndRequires)
{
    // Made absolute because the expected path of the required file is built from this string
    // further down and compared as text.
    const QString folder = QDir(fixturePath(QStringLiteral("ruby"))).absolutePath();
    const QVariantMap analysis = analyse(folder + QStringLiteral("/cart.rb"));
    EXPECT_EQ(analysis.value(QStringLiteral("summary")).toString(),
              QStringLiteral("2 top-level symbols"));
    EXPECT_EQ(analysis.value(QStringLiteral("analysisConfidence")).toString(),
              QStringLiteral("high"));
    const QVariantList symbols = analysis.value(QStringLiteral("symbols")).toList();
    EXPECT_EQ(describe(symbols).toStdString(),
              "module Shop 2-18 []\n"
              "  class Cart 3-17 [< Base::Model]\n"
              "    property items 4-0 [attr_reader]\n"
              "    property total 4-0 [attr_reader]\n"
              "    constant MAX 5-0 []\n"
              "    constructor initialize 6-8 [] (items=[],limit=5)\n"
              "    method build 10-10 [class method] ()\n"
              "    method add 12-15 [] (item) validate / adds\n"
              "    method validate 16-16 [] (item)  / add\n"
              "test suite Cart 19-23 [describe]\n"
              "  test adds 20-22 [it] add / ");
    EXPECT_EQ(outline_support::callSites(findSymbol(symbols, QStringLiteral("add"))),
              "validate@13 item@13 push@14:items");

    const QVariantList dependencies = analysis.value(QStringLiteral("dependencies")).toList();
    // Stops the test on a wrong count, since first() on an empty list is undefined.
    ASSERT_EQ(dependencies.size(), 1);
    const QVariantMap util = dependencies.first().toMap();
    EXPECT_EQ(util.value(QStringLiteral("target")).toString(), QStringLiteral("lib/util"));
    EXPECT_EQ(util.value(QStringLiteral("type")).toString(), QStringLiteral("require_relative"));
    EXPECT_EQ(util.value(QStringLiteral("path")).toString(),
              folder + QStringLiteral("/lib/util.rb"));
    EXPECT_TRUE(util.value(QStringLiteral("exists")).toBool());
}

// The meaning of expected depends on the table: an outline for declarations, sites and relations
// for method bodies, surviving code for the blanker.
struct SourceCase {
    const char* title;
    const char* source;
    const char* expected;
};

// GoogleTest finds this overload through the namespace of the type, so it must stay beside
// SourceCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SourceCase& c, std::ostream* out)
{
    *out << c.title;
}

const SourceCase kDeclarationCases[] = {
    {"qualified names and bases", "class A::B::C < X::Y.z\nend\n", "class C 1-2 [< X::Y.z]"},
    {"class methods at the top", "def self.a; end\nclass << self\n  def b\n  end\nend\n",
     "function a 1-1 [class method] ()\nfunction b 3-4 [class method] ()"},
    {"missing end before a sibling", "class K\n  def a\n    x\n  def b\n  end\nend\n",
     "class K 1-6 []\n  method a 2-3 [] ()\n  method b 4-5 [] ()"},
    {"missing class end", "class K\n  def a\n  end\n", "class K 1-4 []\n  method a 2-3 [] ()"},
    {"properties and constants only outside methods",
     "X = 1\nclass K\n  def a\n    Y = 2\n    attr_reader :z\n  end\n  attr_accessor :w\nend\n",
     "constant X 1-0 []\nclass K 2-8 []\n  method a 3-6 [] ()\n  property w 7-0 [attr_accessor]"},
    {"parameters", "def f(a, b = g(1, 2), *rest, k:, j: 3, **opts, &blk)\nend\n",
     "function f 1-2 [] (a,b=g(1, 2),*rest,k:,j=3,**opts,&blk)"},
    {"unary operator", "def -@\nend\n", "function - 1-2 [] (@)"},
    {"test words",
     "describe do\n  before :each do\n  end\n  subject do\n  end\n  let(:x) do\n  end\nend\n",
     "test suite describe 1-8 [describe]\n  test hook before :each 2-3 [before]\n"
     "  test hook subject 4-5 [subject]\n  test hook let :x 6-7 [let]"},
    {"blocks and statement modifiers",
     "class K\n  included do\n    def a\n    end\n  end\n  x = if y\n    1\n  end\n  return 1 if z\n  def b\n  end\nend\n",
     "class K 1-12 []\n  method a 3-4 [] ()\n  method b 10-11 [] ()"},
    {"one-line singleton class", "class K\n  class << self; def x = 1; end\n  def y\n  end\nend\n",
     "class K 1-5 []\n  method x 2-2 [class method] ()\n  method y 3-4 [] ()"},
    {"declarations sharing a line",
     "class A; def a; x; end; def b; y; end; end; module M; end\ndef c; end; def d = 1\n",
     "class A 1-1 []\n  method a 1-1 [] ()\n  method b 1-1 [] ()\nmodule M 1-1 []\n"
     "function c 2-2 [] ()\nfunction d 2-2 [] ()"},
    {"semicolons in strings and comments split nothing",
     "s = \"class Q; end\" # def r; end\ndef b\nend\n", "function b 2-3 [] ()"},
    {"test line with a comment after do", "describe \"A\" do # note\n  it \"b\" do\n  end\nend\n",
     "test b 2-3 [it]"},
};

class RubyDeclarationTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(RubyDeclarationTest, ReadsDeclarations)
{
    const SourceCase& c = GetParam();
    EXPECT_EQ(
        describe(analyseSource(c.source).value(QStringLiteral("symbols")).toList()).toStdString(),
        c.expected);
}

// GoogleTest needs a unique name for each case in a table, so two titles that yield the same name
// would clash.
INSTANTIATE_TEST_SUITE_P(Declarations, RubyDeclarationTest, ::testing::ValuesIn(kDeclarationCases),
                         NamedBy<&SourceCase::title>());

// Call sites of the method "m" (line 2 on) and its relations.
const SourceCase kCallCases[] = {
    {"receivers",
     "def helper; end\ndef m\n  helper\n  helper(1)\n  obj.helper\n  self.helper\n  @x.run\n  ::Foo.new\n  (a).b\nend\n",
     "helper@3 helper@5:obj helper@6:self run@7:@x Foo@8:new a@9 b@9:(expression) -> helper"},
    {"keywords", "def m\n  puts x\n  raise y\n  p z\n  require 'a'\nend\n", "x@2 y@3 z@4 -> "},
    {"recursion and non-callables", "def m\n  m\n  items\nend\nattr_reader :items\n",
     "m@2 items@3 -> "},
    {"endless method", "def helper; end\ndef m = helper(1)\n", "helper@2 -> helper"},
};

class RubyCallTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(RubyCallTest, RecordsSitesAndRelations)
{
    const SourceCase& c = GetParam();
    const QVariantMap method = findSymbol(
        analyseSource(c.source).value(QStringLiteral("symbols")).toList(), QStringLiteral("m"));
    EXPECT_EQ((QString::fromStdString(outline_support::callSites(method)) + QStringLiteral(" -> ")
               + joined(method.value(QStringLiteral("calls")).toList()))
                  .toStdString(),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(MethodBodies, RubyCallTest, ::testing::ValuesIn(kCallCases),
                         NamedBy<&SourceCase::title>());

TEST(RubyParserTest, BodiesKeepTwoHundredSites)
{
    QByteArray source = "def m\n";
    for (int i = 0; i < 250; ++i)
        source += "  call" + QByteArray::number(i) + "(1)\n";
    source += "end\ndef call249; end\n";
    const QVariantMap method = findSymbol(
        analyseSource(source).value(QStringLiteral("symbols")).toList(), QStringLiteral("m"));
    EXPECT_EQ(method.value(QStringLiteral("callSites")).toList().size(), 200);
    EXPECT_EQ(joined(method.value(QStringLiteral("calls")).toList()), QStringLiteral("call249"));
}

// Each blanker case: a source and the code that must survive ("|" joins
// the blanked lines, trailing blanks cut).
const SourceCase kBlankerCases[] = {
    {"string and comment", "x = \"a # b\" # c\n", "x = \"     \""},
    {"open string ends at its line", "x = \"open\ny = 1\n", "x = \"|y = 1"},
    {"interpolation", "x = \"a #{f(\"}\")} b\" + c\n", "x = \"        \")} b\""},
    {"percent literals", "%w(a (b) c) + %r{x} + %q[y]\n", "%w(       ) + %r{ } + %q[ ]"},
    {"percent operators", "a % b + c %= 2 + d %i\n", "a % b + c %= 2 + d %i"},
    {"heredocs", "x = <<~A + <<-B\n  one\n  A\n  two\nB\nz\n", "x = <<~A + <<-B||  A||B|z"},
    {"documentation", "=begin\ndef hidden\n=end\ndef shown\n", "|||def shown"},
    {"character literals", "x = ?# + ?\"\ny\n", "x = ?# + ?\"|y"},
};

class RubyBlankerTest : public ::testing::TestWithParam<SourceCase> {};

// Blanking puts spaces in place of text and keeps every line break, so lines and columns still
// match the source. In "string and comment" the five characters of "a # b" become five spaces
// between the quotes. In "heredocs" the two bodies vanish in the order they were opened, but their
// closing words A and B remain.
TEST_P(RubyBlankerTest, KeepsOnlyCode)
{
    const SourceCase& c = GetParam();
    QStringList lines;
    for (QString line : blankRubyNoise(QString::fromUtf8(c.source)).split(QLatin1Char('\n'))) {
        // A blanked comment leaves spaces up to the end of its line, which would be hard to see in
        // the expected texts.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        lines << line;
    }
    // Each source ends in a newline, so the split leaves an empty last element. Only the tail is
    // dropped: the three blank lines of "documentation" come first and must stay, as they prove
    // that line numbers do not shift.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    EXPECT_EQ(lines.join(QLatin1Char('|')).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(NoiseForms, RubyBlankerTest, ::testing::ValuesIn(kBlankerCases),
                         NamedBy<&SourceCase::title>());

TEST(RubyParserTest, RoutesAreVerbBlocks)
{
    const QString folder = QDir(fixturePath(QStringLiteral("ruby/web"))).absolutePath();
    const QVariantList routes =
        analyse(folder + QStringLiteral("/routes.rb")).value(QStringLiteral("routes")).toList();
    // The suffix "+owner" appears only if a route carries that key, so the expected text also
    // demands that neither route has one.
    QStringList described;
    for (const QVariant& entry : routes)
        described << entry.toMap().value(QStringLiteral("label")).toString() + QLatin1Char('@')
                         + QString::number(entry.toMap().value(QStringLiteral("line")).toInt())
                         + (entry.toMap().contains(QStringLiteral("owner"))
                                ? QStringLiteral("+owner")
                                : QString());
    EXPECT_EQ(described.join(QLatin1Char(' ')).toStdString(), "GET /hello@1 POST /items@4");

    // Keeps the index file that the engine is told to use out of the fixture folder.
    TempDir cache;
    const EngineRun run =
        runEngine({QStringLiteral("--root"), folder, QStringLiteral("--cache"),
                   cache.filePath(QStringLiteral("index.json")), QStringLiteral("--path"),
                   folder + QStringLiteral("/client.js")});
    ASSERT_EQ(run.exitCode, 0);
    // The query is about client.js, so finding routes.rb in the output shows that the engine
    // relates the script to the Ruby file across languages.
    EXPECT_TRUE(run.out.contains("routes.rb")) << run.out.left(2000).constData();
}

// Request specs pass hashes to the same verbs: a `{` that opens a hash
// argument is no block, while `do` and a brace after the call stay one.
TEST(RubyParserTest, HashArgumentsOpenNoRouteBlock)
{
    const QVariantMap analysis = analyseSource("get \"/real\" do\nend\n"
                                               "get(\"/paren\") { }\n"
                                               "post \"/login\", params: {email: e, password: p}\n"
                                               "get \"/x\", headers: {\"A\" => \"b\"}\n"
                                               "get(\"/y\", headers: {\"A\" => \"b\"})\n"
                                               "post(\"/items\", provides: :json) { }\n"
                                               "get \"/opts\", provides: :json do\nend\n"
                                               "post \"/search\", params: {q: \"do\"}\n"
                                               "get \"/brace\" {\n}\n");
    QStringList described;
    for (const QVariant& entry : analysis.value(QStringLiteral("routes")).toList())
        described << entry.toMap().value(QStringLiteral("label")).toString() + QLatin1Char('@')
                         + QString::number(entry.toMap().value(QStringLiteral("line")).toInt());
    EXPECT_EQ(described.join(QLatin1Char(' ')).toStdString(),
              "GET /real@1 GET /paren@3 POST /items@7 GET /opts@8 GET /brace@11");
}

TEST(CallSiteAttachmentTest, WritesSitesAtAnyDepthAndMembersEverywhere)
{
    QVariantMap leaf = SymbolParser::makeSymbol(QStringLiteral("method"), QStringLiteral("c"), 3,
                                                QString(), QVariantList(), QString());
    QVariantMap middle = SymbolParser::makeSymbol(QStringLiteral("class"), QStringLiteral("b"), 2,
                                                  QString(), QVariantList{leaf}, QString());
    QVariantMap top = SymbolParser::makeSymbol(QStringLiteral("module"), QStringLiteral("a"), 1,
                                               QString(), QVariantList{middle}, QString());
    // Built by hand without a members key, unlike the symbols from makeSymbol, to check that the
    // key gets added.
    QVariantMap bare;
    bare.insert(QStringLiteral("kind"), QStringLiteral("function"));
    bare.insert(QStringLiteral("name"), QStringLiteral("d"));
    bare.insert(QStringLiteral("line"), 9);
    QVariantMap site;
    site.insert(QStringLiteral("name"), QStringLiteral("x"));
    site.insert(QStringLiteral("line"), 3);
    CallSiteTable sites;
    // Keys have the form kind|name|line, so all three must match the symbol. The second entry has
    // an empty list and must leave module a without a callSites key.
    sites.insert(QStringLiteral("method|c|3"), QVariantList{site});
    sites.insert(QStringLiteral("module|a|1"), QVariantList());

    const QVariantList out = attachCallSites(QVariantList{top, bare}, sites);
    ASSERT_EQ(out.size(), 2);
    EXPECT_FALSE(out.at(0).toMap().contains(QStringLiteral("callSites")));
    // Steps from a through b to c, the only symbol with a site. b has no entry in the table, so
    // the walk must go on below a symbol that gets nothing itself.
    const QVariantMap c = out.at(0)
                              .toMap()
                              .value(QStringLiteral("members"))
                              .toList()
                              .at(0)
                              .toMap()
                              .value(QStringLiteral("members"))
                              .toList()
                              .at(0)
                              .toMap();
    EXPECT_EQ(c.value(QStringLiteral("callSites")).toList(), QVariantList{site});
    EXPECT_TRUE(out.at(1).toMap().contains(QStringLiteral("members")));
    EXPECT_TRUE(attachCallSites(QVariantList(), sites).isEmpty());
}

} // namespace
