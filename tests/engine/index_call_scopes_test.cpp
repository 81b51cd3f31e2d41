#include "support/CaseNames.h"
#include "support/EngineRunner.h"
#include "support/ProjectCalls.h"

#include <gtest/gtest.h>

// Which of several namesakes a call reaches: the binding of its scope, the
// module an object came from, the type a call constructs. Each case writes a
// small project, indexes it and asks for its first file; in-file callees
// carry their line.

namespace {

class ScopedCalls : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(ScopedCalls, ReachTheNamesakeTheScopeBinds)
{
    const ProjectCallCase& c = GetParam();
    EXPECT_EQ(projectCalls(c.files, CallDetail::InFileLines), c.calls);
}

// A bare script call reaches what the innermost scope declaring its name
// binds: a nested function or const before a property method of the same
// name (which no bare name reaches), the nearer of two nested namesakes, and
// nothing of the file when a parameter or an import binds the name. A call
// whose name no scope binds still reaches the file's namesake.
INSTANTIATE_TEST_SUITE_P(
    ScriptScopes, ScopedCalls,
    ::testing::Values(
        ProjectCallCase{
            "javaScriptNestedFunction",
            {{"src/database/sets.js",
              "module.exports = function (module) {\n"
              "  module.addBulk = async function (key, values) {\n"
              "    return addBulk(key, values);\n  };\n\n"
              "  async function addBulk(key, values) {\n    return values;\n  }\n};\n"}},
            // The function around them holds the call in its
            // text and names the same target.
            {"module.exports: addBulk:6", "module: addBulk:6", "addBulk: addBulk:6"}},
        ProjectCallCase{
            "typeScriptConstInScope",
            {{"src/store.ts", "const refreshAll = async (keys: string[]) => keys.length;\n\n"
                              "export const store = {\n  refreshAll(keys: string[]) {\n"
                              "    return keys.length + 1;\n  },\n};\n\n"
                              "export function install(keys: string[]) {\n"
                              "  return refreshAll(keys);\n}\n\n"
                              "export function local(keys: string[]) {\n"
                              "  const refreshAll = (all: string[]) => all.length + 2;\n"
                              "  return refreshAll(keys);\n}\n"}},
            {"install: refreshAll:1"}},
        ProjectCallCase{
            "javaScriptInnermostOfTwo",
            {{"src/jobs.js", "function first() {\n  function step() {\n    return 1;\n  }\n"
                             "  return step();\n}\n\n"
                             "function second() {\n  function step() {\n    return 2;\n  }\n"
                             "  return step();\n}\n"}},
            {"first: step:2", "second: step:9"}},
        ProjectCallCase{
            "jsxParameterShadows",
            {{"src/List.jsx", "function render(items) {\n  return items.length;\n}\n\n"
                              "export function List({ render, items }) {\n"
                              "  return <ul>{render(items)}</ul>;\n}\n\n"
                              "export function Page(items) {\n  return render(items);\n}\n"}},
            {"Page: render:1"}},
        ProjectCallCase{
            "tsxImportShadows",
            {{"src/Panel.tsx",
              "import { format } from './text';\n\n"
              "const labels = {\n  format(value: string) {\n    return value;\n  },\n};\n\n"
              "export function Panel(props: { title: string }) {\n"
              "  return <h1>{format(props.title)}</h1>;\n}\n"},
             {"src/text.ts", "export function format(value: string) {\n"
                             "  return value.trim();\n}\n"}},
            {"Panel: format@text.ts (import)"}}),
    NamedBy<&ProjectCallCase::label>());

class MacroBodies : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(MacroBodies, StringsNeitherHideNorMakeCalls)
{
    const ProjectCallCase& c = GetParam();
    EXPECT_EQ(projectCalls(c.files, CallDetail::EvidenceAndConfidence), c.calls);
}

// A call written inside a macro's arguments stays a call when a string of
// the same function spells its name with a parenthesis; a name that only a
// string spells so is no call.
INSTANTIATE_TEST_SUITE_P(
    StringLiterals, MacroBodies,
    ::testing::Values(
        ProjectCallCase{
            "rustAssertAndAString",
            {{"src/lib.rs", "pub struct Match;\n\nimpl Match {\n"
                            "    pub fn is_ignore(&self) -> bool {\n        true\n    }\n\n"
                            "    pub fn fresh() -> Match {\n        Match\n    }\n}\n\n"
                            "fn check(m: &Match) {\n"
                            "    assert!(m.is_ignore(), \"is_ignore() failed\");\n"
                            "    let label = \"is_ignore()\";\n}\n\n"
                            "fn build() -> Vec<Match> {\n"
                            "    println!(\"fresh() made\");\n    vec![Match::fresh()]\n}\n\n"
                            "fn report() {\n    println!(\"is_ignore() is {}\", 1);\n}\n"}},
            {"check: is_ignore (low)", "build: fresh (high)"}},
        ProjectCallCase{
            "swiftExpectAndAString",
            {{"Sources/Match.swift", "struct Match {\n    func isIgnore() -> Bool { true }\n"
                                     "    func isWhitelist() -> Bool { false }\n}\n\n"
                                     "func check(m: Match) {\n"
                                     "    #expect(m.isIgnore(), \"isIgnore() failed\")\n"
                                     "    let label = \"isIgnore()\"\n}\n\n"
                                     "func report() {\n    print(\"isWhitelist() is\")\n}\n"}},
            {"check: isIgnore (low)"}},
        ProjectCallCase{
            "cppAssertAndAString",
            {{"src/match.cpp", "#include <cassert>\n\nclass Match {\npublic:\n"
                               "    bool isIgnore() const { return true; }\n"
                               "    bool isWhitelist() const { return false; }\n};\n\n"
                               "void check(const Match& m)\n{\n"
                               "    assert(m.isIgnore() && \"isIgnore() failed\");\n"
                               "    const char* label = \"isIgnore()\";\n}\n\n"
                               "void report()\n{\n    printf(\"isWhitelist() is %d\", 1);\n}\n"}},
            {"check: isIgnore (low)"}}),
    NamedBy<&ProjectCallCase::label>());

} // namespace
