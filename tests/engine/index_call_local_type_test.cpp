#include "support/EngineRunner.h"
#include "support/ProjectCalls.h"

#include <gtest/gtest.h>

// A type a Swift function declares in its own body hides every namesake:
// calling it, or calling through it, constructs the local type, so no edge
// leads to another file's type of that name. A function of the same file
// that declares nothing of that name, and a declaration word written in a
// string or a comment, leave the call linked.

namespace {

class LocalType : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(LocalType, HidesItsNamesakesInOtherFiles)
{
    const ProjectCallCase& c = GetParam();
    EXPECT_EQ(projectCalls(c.files), c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, LocalType,
    ::testing::Values(ProjectCallCase{
        "swiftTypesDeclaredInATestFunction",
        {{"Tests/AppTests/RouteTests.swift",
          "import XCTest\n\nfinal class RouteTests: XCTestCase {\n"
          "    func testDecode() throws {\n"
          "        let form = \"\"\"\n        a \"quoted\" word and one \" more\n        \"\"\"\n"
          "        struct User: Codable {\n            var name: String\n        }\n"
          "        enum Role: String { case admin }\n"
          "        let user = User(name: \"a\")\n        _ = Role.fromLabel(\"admin\")\n"
          "        print(user)\n    }\n\n"
          "    func testRoute() throws {\n"
          "        // a class Order is made below\n"
          "        let label = \"struct Order\"\n"
          "        _ = User(name: label)\n        _ = Order(id: 1)\n    }\n}\n"},
         {"Sources/App/Models.swift",
          "struct User {\n    var name: String\n}\n\n"
          "struct Order {\n    var id: Int\n}\n\n"
          "enum Role {\n    case admin\n"
          "    static func fromLabel(_ label: String) -> Role { .admin }\n}\n"}},
        {"testRoute: Order@Models.swift (unique-name), User@Models.swift (unique-name)"}}));

} // namespace
