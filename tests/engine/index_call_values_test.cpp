/*
 * Runs small multi-file projects through projectCalls and compares the calls it reports with a
 * list written out by hand. A case holds a label, the files as path and text, and the expected
 * lines. One parameterised test serves two tables, the first about names bound to values, the
 * second about names a module or package does not export. In every case the caller under test is
 * in the first file; calls made inside the other files, such as shown calling hiddenHelper in
 * lib.ts, do not appear in the expected lines.
 */
#include "support/ProjectCalls.h"

#include <gtest/gtest.h>

// What a call may reach: a value (a constant, a variable holding data) is
// never a call target, and a call of a name the file binds to one, or
// imports as one, does not fall through to another file's function of that
// name; a module's unexported function and a Go package's unexported name are
// reached from nowhere else. Each table holds the right edge that stays.

namespace {

// Both tables below feed this one suite. Their prefixes, Values and Exports, become part of the
// test names, so a label has to be unique only within its own table.
class CallReach : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(CallReach, LinksOnlyWhatTheCallerReaches)
{
    const ProjectCallCase& c = GetParam();
    // The whole list is compared, so an extra edge fails just as a missing one does; a call that
    // must not link shows up only by its absence. A line reads caller, colon, then callees in name
    // order, not call order. A callee in the caller's own file stands bare, while one elsewhere
    // carries its file and, in brackets, the evidence for the link.
    EXPECT_EQ(projectCalls(c.files), c.calls);
}

// In most cases the first file calls a name bound to plain data while another file has a function
// of that name, and the call must yield nothing. Button is the imported form: format.ts exports it
// as 3, so button.ts is not tried, yet makeBadge from the same import still links. A constant that
// holds a function is a target, as arrow shows. In the last case handler holds the result of a
// call, which may be a function, so the edge goes to the file's own handler and not to the one in
// h.ts.
INSTANTIATE_TEST_SUITE_P(
    Values, CallReach,
    ::testing::Values(
        ProjectCallCase{"typescriptImportedConstant",
                        {{"src/ui/page.ts", "import { Button } from '../utils/format';\n"
                                            "import { makeBadge } from '../utils/format';\n\n"
                                            "export function drawPage() {\n"
                                            "  makeBadge();\n  return Button();\n}\n"},
                         {"src/utils/format.ts", "export const Button = 3;\n"
                                                 "export function makeBadge() { return 1; }\n"},
                         {"src/other/button.ts", "export function Button() { return 1; }\n"}},
                        {"drawPage: makeBadge@format.ts (import)"}},
        ProjectCallCase{"typescriptSameFileConstant",
                        {{"src/a/page.ts", "const HANDLER = 3;\n"
                                           "const arrow = () => 1;\n\n"
                                           "export function renderPage() {\n"
                                           "  arrow();\n  return HANDLER();\n}\n"},
                         {"src/b/h.ts", "export function HANDLER() { return 1; }\n"}},
                        {"renderPage: arrow"}},
        ProjectCallCase{"javascriptSameFileVariable",
                        {{"src/a/page.js", "let retries = 'three';\n\n"
                                           "function renderPage() {\n"
                                           "  return retries() + reportState();\n}\n"},
                         {"src/b/h.js", "function retries() { return 1; }\n"
                                        "function reportState() { return 2; }\n"}},
                        {"renderPage: reportState@h.js (unique-name)"}},
        ProjectCallCase{
            "pythonModuleConstant",
            {{"a/page.py", "HANDLER = 3\n\n"
                           "def render_page():\n    return HANDLER() + report_state()\n"},
             {"b/h.py", "def HANDLER():\n    return 1\n\n"
                        "def report_state():\n    return 2\n"}},
            {"render_page: report_state@h.py (unique-name)"}},
        ProjectCallCase{"goPackageVariable",
                        {{"a/page.go", "package a\n\nvar maxRetries = 3\n\n"
                                       "func Render() int {\n"
                                       "\treturn maxRetries() + reportState()\n}\n"},
                         {"a/other.go", "package a\n\nfunc reportState() int { return 2 }\n"},
                         {"b/h.go", "package b\n\nfunc maxRetries() int { return 1 }\n"}},
                        {"Render: reportState@other.go (package)"}},
        ProjectCallCase{"swiftTopLevelConstant",
                        {{"App/Page.swift", "let retryLimit = 3\n\n"
                                            "func renderPage() -> Int {\n"
                                            "    let a = reportState()\n"
                                            "    return retryLimit()\n}\n"},
                         {"App/Other.swift", "func retryLimit() -> Int { return 1 }\n"
                                             "func reportState() -> Int { return 2 }\n"}},
                        {"renderPage: reportState@Other.swift (package)"}},
        ProjectCallCase{"variableHoldingACallStaysInFile",
                        {{"src/a/page.ts", "const handler = makeHandler();\n\n"
                                           "export function renderPage() {\n"
                                           "  return handler();\n}\n"},
                         {"src/b/h.ts", "export function handler() { return 1; }\n"}},
                        {"renderPage: handler"}}),
    [](const ::testing::TestParamInfo<ProjectCallCase>& info) { return info.param.label; });

// An export statement makes lib.ts a module, so hiddenHelper is out of reach, while listedHelper
// counts as exported through the list at the end of the file. The plain scripts have neither
// import nor export, and their functions stay reachable by name. A default export object passes on
// the functions it lists, so utils.formatLabel links. In Go the case of the first letter decides:
// computeTotals in package y is hidden from x, sumParts is found within x, and Totals is reached
// because go.mod lets the import path be matched to folder y.
INSTANTIATE_TEST_SUITE_P(
    Exports, CallReach,
    ::testing::Values(
        ProjectCallCase{
            "typescriptUnexportedFunction",
            {{"src/a/page.ts", "import { shown } from '../b/lib';\n\n"
                               "export function renderPage() {\n"
                               "  shown();\n  return hiddenHelper() + listedHelper();\n}\n"},
             {"src/b/lib.ts", "function hiddenHelper() { return 1; }\n"
                              "function listedHelper() { return 2; }\n"
                              "export function shown() { return hiddenHelper(); }\n"
                              "export { listedHelper };\n"}},
            {"renderPage: listedHelper@lib.ts (unique-name), shown@lib.ts (import)"}},
        ProjectCallCase{"plainScriptFunctionsAreGlobal",
                        {{"src/a/start.js", "function start() { return sharedGlobalThing(); }\n"},
                         {"src/b/global.js", "function sharedGlobalThing() { return 1; }\n"}},
                        {"start: sharedGlobalThing@global.js (unique-name)"}},
        ProjectCallCase{"defaultExportObjectHandsOnItsFunctions",
                        {{"src/a/page.ts", "import utils from '../b/utils';\n\n"
                                           "export function renderPage() {\n"
                                           "  return utils.formatLabel();\n}\n"},
                         {"src/b/utils.ts", "function formatLabel() { return 1; }\n"
                                            "export default { formatLabel };\n"}},
                        {"renderPage: formatLabel@utils.ts (import)"}},
        ProjectCallCase{"goUnexportedOfAnotherPackage",
                        {{"x/x.go", "package x\n\nfunc Run() int {\n"
                                    "\treturn computeTotals() + sumParts()\n}\n"},
                         {"x/parts.go", "package x\n\nfunc sumParts() int { return 2 }\n"},
                         {"y/y.go", "package y\n\nfunc computeTotals() int { return 1 }\n"}},
                        {"Run: sumParts@parts.go (package)"}},
        ProjectCallCase{"goExportedThroughTheImport",
                        {{"x/x.go", "package x\n\nimport \"example.com/m/y\"\n\n"
                                    "func Run() int {\n\treturn y.Totals()\n}\n"},
                         {"go.mod", "module example.com/m\n"},
                         {"y/y.go", "package y\n\nfunc Totals() int { return helperTotals() }\n"
                                    "func helperTotals() int { return 1 }\n"}},
                        {"Run: Totals@y.go (import)"}}),
    [](const ::testing::TestParamInfo<ProjectCallCase>& info) { return info.param.label; });

} // namespace
