#include "support/ProjectCalls.h"

#include <gtest/gtest.h>

// Who makes a call and whose member is called: a method written in an object
// literal is declared there, not called; a Swift initialiser makes its own
// calls; a type a Swift function declares hides a namesake of another file
// also for calls on an instance it makes; a Rust impl for a reference to a
// type adds to that type.

namespace {

class CallOwners : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(CallOwners, CreditTheRightCallerAndOwner)
{
    const ProjectCallCase& c = GetParam();
    EXPECT_EQ(projectCalls(c.files), c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, CallOwners,
    ::testing::Values(
        ProjectCallCase{
            "scriptObjectLiteralMethodsAreDeclarations",
            {{"src/a/main.ts", "const tasks = {\n  runTask() { return 1; },\n"
                               "  async stopTask(id: number): Promise<number> { return id; },\n"
                               "  pauseTask: () => startTimer(2),\n};\n\n"
                               "export function go() { return tasks.runTask(); }\n"},
             {"src/b/tasks.ts", "export function runTask() { return 5; }\n"
                                "export function stopTask() { return 6; }\n"
                                "export function startTimer(n: number) { return n; }\n"}},
            {"pauseTask: startTimer@tasks.ts (unique-name)", "go: runTask"}},
        ProjectCallCase{"swiftInitialiserMakesItsCalls",
                        {{"App/Model.swift", "struct Model {\n    init() {\n"
                                             "        setUpModel()\n    }\n}\n"},
                         {"App/Other.swift", "func setUpModel() {}\n"}},
                        {"init: setUpModel@Other.swift (package)"}},
        ProjectCallCase{
            "swiftLocalTypeHidesInstanceCalls",
            {{"App/Users.swift", "func makeUser() -> Int {\n"
                                 "    struct Visitor {\n"
                                 "        func greet() -> Int { return 1 }\n    }\n"
                                 "    let n = Visitor().greet()\n"
                                 "    let m = Member().welcome()\n"
                                 "    return n + m\n}\n"},
             {"App/Other.swift", "class Visitor {\n    func greet() -> Int { return 2 }\n}\n"
                                 "class Member {\n    func welcome() -> Int { return 3 }\n}\n"}},
            {"makeUser: Member@Other.swift (package), welcome@Other.swift (qualifier)"}},
        ProjectCallCase{"rustImplForAReferenceAddsToTheType",
                        {{"src/main.rs", "mod params;\nmod other;\nuse crate::params::Params;\n\n"
                                         "fn run(p: &Params) -> u8 {\n"
                                         "    Params::summarize_all(p)\n}\n"},
                         {"src/params.rs", "pub struct Params { v: u8 }\n\n"
                                           "impl<'a> Summary for &'a Params {\n"
                                           "    fn summarize_all(self) -> u8 { 1 }\n}\n"},
                         {"src/other.rs", "pub struct Other;\n\n"
                                          "impl Summary for Other {\n"
                                          "    fn summarize_all(self) -> u8 { 2 }\n}\n"}},
                        {"run: summarize_all@params.rs (import)"}}),
    [](const ::testing::TestParamInfo<ProjectCallCase>& info) { return info.param.label; });

} // namespace
